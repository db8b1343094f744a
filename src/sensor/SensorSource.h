// SPDX-License-Identifier: GPL-2.0-or-later
// The sensor bus a setting (SensorSetting.h) selects on this machine. Each
// program's main makes its one bus here and hands it down.
#pragma once

#include <memory>
#include <string>

#include "SensorBus.h"
#include "SensorSetting.h"

enum class SensorSourceKind { Kernel, RawPorts, CpuSensor, PortSpace, Unavailable };

struct SensorChoice {
    SensorSourceKind kind;
    std::unique_ptr<SensorBus> bus;
    // Unavailable: why, in one line; opening the bus gives the same reason.
    std::string why;
};

// Nothing can be reached: every base is absent, every read fails, and
// opening it says why.
class UnavailableSensorBus : public SensorBus {
public:
    explicit UnavailableSensorBus(std::string why) : why_(std::move(why)) {}
    WORD GetSMBusBase(int) override;
    WORD ReadSMBusWord(WORD, BYTE) override;
    bool Open(std::string* why) override;
    std::string Describe() const override { return "no sensor (" + why_ + ")"; }

private:
    std::string why_;
};

// What a user reads where no sensor can be had: why (a bus's Open reason)
// and what to do about it.
std::string NoSensorExplanation(const std::string& why);

// The real I/O ports of this machine, through the port helper.
std::unique_ptr<SensorBus> MakeRawPortBus();

// The source a setting selects on this machine. A port space (sim, qtest, or
// a setting that names no source, which reads as absent hardware) is made
// here, owned by its bus; one that cannot be had is reported on stderr.
SensorChoice ChooseSensorSource(const SensorSetting& setting);

// The program's bus: the chosen source's. Which source it is goes to stderr
// once, except for the simulated board and QEMU, which were asked for by name.
std::unique_ptr<SensorBus> MakeSensorBus(const SensorSetting& setting);
