// SPDX-License-Identifier: GPL-2.0-or-later
// The common open-file dialog of GetOpenFileNameA, as a Qt file dialog.
#pragma once

#include <QString>

#include "platform/win32/Win32.h"

class QWidget;

// "WAV Sound File\0*.wav\0\0" -> "WAV Sound File (*.wav)": the Win32 filter
// is pairs of description and patterns (separated by ';'), ended by an empty
// string; Qt's is "description (patterns)" entries separated by ";;".
// A null filter is the empty string.
QString QtNameFilter(LPCSTR win32Filter);

// Runs the dialog modal to owner (or to nothing, when owner is null) and
// leaves the tray answering meanwhile. ofn->lpstrFile holds the initial
// name on entry and the chosen one on return. Returns FALSE when the user
// cancels and when the chosen name does not fit into nMaxFile characters
// with its terminating zero (a cut-off name would be another file).
BOOL RunOpenFileDialog(LPOPENFILENAMEA ofn, QWidget* owner);
