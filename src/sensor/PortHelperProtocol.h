// SPDX-License-Identifier: GPL-2.0-or-later
// What the desktop program and the port helper (calidor-ports) say to each
// other over the socket the program makes: one line per message, ASCII, ended
// by '\n', never longer than PORT_HELPER_MAX_LINE.
//
//   helper, once at start:  "ready <what it reaches>" | "unavailable <why>"
//   program:                "base <device 0..31>"      the PIIX4 probe
//                           "read <base hhhh> <address hh>"  one read-word
//   helper:                 "ok <hhhh>"  | "refused <why>" | "busy"
//
// "busy": nothing was done, because another process held the bus longer than
// the helper waits for it; the same request may be answered once it is free.
//
// The helper reads a word only at a base its own probe returned, and only
// from an LM75 (address byte 91h, 93h, ... 9Fh: 48h..4Fh with the read bit):
// whoever holds the socket can reach nothing but the sensors on the SMBus
// host it found, and can write to no device.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "SensorBus.h"

constexpr size_t PORT_HELPER_MAX_LINE = 64;       // requests and answers, '\n' included
constexpr size_t PORT_HELPER_MAX_GREETING = 512;  // the first line: it carries a reason

// The helper's first line, whatever the text holds: made one line that fits
// within PORT_HELPER_MAX_GREETING.
std::string ReadyGreeting(std::string what);
std::string UnavailableGreeting(std::string why);

// The program's reading of a first line: Ready with what the helper reaches,
// Unavailable with why, Other for anything else.
enum class Greeting { Ready, Unavailable, Other };
Greeting ParseGreeting(std::string_view line, std::string* text);

// The numbers of the protocol and of root's host record: exactly `digits`
// lower-case hex digits; a device number of one or two decimal digits
// without a leading zero, 0..31. Nothing else is taken.
bool ParseHex(std::string_view text, size_t digits, unsigned* value);
bool ParseDevice(std::string_view text, int* device);

std::string BaseRequest(int device);  // device: its low five bits
std::string ReadRequest(WORD base, BYTE address);

// The word of an "ok" answer; false for a refusal or anything else, with the
// refusal's reason (or the malformed line) in *why.
bool ParseWordAnswer(std::string_view line, WORD* word, std::string* why);

// Whether an answer is "busy".
bool IsBusyAnswer(std::string_view line);

// The helper's side: answers one request line (without its '\n'); the answer
// ends with '\n'. A refused request touches no port.
class PortHelperSession {
public:
    explicit PortHelperSession(SensorBus& bus) : bus_(bus) {}
    std::string Answer(std::string_view request);
    static std::string TooLong();

private:
    SensorBus& bus_;
    std::set<WORD> bases_;  // what the probe returned
};

// Splits what arrives on a descriptor into lines of at most maxLength bytes
// ('\n' included). A longer line is reported once as TooLong and skipped up to
// its end; a partial line at the end of the stream is dropped.
class LineReader {
public:
    LineReader(int fd, size_t maxLength) : fd_(fd), max_(maxLength) {}
    enum Result { Line, TooLong, End };
    Result Next(std::string* line);

private:
    int fd_;
    size_t max_;
    std::string buffer_;
    bool skipping_ = false;
};
