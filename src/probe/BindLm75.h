// SPDX-License-Identifier: GPL-2.0-or-later
// The probe's part in the kernel path: where a sensor answers on a PIIX4's
// kernel adapter at an address with no kernel device yet, a root run binds the
// kernel's lm75 driver there, so that every user reads it through the
// driver's hwmon file, without the adapter's device node.
#pragma once

#include <memory>
#include <vector>

#include "sensor/Lm75Binding.h"

// One binder per kernel-owned PIIX4 adapter, opened now (while root).
std::vector<std::unique_ptr<Lm75Binder>> OpenLm75Binders();

// Reads each LM75 address (48h-4Fh) that has no kernel device through bus
// and binds lm75 where an LM75 answers, told as lm75's own detection tells
// one; says on stdout what it did, what it skipped and why, or, where it may
// not bind, who may.
void BindLm75WhereSensorsAnswer(KernelSmbusBus& bus, const std::vector<std::unique_ptr<Lm75Binder>>& binders);
