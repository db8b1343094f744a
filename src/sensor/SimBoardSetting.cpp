// SPDX-License-Identifier: GPL-2.0-or-later
#include "SimBoardSetting.h"

#include <algorithm>
#include <charconv>

namespace {

// Device numbers index the board's 32-entry table of function 3 slots, so 0..31 is the whole range
// a list item may take.
constexpr int kLastDeviceNumber = 31;
constexpr BYTE kFirstLm75Address = 0x48;
constexpr BYTE kLastLm75Address = 0x4F;
// A PIIX4 beyond the base= list gets the last given base plus this much for each extra position:
// base=0x5000 with piix4=7+9 puts the second host at 0x5100.
constexpr long kBaseStep = 0x100;
constexpr long kBaseAlignment = 0x10;  // the PIIX4's SMBus block is 16 ports

// Always yields at least one part. An empty text gives one empty part, and "a++b" gives "a", "",
// "b", so an empty item reaches the number parser and is rejected there.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

// A leading minus is taken before the 0x prefix, so "-0x10" reads as -16 while "0x-10" fails.
// from_chars must consume the whole rest, so "12abc" or " 12" fail, as does a value too large for
// long.
bool ParseNumber(std::string_view text, long* value) {
    int radix = 10;
    bool negative = false;
    if (text.starts_with('-')) {
        negative = true;
        text.remove_prefix(1);
    }
    if (text.starts_with("0x") || text.starts_with("0X")) {
        radix = 16;
        text.remove_prefix(2);
    }
    // A bare "0x" or "-" leaves nothing here and is refused before from_chars sees it.
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value, radix);
    if (error != std::errc() || end != text.data() + text.size()) return false;
    if (negative) *value = -*value;
    return true;
}

// Replaces *values with the items of a '+'-joined list, each checked against low..high inclusive.
// It stops at the first bad item and leaves *values partly filled; the message quotes the whole
// list text, not just the bad item.
bool ParseList(std::string_view key, std::string_view text, long low, long high, std::vector<long>* values,
               std::string* why) {
    values->clear();
    for (std::string_view item : Split(text, '+')) {
        long value;
        if (!ParseNumber(item, &value) || value < low || value > high) {
            *why = "sim: " + std::string(key) + "=" + std::string(text) + ": each item must be a number from " +
                   std::to_string(low) + " to " + std::to_string(high);
            return false;
        }
        values->push_back(value);
    }
    return true;
}

}  // namespace

namespace {

// The i-th base, unbounded, so that a list that runs past 0xfff0 can be told.
long BaseOf(const std::vector<WORD>& bases, size_t index) {
    // Past the list, bases continue from the last one given (or from 0x5000 when the list is
    // empty) in kBaseStep steps. With bases {0x5000, 0x6000}, index 3 gives 0x6000 + 2*0x100 =
    // 0x6200.
    if (index < bases.size()) return bases[index];
    const long last = bases.empty() ? 0x5000 : bases.back();
    // Counts steps past the last listed entry. For an empty list, index 0 gives 0x5000 itself.
    const size_t beyond = index - (bases.empty() ? 0 : bases.size() - 1);
    return last + kBaseStep * static_cast<long>(beyond);
}

}  // namespace

// Parsing refuses any PIIX4 whose base would pass 0xfff0, so for the indices of a parsed config's
// PIIX4s the long fits a WORD.
WORD SimBoardConfig::SmbusBase(size_t index) const { return static_cast<WORD>(BaseOf(smbusBases, index)); }

