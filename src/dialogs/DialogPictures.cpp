// SPDX-License-Identifier: GPL-2.0-or-later
#include "DialogPictures.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void RegisterDialogsResource() { Q_INIT_RESOURCE(dialogs); }

void LoadDialogPictures() {
    static const bool loaded = (RegisterDialogsResource(), true);
    (void)loaded;
}
