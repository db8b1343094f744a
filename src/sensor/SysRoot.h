// SPDX-License-Identifier: GPL-2.0-or-later
// Where the kernel's sysfs and device nodes are looked for.
//
// CALIDOR_SYSROOT moves both (sysfs under $CALIDOR_SYSROOT/sys, device nodes
// under $CALIDOR_SYSROOT/dev), so that a test can build the tree of a machine
// it is not running on; unset, they are /sys and /dev.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

constexpr const char* SYSROOT_SETTING = "CALIDOR_SYSROOT";

// $CALIDOR_SYSROOT/sys/<relative>, $CALIDOR_SYSROOT/dev/<relative>.
std::string SysPath(const std::string& relative);
std::string DevPath(const std::string& relative);

// A small sysfs attribute, without its trailing blanks; nothing when it cannot
// be read.
std::optional<std::string> ReadAttribute(const std::string& path);

// The entries <prefix><number> of a sysfs folder (hwmon3, i2c-0,
// thermal_zone1), with their numbers, in number order; none when the folder
// cannot be read.
std::vector<std::pair<unsigned long, std::filesystem::path>> NumberedEntries(const std::filesystem::path& folder,
                                                                             std::string_view prefix);
