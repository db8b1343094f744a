// SPDX-License-Identifier: GPL-2.0-or-later
// The faces and pixel sizes the dialogs are drawn with.
#pragma once

#include <QFont>

class QWidget;

enum DialogFontStyle : unsigned {
    fsNormal = 0,
    fsBold = 1u << 0,
    fsItalic = 1u << 1,
    fsUnderline = 1u << 2,
};

// A font of the face at a pixel height (not points: the dialogs keep their
// pixel layout whatever the screen's resolution).
QFont DialogFont(const char* face, int pixels, unsigned style = fsNormal);

// Gives the widget the font; children that have no font of their own take it.
void UseFont(QWidget* widget, const char* face, int pixels, unsigned style = fsNormal);

constexpr const char* kCaptionFace = "Times New Roman";
constexpr const char* kBaseFace = "MS PGothic";
constexpr const char* kFixedFace = "MS Gothic";
