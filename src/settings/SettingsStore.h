// SPDX-License-Identifier: GPL-2.0-or-later
// The settings key in the current user's registry, read and written by the
// settings table. Each call makes its own accessor: nothing stays open in
// between.
#pragma once

#include <optional>

#include "SettingsFields.h"

// Every value of the settings key, or none when a read fails: a load is all
// or nothing, since a half-read set could pair, say, a device number with
// another board's address. A failure is told to the store (which keeps the
// hive that could not be read) and said on stderr; it never raises. The
// load never creates the key.
std::optional<StoredSettings> ReadSettingsKey();

// The settings of a first run: the window of the given outer size centred on
// the primary screen (halves truncated toward zero).
StoredSettings DefaultSettings(int windowWidth, int windowHeight);

// Writes every value in the table's order, creating the key when it is
// missing. A refused write raises ERegistryException; the values are
// committed together, when the key is closed.
void WriteSettingsKey(const StoredSettings& settings);
