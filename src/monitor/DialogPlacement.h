// SPDX-License-Identifier: GPL-2.0-or-later
// Where the tray menu's dialogs open: against the monitor window, so they
// appear where the user last looked, and kept on the screen.
#pragma once

#include "platform/vcl/Forms.h"

// Moves Dialog to Anchor's corner (outer bounds, shown or hidden): bottom
// edges aligned when a top-aligned dialog would run past the screen's full
// height, else tops aligned; right edges aligned when a left-aligned one
// would run past its full width, else lefts aligned.
void PlaceDialog(TForm* Dialog, const TForm* Anchor);
