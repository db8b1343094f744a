// SPDX-License-Identifier: GPL-2.0-or-later
#include "TestTime.h"

int TimeFactor() { return CALIDOR_TEST_TIME_FACTOR; }
