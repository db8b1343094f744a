// SPDX-License-Identifier: GPL-2.0-or-later
#include "KernelSmbus.h"

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <sys/ioctl.h>
#include <unistd.h>

extern "C" {
#include <i2c/smbus.h>
}

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "SMBus.h"
#include "SysRoot.h"
#include "TemperatureWord.h"

namespace {

namespace fs = std::filesystem;

// Device numbers 0..31 on bus 0, each looked at as function 3; the same range as the masks in
// GetSMBusBase.
constexpr int kDeviceNumbers = 32;
constexpr const char* kPiix4Vendor = "0x8086";
constexpr const char* kPiix4PmDevice = "0x7113";
constexpr BYTE LM75_REG_TEMP = 0;
constexpr BYTE kFirstLm75Client = 0x48;
constexpr BYTE kLastLm75Client = 0x4F;

// The lowest-numbered entry <prefix><number> of a folder.
std::optional<std::pair<unsigned long, fs::path>> FirstNumberedEntry(const fs::path& folder, std::string_view prefix) {
    auto entries = NumberedEntries(folder, prefix);
    if (entries.empty()) return std::nullopt;
    return std::move(entries.front());
}

}  // namespace

std::string DriverOf(const std::string& folder) {
    std::error_code error;
    const fs::path target = fs::read_symlink(fs::path(folder) / "driver", error);
    return error ? std::string() : target.filename().string();
}

std::vector<Piix4Function> FindPiix4Functions() {
    std::vector<Piix4Function> found;
    for (int device = 0; device < kDeviceNumbers; ++device) {
        char name[16];
        std::snprintf(name, sizeof name, "0000:00:%02x.3", device);
        const std::string folder = SysPath("bus/pci/devices/" + std::string(name));
        // Both attributes must match the PIIX4's IDs as text; a function whose vendor or device
        // file cannot be read compares unequal and is skipped.
        if (ReadAttribute(folder + "/vendor") != kPiix4Vendor || ReadAttribute(folder + "/device") != kPiix4PmDevice)
            continue;
        // The driver is the one bound at the moment of the scan; every caller scans afresh, so a
        // driver bound later is seen on the next call.
        found.push_back({device, folder, name, DriverOf(folder)});
    }
    return found;
}

std::optional<WORD> BaseOfAdapterName(const std::string& name) {
    // The last " at " is used: in "SMBus PIIX4 adapter at 0700", first points at "0700", which
    // parses in base 16 to 0x0700.
    const size_t at = name.rfind(" at ");
    if (at == std::string::npos) return std::nullopt;
    const char* first = name.c_str() + at + 4;
    const char* last = name.c_str() + name.size();
    unsigned value = 0;
    const auto [end, error] = std::from_chars(first, last, value, 16);
    // The hex number must run to the end of the name, be non-empty and fit 16 bits: "at 0700x" or
    // "at 10000" give nothing.
    if (error != std::errc() || end != last || end == first || value > 0xFFFF) return std::nullopt;
    return static_cast<WORD>(value);
}

std::optional<KernelAdapter> FindAdapterOf(const Piix4Function& function) {
    // Only the lowest-numbered i2c- entry under the function is used; one whose name gives no base
    // makes the function adapterless.
    const auto adapter = FirstNumberedEntry(function.folder, "i2c-");
    if (!adapter) return std::nullopt;
    const auto& [number, folder] = *adapter;
    const auto name = ReadAttribute((folder / "name").string());
    const auto base = name ? BaseOfAdapterName(*name) : std::nullopt;
    if (!base) return std::nullopt;
    return KernelAdapter{static_cast<int>(number), *base, folder.string()};
}

std::string ClientFolderOf(const KernelAdapter& adapter, BYTE client) {
    char name[32];
    // Adapter 0 and client 4Bh give "/0-004b", the kernel's naming of a client folder.
    std::snprintf(name, sizeof name, "/%d-%04x", adapter.number, client);
    return adapter.folder + name;
}

std::optional<std::string> HwmonInputAt(const KernelAdapter& adapter, BYTE client) {
    // The hwmon folder exists only while a hwmon driver is bound at the client; temp1_input is
    // returned without being checked.
    const auto hwmon = FirstNumberedEntry(fs::path(ClientFolderOf(adapter, client)) / "hwmon", "hwmon");
    if (!hwmon) return std::nullopt;
    return (hwmon->second / "temp1_input").string();
}

