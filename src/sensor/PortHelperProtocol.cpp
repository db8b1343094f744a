// SPDX-License-Identifier: GPL-2.0-or-later
#include "PortHelperProtocol.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <utility>

#include "HelperSmbus.h"
#include "SMBus.h"

namespace {

// Each prefix carries its separating space, so a bare "ready" is not a greeting. "busy" is matched
// as the whole line.
constexpr std::string_view kReady = "ready ";
constexpr std::string_view kUnavailable = "unavailable ";
constexpr std::string_view kBase = "base ";
constexpr std::string_view kRead = "read ";
constexpr std::string_view kOk = "ok ";
constexpr std::string_view kRefused = "refused ";
constexpr std::string_view kBusy = "busy";

// Zero-padded lower-case hex, the only case ParseHex takes: Hex(0x91, 2) is "91" and Hex(0x400, 4)
// is "0400".
std::string Hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*x", digits, value);
    return text;
}

std::string Ok(WORD word) { return std::string(kOk) + Hex(word, 4) + "\n"; }

std::string Refused(std::string_view why) { return std::string(kRefused) + std::string(why) + "\n"; }

std::string Busy() { return std::string(kBusy) + "\n"; }

// One line, bounded, whatever a reason contains.
std::string GreetingLine(std::string_view word, std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    // Room for the word and the '\n' is kept back. For "ready " that leaves 505 bytes of text, so
    // the line is 512 bytes and its '\n' at index 511 passes the program's ReadLine bound.
    const size_t room = PORT_HELPER_MAX_GREETING - word.size() - 1;
    if (text.size() > room) text.resize(room);
    return std::string(word) + text + "\n";
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

}  // namespace

// Length and digits are checked first because from_chars would also take upper case and stop at
// the first non-digit. Four digits reach at most 0xffff.
bool ParseHex(std::string_view text, size_t digits, unsigned* value) {
    if (text.size() != digits) return false;
    for (char c : text)
        if (!IsHexDigit(c)) return false;
    return std::from_chars(text.data(), text.data() + text.size(), *value, 16).ec == std::errc();
}

bool ParseDevice(std::string_view text, int* device) {
    // "7" and "31" pass; "", "07", "32" and "-1" fail. At most two checked digits cannot overflow,
    // so from_chars' result needs no test.
    if (text.empty() || text.size() > 2 || (text.size() == 2 && text[0] == '0')) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    std::from_chars(text.data(), text.data() + text.size(), *device);
    return *device < 32;
}

std::string ReadyGreeting(std::string what) { return GreetingLine(kReady, std::move(what)); }

std::string UnavailableGreeting(std::string why) { return GreetingLine(kUnavailable, std::move(why)); }

Greeting ParseGreeting(std::string_view line, std::string* text) {
    for (const auto& [word, kind] : {std::pair{kReady, Greeting::Ready}, std::pair{kUnavailable, Greeting::Unavailable}}) {
        if (line.starts_with(word)) {
            text->assign(line.substr(word.size()));
            return kind;
        }
    }
    text->assign(line);
    return Greeting::Other;
}

// Only the low five bits go out: device 33 gives "base 1\n".
std::string BaseRequest(int device) { return std::string(kBase) + std::to_string(device & 31) + "\n"; }

std::string ReadRequest(WORD base, BYTE address) {
    return std::string(kRead) + Hex(base, 4) + " " + Hex(address, 2) + "\n";
}

bool ParseWordAnswer(std::string_view line, WORD* word, std::string* why) {
    unsigned value = 0;
    if (line.starts_with(kOk) && ParseHex(line.substr(kOk.size()), 4, &value)) {
        *word = static_cast<WORD>(value);
        return true;
    }
    *why = line.starts_with(kRefused) ? std::string(line.substr(kRefused.size()))
                                      : "unexpected answer \"" + std::string(line) + "\"";
    return false;
}

bool IsBusyAnswer(std::string_view line) { return line == kBusy; }

// Only a base probe fills bases_, and a read is refused unless its base is among them.
// SMBUS_NO_HOST is never recorded, and the set takes a base found twice only once.
std::string PortHelperSession::Answer(std::string_view request) {
    if (request.starts_with(kBase)) {
        int device = 0;
        if (!ParseDevice(request.substr(kBase.size()), &device)) return Refused("malformed request");
        const WORD base = bus_.GetSMBusBase(device);
        // Not "no host": the program would keep that until its next search.
        if (bus_.HeldByAnother()) return Busy();
        if (base != SMBUS_NO_HOST) bases_.insert(base);
        return Ok(base);
    }
    if (request.starts_with(kRead)) {
        const std::string_view operands = request.substr(kRead.size());
        unsigned base = 0, address = 0;
        // The operands must be exactly "hhhh hh": seven bytes with the space at index 4, as in
        // "read 0400 91".
        if (operands.size() != 7 || operands[4] != ' ' || !ParseHex(operands.substr(0, 4), 4, &base) ||
            !ParseHex(operands.substr(5), 2, &address))
            return Refused("malformed request");
        if (!IsLm75ReadAddress(static_cast<BYTE>(address))) return Refused("not an LM75 read address");
        if (!bases_.contains(static_cast<WORD>(base))) return Refused("not an SMBus base the probe found");
        const WORD word = bus_.ReadSMBusWord(static_cast<WORD>(base), static_cast<BYTE>(address));
        // On "busy" the word read is not sent.
        return bus_.HeldByAnother() ? Busy() : Ok(word);
    }
    return Refused("unknown request");
}

std::string PortHelperSession::TooLong() { return Refused("request too long"); }

// Complete lines in the buffer come first. After a TooLong reported with no '\n' seen, skipping_
// drops the rest of that line up to its '\n' without a second report. With max_ 64, a '\n' at
// index 63 gives a 64-byte line.
LineReader::Result LineReader::Next(std::string* line) {
    for (;;) {
        const size_t end = buffer_.find('\n');
        if (end != std::string::npos) {
            const bool skipped = skipping_;
            skipping_ = false;
            if (!skipped && end + 1 <= max_) {
                line->assign(buffer_, 0, end);
                buffer_.erase(0, end + 1);
                return Line;
            }
            buffer_.erase(0, end + 1);
            if (!skipped) return TooLong;  // longer than allowed, and ended here
            continue;                      // the rest of a line already reported
        }
        // 64 bytes without '\n' can only begin a line of 65 bytes or more, so it is reported
        // before the rest arrives.
        if (!skipping_ && buffer_.size() >= max_) {
            // No end in sight within the bound: report it now and drop the rest
            // as it arrives.
            buffer_.clear();
            skipping_ = true;
            return TooLong;
        }
        if (skipping_) buffer_.clear();
        char chunk[256];
        const ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        // A partial line still in the buffer at end of stream is dropped.
        if (n <= 0) return End;
        buffer_.append(chunk, static_cast<size_t>(n));
    }
}
