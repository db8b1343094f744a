// SPDX-License-Identifier: GPL-2.0-or-later
// A file that holds one temperature in milli-degrees Celsius ("45500"): a
// hwmon input, a thermal zone's temp, or a file a user or test names. Read
// afresh at every transaction by the processor's sensor and the simulated
// LM75.
#pragma once

#include <optional>
#include <string>

// The file's whole text; nothing when it cannot be opened or read, is empty,
// or is longer than any reading. Opened read-only, never through a link and
// never waiting on a fifo: the name may come from a user.
std::optional<std::string> ReadMilliDegreeFile(const std::string& path);
