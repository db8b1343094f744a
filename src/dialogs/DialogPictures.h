// SPDX-License-Identifier: GPL-2.0-or-later
// The dialogs' pictures live in their own resource file, compiled into a
// static library: nothing would pull its object file into the program unless
// something refers to it. Each dialog does, through this call.
#pragma once

void LoadDialogPictures();
