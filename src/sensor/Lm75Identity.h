// SPDX-License-Identifier: GPL-2.0-or-later
// Whether the chip at an address is an LM75, told as the kernel's lm75
// driver tells it in its detection: the chip has no identification register,
// so what is checked is how an original LM75 (or National's LM75A) answers
// reads. Only reads are made; a read with a command byte sets the chip's
// register pointer, as every read of the temperature does.
//
// - The configuration register (01h) has its bits 7..5 clear: they are unused.
// - An LM75A reads A1h at 07h and FFh at 04h..06h; an LM75 answers 04h..07h
//   with the value it sent last: the hysteresis (02h) after reading it, the
//   limit (03h) after reading that.
// - Hysteresis and limit are not both 0 (a chip that answers 0 everywhere).
// - The registers repeat every 8 addresses (the pointer has 3 bits).
//
// Compatible parts of other makers answer differently and are not taken:
// binding the driver is left to an administrator who knows the board.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/win32/Windows.h"

// One read-byte-data from the chip at its address: the byte, or nothing when
// the transaction failed.
using ByteDataReader = std::function<std::optional<BYTE>(BYTE command)>;

struct Lm75Identity {
    bool isLm75 = false;
    std::string what;  // "LM75" or "LM75A"; when it is none, why not, in words
};

Lm75Identity IdentifyLm75(const ByteDataReader& read);
