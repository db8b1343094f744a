// SPDX-License-Identifier: GPL-2.0-or-later
// Hives of the program's settings for tests to write, built from the
// settings table so that every test stores the values the program reads.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

// Value name and REGEDIT4 data ("dword:0000003c", "\"text\"").
using HiveValues = std::vector<std::pair<std::string, std::string>>;

// Every value of the settings table in its order: the numbers and the sound
// file given, the others at the table's defaults (a centred position as 0).
HiveValues SettingsValues(const std::map<std::string, int>& numbers, const std::string& soundFile = "");

// The settings key's section: its header line, then one line per value.
std::vector<std::string> SettingsHive(const HiveValues& values);
