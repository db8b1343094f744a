// SPDX-License-Identifier: GPL-2.0-or-later
// What the simulated board holds, and the CALIDOR_PORTS syntax that says so:
//
//   sim[:key=value,key=value,...]
//
//   piix4=7+9          PCI device numbers with a PIIX4 (function 3: power
//                      management with the SMBus host), or "none"; default 7
//   base=0x5000+0x6000 the SMBus base each PIIX4 reports, in order; the ones
//                      not given follow the last at 0x100 steps; default 0x5000
//   lm75=0x48+0x4a     LM75 addresses on the SMBus (0x48..0x4f), or "none";
//                      default 0x48
//   temp=/path         file holding the temperature in milli-degrees Celsius
//                      ("45500"), re-read at every transaction; default
//                      $CALIDOR_SIM_TEMP, else a fixed temperature
//   mdeg=40000         the temperature until the file gives one; default 40000
//   host=normal        the SMBus host: normal | stuck (never completes) |
//                      bit3 / bit4 (ends with only bus collision / failed)
//   other=3+5          device numbers holding another chip's function 3 (an
//                      ICH SMBus controller, 8086:2413)
//
// Numbers are decimal or 0x-hex.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/Windows.h"

constexpr const char* SIM_TEMPERATURE_SETTING = "CALIDOR_SIM_TEMP";

enum class SimHostMode { Normal, Stuck, EndsWithBusCollision, EndsWithFailed };

struct SimBoardConfig {
    std::vector<int> piix4Devices{7};
    std::vector<WORD> smbusBases{0x5000};
    std::vector<BYTE> lm75Addresses{0x48};
    std::string temperatureFile;  // empty: the fixed temperature only
    // A file that gives no reading fails the transaction (the LM75 does not
    // answer) instead of leaving the last value: for a real sensor's file.
    bool unreadableFileFails = false;
    long milliCelsius = 40000;
    SimHostMode hostMode = SimHostMode::Normal;
    std::vector<int> otherDevices;

    // The base of the i-th PIIX4.
    WORD SmbusBase(size_t index) const;
};

// Parses the part after "sim:" (empty for plain "sim"). defaultTemperatureFile
// (may be null) is used when no temp= is given. False with *why on an error.
bool ParseSimBoardSetting(std::string_view options, const char* defaultTemperatureFile, SimBoardConfig* config,
                          std::string* why);