bool HwmonAtLm75Address(const KernelAdapter& adapter) {
    // BYTE loop from 48h to 4Fh; the increment past 4Fh gives 50h and ends it, with no wraparound.
    for (BYTE client = kFirstLm75Client; client <= kLastLm75Client; ++client)
        if (HwmonInputAt(adapter, client)) return true;
    return false;
}

WORD WordOfHwmonInput(const std::optional<std::string>& text) {
    long milliCelsius = 0;
    // A missing file or unparsable text is a failed read, never 0 degrees.
    if (!text || !ParseMilliCelsius(*text, &milliCelsius)) return SMBUS_READ_FAILED;
    return Lm75WordOfMilliCelsius(milliCelsius);
}

KernelSmbusBus::KernelSmbusBus() {
    for (const Piix4Function& function : FindPiix4Functions()) {
        // Functions with no driver bound are left out: their registers are not this bus's to use.
        if (function.driver.empty()) continue;
        if (const auto adapter = FindAdapterOf(function)) {
            char text[160];
            std::snprintf(text, sizeof text, "the kernel's SMBus adapter i2c-%d (%s on %s, base 0x%04x)",
                          adapter->number, function.driver.c_str(), function.name.c_str(), adapter->base);
            // Several adapters are joined with "; " into the one description.
            description_ += (description_.empty() ? "" : "; ") + std::string(text);
        }
    }
    if (description_.empty()) description_ = "the kernel's SMBus (no PIIX4 adapter found)";
}

KernelSmbusBus::~KernelSmbusBus() {
    // nodes_ owns each descriptor DeviceNode opened; none is closed elsewhere except by
    // ForgetNodeIfGone.
    for (const auto& [number, fd] : nodes_) ::close(fd);
}

WORD KernelSmbusBus::GetSMBusBase(int device) {
    // Masked like the port helper's: device 39 asks about 7.
    device &= 0x1F;
    for (const Piix4Function& function : FindPiix4Functions()) {
        if (function.device != device) continue;
        if (function.driver.empty()) return SMBUS_NO_HOST;  // not the kernel's: never touched here
        const auto adapter = FindAdapterOf(function);
        if (!adapter) return SMBUS_NO_HOST;
        // Remembered by base for ReadSMBusWord; insert_or_assign replaces an entry whose adapter
        // came back under another number.
        adapters_.insert_or_assign(adapter->base, *adapter);
        return adapter->base;
    }
    return SMBUS_NO_HOST;
}

int KernelSmbusBus::DeviceNode(const KernelAdapter& adapter, std::string* why) {
    // One node per adapter number, opened once and reused until ForgetNodeIfGone drops it.
    if (const auto it = nodes_.find(adapter.number); it != nodes_.end()) return it->second;
    const std::string path = DevPath("i2c-" + std::to_string(adapter.number));
    // O_NOFOLLOW: the adapter's node itself, never a file a link points at.
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        // errno is saved before the string building below could change it.
        const int error = errno;
        if (why) {
            *why = "cannot open " + path + ", the kernel's SMBus adapter of the PIIX4: " + std::strerror(error);
            if (error == ENOENT) *why += " (load the i2c-dev module: sudo modprobe i2c-dev)";
            if (error == EACCES || error == EPERM)
                *why +=
                    " (the node is root's; once `sudo calidor-probe` has bound the kernel's lm75 driver at the "
                    "sensor's address, its reading needs no node)";
        }
        // why is only filled when a caller passes it; the reads pass nullptr and just fail.
        return -1;
    }
    nodes_[adapter.number] = fd;
    return fd;
}

const KernelAdapter* KernelSmbusBus::AdapterAt(WORD base) {
    auto it = adapters_.find(base);
    // A base not given out by GetSMBusBase in this process is looked up again among the
    // kernel-owned adapters.
    if (it == adapters_.end()) {
        // A base kept from before: it is ours if a kernel-owned adapter has it now.
        for (const Piix4Function& function : FindPiix4Functions()) {
            if (function.driver.empty()) continue;
            // Matched by base; if two adapters shared one, the later function's replaces the
            // earlier.
            if (const auto adapter = FindAdapterOf(function); adapter && adapter->base == base)
                it = adapters_.insert_or_assign(base, *adapter).first;
        }
        if (it == adapters_.end()) return nullptr;
    }
    return &it->second;
}

