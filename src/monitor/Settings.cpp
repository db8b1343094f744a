// The settings fields' persistence in the current user's registry, and the
// working values derived from them.
#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "platform/win32/RegistryStore.h"
#include "sensor/SMBus.h"
#include "uMonitor.h"

namespace {

constexpr const char* SETTINGS_KEY = "Software\\Vossmere\\Calidor";

constexpr int DEFAULT_TEMP_LIMIT = 125;
constexpr int DEFAULT_TEMP_ADJ = 0;
constexpr int CPU_NONE = -1;
constexpr int DEVICE_NONE = -1;
constexpr int ADDRESS_NONE = -1;
constexpr DWORD DEFAULT_INTERVAL = 1000;

// Fixed adjustments of the Socket 7 vendors, by CPUType; Slot1 (0) takes the
// user's own CTempAdj.
constexpr int CPU_SLOT1 = 0;
constexpr int CPU_AMD = 1;
constexpr int CPU_CYRIX = 2;
constexpr int CPU_INTEL = 3;
constexpr int ADJUST_AMD = 8;
constexpr int ADJUST_CYRIX = 15;
constexpr int ADJUST_INTEL = 22;

// Half the room left beside the window, rounded toward zero. Computed wide so
// that no screen or window size can overflow it.
int Centred(int screen, int window) { return static_cast<int>((static_cast<std::int64_t>(screen) - window) / 2); }

}  // namespace

void TMonitor::LoadSettings() {
    TRegistry registry;
    // A missing key is found by the first read, which then fails.
    registry.OpenKey(SETTINGS_KEY, false);
    std::optional<std::string> failure;
    try {
        ErrAct1Switch = registry.ReadBool("ErrAct1Switch");
        ErrAct2Switch = registry.ReadBool("ErrAct2Switch");
        ErrAct3Switch = registry.ReadBool("ErrAct3Switch");
        ErrAct4Switch = registry.ReadBool("ErrAct4Switch");
        HoldErrAct1 = registry.ReadBool("HoldErrAct1");
        HoldErrAct2 = registry.ReadBool("HoldErrAct2");
        HoldErrAct3 = registry.ReadBool("HoldErrAct3");
        HoldErrAct4 = registry.ReadBool("HoldErrAct4");
        AlwaysOnTop = registry.ReadBool("AlwaysOnTop");
        MonitorWindowMode = registry.ReadBool("MonitorWindowMode");
        SetLeft(registry.ReadInteger("xPosition"));
        SetTop(registry.ReadInteger("yPosition"));
        CTempLimit = registry.ReadInteger("CTempLimit");
        CTempAdj = registry.ReadInteger("CTempAdj");
        CPUType = registry.ReadInteger("CPUType");
        DeviceNumber = registry.ReadInteger("DeviceNumber");
        BusAddress = registry.ReadInteger("BusAddress");
        Timer1->SetInterval(static_cast<DWORD>(registry.ReadInteger("IntervalTime")));
        SoundFile1 = registry.ReadString("SoundFile1");
    } catch (const ERegistryException& e) {
        failure = e.Reason().empty() ? e.Message() : e.Reason();
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "an unknown failure";
    }
    if (failure) {
        // All or nothing: a half-read set of settings could pair, say, a
        // device number with another board's address.
        ErrAct1Switch = false;
        ErrAct2Switch = false;
        ErrAct3Switch = false;
        ErrAct4Switch = false;
        HoldErrAct1 = false;
        HoldErrAct2 = false;
        HoldErrAct3 = false;
        HoldErrAct4 = false;
        AlwaysOnTop = false;
        MonitorWindowMode = false;
        SetLeft(Centred(GetSystemMetrics(SM_CXSCREEN), Width()));
        SetTop(Centred(GetSystemMetrics(SM_CYSCREEN), Height()));
        CTempLimit = DEFAULT_TEMP_LIMIT;
        CTempAdj = DEFAULT_TEMP_ADJ;
        CPUType = CPU_NONE;
        DeviceNumber = DEVICE_NONE;
        BusAddress = ADDRESS_NONE;
        Timer1->SetInterval(DEFAULT_INTERVAL);
        SoundFile1.clear();
        // The next save writes these defaults: the values stored now must
        // survive it somewhere, and the user must learn why they were not used.
        RegistryStore::SettingsNotLoaded(SETTINGS_KEY, *failure);
    }
    registry.CloseKey();
}

void TMonitor::SaveSettings() {
    TRegistry registry;
    registry.OpenKey(SETTINGS_KEY, true);
    registry.WriteBool("ErrAct1Switch", ErrAct1Switch);
    registry.WriteBool("ErrAct2Switch", ErrAct2Switch);
    registry.WriteBool("ErrAct3Switch", ErrAct3Switch);
    registry.WriteBool("ErrAct4Switch", ErrAct4Switch);
    registry.WriteBool("HoldErrAct1", HoldErrAct1);
    registry.WriteBool("HoldErrAct2", HoldErrAct2);
    registry.WriteBool("HoldErrAct3", HoldErrAct3);
    registry.WriteBool("HoldErrAct4", HoldErrAct4);
    registry.WriteBool("AlwaysOnTop", AlwaysOnTop);
    registry.WriteBool("MonitorWindowMode", MonitorWindowMode);
    registry.WriteInteger("xPosition", Left());
    registry.WriteInteger("yPosition", Top());
    registry.WriteInteger("CTempLimit", CTempLimit);
    registry.WriteInteger("CTempAdj", CTempAdj);
    registry.WriteInteger("CPUType", CPUType);
    registry.WriteInteger("DeviceNumber", DeviceNumber);
    registry.WriteInteger("BusAddress", BusAddress);
    registry.WriteInteger("IntervalTime", static_cast<int>(Timer1->Interval()));
    registry.WriteString("SoundFile1", SoundFile1);
    // The writes reach the hive here, all together; a failure raises.
    registry.CloseKey();
}

void TMonitor::UpdateSMBusBase() {
    // Both must be set before the PCI bus is probed at all.
    if (DeviceNumber != DEVICE_NONE && BusAddress != ADDRESS_NONE)
        SMBusBase = GetSMBusBase(DeviceNumber);
    else
        SMBusBase = SMBUS_NO_HOST;
}

void TMonitor::UpdateTempAdjust() {
    switch (CPUType) {
        case CPU_SLOT1:
            TempAdjust = CTempAdj;
            break;
        case CPU_AMD:
            TempAdjust = ADJUST_AMD;
            break;
        case CPU_CYRIX:
            TempAdjust = ADJUST_CYRIX;
            break;
        case CPU_INTEL:
            TempAdjust = ADJUST_INTEL;
            break;
        default:
            break;  // no processor chosen: the adjustment stays as it is
    }
}
