// SPDX-License-Identifier: GPL-2.0-or-later
// Menu items and the pop-up menu.
#include "Controls.h"
#include "Forms.h"

TMenuItem::TMenuItem(QObject* parent) : QAction(parent) {
    connect(this, &QAction::triggered, this, [this] { Fire([this] { OnClick(this); }); });
}

void TMenuItem::SetCaption(const AnsiString& caption) {
    caption_ = caption;
    // A separator is the line alone: a style that draws a separator's text
    // would show the "-" beside it.
    const bool separator = caption == "-";
    setSeparator(separator);
    setText(separator ? QString() : QtText(caption));
}

void TMenuItem::Click() { trigger(); }

TPopupMenu::TPopupMenu(QWidget* parent) : QMenu(parent) {}

void TPopupMenu::Add(TMenuItem* item) { addAction(item); }

void TPopupMenu::Popup(int x, int y) {
    // Non-blocking: the caller's message (a tray callback) returns at once and
    // the timer keeps running while the menu is open.
    popup(QPoint(x, y));
}
