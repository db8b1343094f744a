// SPDX-License-Identifier: GPL-2.0-or-later
#include "DialogFonts.h"

#include <QWidget>

namespace {

// The Japanese interface faces the dialogs are designed in are not found on
// a Linux desktop, and fontconfig's own aliases do not name them; the IPA
// faces have the same metrics (proportional and fixed-pitch). Times New Roman
// needs nothing here: fontconfig maps it to its metric twin, Liberation Serif.
void RegisterFaceSubstitutes() {
    static const bool registered = [] {
        QFont::insertSubstitutions(kBaseFace, {"IPAPGothic", "VL PGothic", "Noto Sans CJK JP"});
        QFont::insertSubstitutions(kFixedFace, {"IPAGothic", "VL Gothic", "Noto Sans Mono CJK JP"});
        return true;
    }();
    (void)registered;
}

}  // namespace

QFont DialogFont(const char* face, int pixels, unsigned style) {
    RegisterFaceSubstitutes();
    QFont font(QString::fromLatin1(face));
    font.setPixelSize(pixels);
    font.setBold((style & fsBold) != 0);
    font.setItalic((style & fsItalic) != 0);
    font.setUnderline((style & fsUnderline) != 0);
    return font;
}

void UseFont(QWidget* widget, const char* face, int pixels, unsigned style) {
    widget->setFont(DialogFont(face, pixels, style));
}