WORD KernelSmbusBus::ReadSMBusWord(WORD base, BYTE address) {
    const KernelAdapter* found = AdapterAt(base);
    if (!found) return SMBUS_READ_FAILED;
    const KernelAdapter& adapter = *found;
    // The address byte carries the read bit: 91h becomes client 48h.
    const BYTE client = address >> 1;

    // A driver bound at the address owns the chip: ask it, not the bus.
    if (const auto input = HwmonInputAt(adapter, client)) return WordOfHwmonInput(ReadAttribute(*input));

    // Reached only without a hwmon driver at the client, so a node is opened only when the bus
    // itself must be asked.
    const int fd = DeviceNode(adapter, nullptr);
    if (fd < 0) return SMBUS_READ_FAILED;
    __s32 word = -1;
    // word stays -1 when I2C_SLAVE fails, so that failure and the transaction's both end below.
    if (::ioctl(fd, I2C_SLAVE, static_cast<long>(client)) == 0) word = i2c_smbus_read_word_data(fd, LM75_REG_TEMP);
    if (word < 0) {
        // errno is that of whichever call failed just above.
        ForgetNodeIfGone(adapter, fd);
        return SMBUS_READ_FAILED;
    }
    return WordOfKernelSmbusWord(static_cast<unsigned>(word));
}

std::optional<BYTE> KernelSmbusBus::ReadByteData(WORD base, BYTE client, BYTE command) {
    const KernelAdapter* adapter = AdapterAt(base);
    // Unlike ReadSMBusWord, no hwmon file is consulted: identification needs the chip's raw
    // registers.
    const int fd = adapter ? DeviceNode(*adapter, nullptr) : -1;
    if (fd < 0) return std::nullopt;
    __s32 byte = -1;
    if (::ioctl(fd, I2C_SLAVE, static_cast<long>(client)) == 0) byte = i2c_smbus_read_byte_data(fd, command);
    if (byte < 0) {
        ForgetNodeIfGone(*adapter, fd);
        return std::nullopt;
    }
    return static_cast<BYTE>(byte);
}

void KernelSmbusBus::ForgetNodeIfGone(const KernelAdapter& adapter, int fd) {
    // The adapter went away (its module unloaded): the node is opened
    // afresh at the next read, which finds the new one if it came back.
    if (errno == ENODEV) {
        ::close(fd);
        nodes_.erase(adapter.number);
    }
}

bool KernelSmbusBus::Open(std::string* why) {
    bool any = false;
    std::string firstFailure;
    for (const Piix4Function& function : FindPiix4Functions()) {
        if (function.driver.empty()) continue;
        const auto adapter = FindAdapterOf(function);
        if (!adapter) {
            // Only the first failure is reported; later ones are dropped.
            if (firstFailure.empty())
                firstFailure = "the kernel driver " + function.driver + " is bound to " + function.name +
                               " but shows no i2c adapter there";
            continue;
        }
        std::string failure;
        // The hwmon check comes first, so no node is opened for an adapter whose sensor a driver
        // already serves.
        if (HwmonAtLm75Address(*adapter) || DeviceNode(*adapter, &failure) >= 0)
            any = true;
        else if (firstFailure.empty())
            firstFailure = failure;
    }
    // One reachable adapter is enough, whatever failed on the others.
    if (any) return true;
    *why = !firstFailure.empty() ? firstFailure
                                 : "no PIIX4 SMBus host driven by the kernel (i2c-piix4) in " +
                                       SysPath("bus/pci/devices");
    return false;
}

void KernelSmbusBus::OpenDeviceNodes() {
    for (const Piix4Function& function : FindPiix4Functions()) {
        if (function.driver.empty()) continue;
        // Failures are ignored here; the nodes that open stay in nodes_ for later reads.
        if (const auto adapter = FindAdapterOf(function)) DeviceNode(*adapter, nullptr);
    }
}

std::string KernelSmbusBus::Describe() const { return description_; }
