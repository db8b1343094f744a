// SPDX-License-Identifier: GPL-2.0-or-later
// The framework's colours, cursors and bevel shapes, free of any toolkit.
#pragma once

#include <cstdint>

// 0x00BBGGRR, as Win32's COLORREF.
using TColor = std::uint32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clPurple = 0x800080;

constexpr int GetRValue(TColor color) { return static_cast<int>(color & 0xFF); }
constexpr int GetGValue(TColor color) { return static_cast<int>((color >> 8) & 0xFF); }
constexpr int GetBValue(TColor color) { return static_cast<int>((color >> 16) & 0xFF); }

enum TCursor { crDefault, crHandPoint };

// A bevel is always lowered; its shape is the whole box or the top line.
enum TBevelShape { bsBox, bsTopLine };