bool ParseSimBoardSetting(std::string_view options, const char* defaultTemperatureFile, SimBoardConfig* config,
                          std::string* why) {
    *config = SimBoardConfig{};
    // The default file is set before the options, so a later temp= replaces it.
    if (defaultTemperatureFile) config->temperatureFile = defaultTemperatureFile;
    // Plain "sim" keeps every default. Splitting an empty text would give one empty option, which
    // the key=value check would refuse.
    if (options.empty()) return true;

    std::vector<long> values;
    for (std::string_view option : Split(options, ',')) {
        // Only the first '=' splits, so a temp= path may itself contain '='.
        const size_t equals = option.find('=');
        if (equals == std::string_view::npos) {
            *why = "sim: \"" + std::string(option) + "\" is not key=value";
            return false;
        }
        const std::string_view key = option.substr(0, equals);
        const std::string_view value = option.substr(equals + 1);
        if (key == "piix4") {
            // "none" is tested before the list parser, which would refuse it as a number. Each
            // list key replaces its default outright, and a key given twice keeps its last value.
            if (value == "none") {
                config->piix4Devices.clear();
                continue;
            }
            if (!ParseList(key, value, 0, kLastDeviceNumber, &values, why)) return false;
            config->piix4Devices.assign(values.begin(), values.end());
        } else if (key == "other") {
            if (!ParseList(key, value, 0, kLastDeviceNumber, &values, why)) return false;
            config->otherDevices.assign(values.begin(), values.end());
        } else if (key == "base") {
            // The range starts at 0x10, so a base of 0 is refused; the alignment test then refuses
            // a value such as 0x5008.
            if (!ParseList(key, value, kBaseAlignment, 0xFFF0, &values, why)) return false;
            if (std::any_of(values.begin(), values.end(), [](long v) { return v % kBaseAlignment != 0; })) {
                *why = "sim: base=" + std::string(value) + ": a base is a multiple of 0x10";
                return false;
            }
            config->smbusBases.assign(values.begin(), values.end());
        } else if (key == "lm75") {
            if (value == "none") {
                config->lm75Addresses.clear();
                continue;
            }
            if (!ParseList(key, value, kFirstLm75Address, kLastLm75Address, &values, why)) return false;
            config->lm75Addresses.assign(values.begin(), values.end());
        } else if (key == "temp") {
            if (value.empty()) {
                *why = "sim: temp= needs a file name";
                return false;
            }
            config->temperatureFile = std::string(value);
        } else if (key == "mdeg") {
            // The value is stored unbounded here; the LM75 model saturates it when the temperature
            // is set.
            if (!ParseNumber(value, &config->milliCelsius)) {
                *why = "sim: mdeg=" + std::string(value) + ": not a number of milli-degrees";
                return false;
            }
        } else if (key == "host") {
            if (value == "normal") {
                config->hostMode = SimHostMode::Normal;
            } else if (value == "stuck") {
                config->hostMode = SimHostMode::Stuck;
            } else if (value == "bit3") {
                config->hostMode = SimHostMode::EndsWithBusCollision;
            } else if (value == "bit4") {
                config->hostMode = SimHostMode::EndsWithFailed;
            } else {
                *why = "sim: host=" + std::string(value) + ": expected normal, stuck, bit3 or bit4";
                return false;
            }
        } else {
            *why = "sim: unknown option \"" + std::string(key) + "\"";
            return false;
        }
    }
    // These checks run after every option, so the order of piix4= and other= does not matter.
    for (int device : config->otherDevices) {
        if (std::find(config->piix4Devices.begin(), config->piix4Devices.end(), device) != config->piix4Devices.end()) {
            *why = "sim: device " + std::to_string(device) + " is given both to piix4= and other=";
            return false;
        }
    }
    // Bases are checked by extrapolation, so piix4=1+2+3 with base=0xfff0 puts the second host at
    // 0x100f0 and fails naming number 2. Extra bases beyond the PIIX4 count are not checked.
    for (size_t i = 0; i < config->piix4Devices.size(); ++i) {
        if (BaseOf(config->smbusBases, i) > 0xFFF0) {
            *why = "sim: the SMBus base of PIIX4 number " + std::to_string(i + 1) + " lies beyond 0xfff0";
            return false;
        }
    }
    return true;
}
