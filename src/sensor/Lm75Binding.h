// SPDX-License-Identifier: GPL-2.0-or-later
// Binding the kernel's lm75 driver at an address of a PIIX4's i2c adapter,
// through the adapter's new_device file, where the driver's own detection did
// not bind it: it recognises the original LM75 and LM75A only, and many
// boards carry a compatible part it does not recognise.
//
// Writing new_device needs root. The files are opened while the process is
// still root and written later, after it has given root up and read the bus
// (as an unprivileged user) to learn where a sensor answers.
#pragma once

#include <string>

#include "KernelSmbus.h"

// Whether the kernel has a client device at a 7-bit address of the adapter,
// with a driver or without: such an address is never bound by us.
bool ClientAt(const KernelAdapter& adapter, BYTE client);

enum class Lm75BindResult {
    Bound,     // lm75 drives the address now; its temp1_input is there
    NoDriver,  // the device was made but no driver took it (lm75 not loaded); it was removed again
    Refused,   // the kernel refused the device (the write failed)
};

class Lm75Binder {
public:
    // Opens the adapter's new_device and delete_device for writing, if this
    // process may.
    explicit Lm75Binder(const KernelAdapter& adapter);
    ~Lm75Binder();
    Lm75Binder(const Lm75Binder&) = delete;
    Lm75Binder& operator=(const Lm75Binder&) = delete;

    // Whether new_device could be opened (only root may).
    bool MayBind() const { return newDevice_ >= 0; }

    // Writes "lm75 0x<client>" to new_device and waits briefly for the
    // driver; *why says what went wrong when it is not Bound.
    Lm75BindResult Bind(BYTE client, std::string* why);

    const KernelAdapter& Adapter() const { return adapter_; }

private:
    KernelAdapter adapter_;
    int newDevice_ = -1;
    int deleteDevice_ = -1;
};
