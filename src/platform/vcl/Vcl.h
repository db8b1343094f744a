// SPDX-License-Identifier: GPL-2.0-or-later
// Everything of the form framework a form unit includes.
#pragma once

#include "Controls.h"
#include "platform/rtl/Exception.h"
#include "Forms.h"
#include "platform/rtl/Registry.h"
#include "SysUtils.h"
