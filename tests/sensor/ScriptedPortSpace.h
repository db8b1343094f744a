// SPDX-License-Identifier: GPL-2.0-or-later
// A port space whose reads answer from a script: each port gives its queued
// values in order and then keeps repeating the last one; a port with no
// script reads all ones. Writes are accepted and forgotten.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "sensor/PortIO.h"
#include "RecordingPortSpace.h"

class ScriptedPortSpace : public PortSpace {
public:
    void Answer(WORD port, std::vector<DWORD> values) { script_[port] = {std::move(values), 0}; }

    BYTE InByte(WORD port) override { return static_cast<BYTE>(Next(port, 0xFF)); }
    DWORD InDword(WORD port) override { return Next(port, 0xFFFFFFFFu); }
    void OutByte(WORD, BYTE) override {}
    void OutDword(WORD, DWORD) override {}
    std::string Describe() const override { return "scripted ports"; }

private:
    struct Queue {
        std::vector<DWORD> values;
        size_t next;
    };
    DWORD Next(WORD port, DWORD none) {
        auto it = script_.find(port);
        if (it == script_.end() || it->second.values.empty()) return none;
        Queue& q = it->second;
        const DWORD value = q.values[std::min(q.next, q.values.size() - 1)];
        ++q.next;
        return value;
    }
    std::map<WORD, Queue> script_;
};

// The delay write that must follow every access.
inline const std::string kDelay = "outb 0xeb 0x00";

// The accesses of a record without their delays, after checking that each
// access is followed by exactly one delay.
inline std::vector<std::string> WithoutDelays(const std::vector<std::string>& record, std::string* fault) {
    std::vector<std::string> accesses;
    for (size_t i = 0; i < record.size(); i += 2) {
        if (record[i] == kDelay || i + 1 >= record.size() || record[i + 1] != kDelay) {
            *fault = "access " + std::to_string(i) + " (" + record[i] + ") is not followed by exactly one delay";
            return accesses;
        }
        accesses.push_back(record[i]);
    }
    return accesses;
}
