// SPDX-License-Identifier: GPL-2.0-or-later
#include "Lm75Identity.h"

#include <cstdio>
#include <vector>

namespace {

constexpr BYTE LM75_REG_CONF = 0x01;
constexpr BYTE LM75_REG_HYST = 0x02;
constexpr BYTE LM75_REG_TOS = 0x03;
constexpr BYTE LM75_FIRST_UNUSED = 0x04;
constexpr BYTE LM75_LAST_UNUSED = 0x07;
constexpr BYTE LM75A_REG_ID = 0x07;
constexpr BYTE LM75A_ID = 0xA1;
constexpr BYTE LM75A_UNUSED_VALUE = 0xFF;
constexpr BYTE LM75_CONF_UNUSED_BITS = 0xE0;

// The addresses lm75's detection reads for the repetition: 8, 48, ... 248,
// each with the three registers (and the LM75A's identification) above it.
constexpr int FIRST_REPEAT = 8;
constexpr int LAST_REPEAT = 248;
constexpr int REPEAT_STEP = 40;

std::string Hex(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02Xh", value);
    return text;
}

// A register that is not what an LM75 answers there, or that gives nothing.
class Registers {
public:
    explicit Registers(const ByteDataReader& read) : read_(read) {}

    std::optional<BYTE> At(BYTE command) {
        const std::optional<BYTE> value = read_(command);
        if (!value && why.empty()) why = "register " + Hex(command) + " cannot be read";
        return value;
    }

    // Whether register `command` reads `expected`; if not, `why` says so.
    bool Expect(BYTE command, BYTE expected, const std::string& chip) {
        const std::optional<BYTE> value = At(command);
        if (!value) return false;
        if (*value == expected) return true;
        // One format, not pieces: a short literal pasted in pieces is kept
        // as bits of instructions, which spelling checkers read as words.
        char text[192];
        std::snprintf(text, sizeof text, "register %s reads %s where %s reads %s", Hex(command).c_str(),
                      Hex(*value).c_str(), chip.c_str(), Hex(expected).c_str());
        why = text;
        return false;
    }

    std::string why;

private:
    const ByteDataReader& read_;
};

Lm75Identity NotAnLm75(std::string why) { return {false, std::move(why)}; }

}  // namespace

Lm75Identity IdentifyLm75(const ByteDataReader& read) {
    Registers reads(read);
    const std::optional<BYTE> conf = reads.At(LM75_REG_CONF);
    if (!conf) return NotAnLm75(reads.why);
    if (*conf & LM75_CONF_UNUSED_BITS)
        return NotAnLm75("its configuration register (01h) reads " + Hex(*conf) + ": bits 7..5, unused on an LM75, are set");

    const std::optional<BYTE> id = reads.At(LM75A_REG_ID);
    if (!id) return NotAnLm75(reads.why);
    const bool lm75a = *id == LM75A_ID;
    std::optional<BYTE> hyst, os;
    if (lm75a) {
        for (BYTE unused = LM75_FIRST_UNUSED; unused < LM75A_REG_ID; ++unused)
            if (!reads.Expect(unused, LM75A_UNUSED_VALUE, "an LM75A (A1h at 07h)")) return NotAnLm75(reads.why);
        if (!(hyst = reads.At(LM75_REG_HYST)) || !(os = reads.At(LM75_REG_TOS))) return NotAnLm75(reads.why);
    } else {
        // The unused registers repeat the value sent last.
        for (const BYTE limit : {LM75_REG_HYST, LM75_REG_TOS}) {
            const std::optional<BYTE> value = reads.At(limit);
            if (!value) return NotAnLm75(reads.why);
            for (BYTE unused = LM75_FIRST_UNUSED; unused <= LM75_LAST_UNUSED; ++unused)
                if (!reads.Expect(unused, *value, "an LM75, repeating what it sent last (" + Hex(limit) + "),"))
                    return NotAnLm75(reads.why);
            (limit == LM75_REG_HYST ? hyst : os) = value;
        }
    }
    if (*hyst == 0 && *os == 0) return NotAnLm75("its hysteresis (02h) and limit (03h) both read 00h");

    struct Repeated {
        BYTE reg, value;
    };
    std::vector<Repeated> repeated{{LM75_REG_CONF, *conf}, {LM75_REG_HYST, *hyst}, {LM75_REG_TOS, *os}};
    if (lm75a) repeated.push_back({LM75A_REG_ID, LM75A_ID});
    for (int repeat = FIRST_REPEAT; repeat <= LAST_REPEAT; repeat += REPEAT_STEP)
        for (const Repeated& r : repeated)
            if (!reads.Expect(static_cast<BYTE>(repeat + r.reg), r.value,
                              "an LM75, repeating " + Hex(r.reg) + " every 8 addresses,"))
                return NotAnLm75(reads.why);
    return {true, lm75a ? "LM75A" : "LM75"};
}
