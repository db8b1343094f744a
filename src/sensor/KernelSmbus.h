// SPDX-License-Identifier: GPL-2.0-or-later
// The sensor read through the kernel's own drivers, where the kernel drives
// the PIIX4's SMBus host: when a hwmon driver (lm75) is bound at the sensor's
// address, that driver's temp1_input, a world-readable file that needs no
// device node; else the i2c adapter through i2c-dev (/dev/i2c-N), which is
// root's (or Debian's i2c group's): the node lets its holder write every
// device on the bus. The ports are never touched: the kernel's driver and this
// program must not both drive the host's registers.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "SensorBus.h"

// A PIIX4 power-management function (8086:7113) at bus 0, function 3.
struct Piix4Function {
    int device;
    std::string folder;  // its sysfs folder
    std::string name;    // "0000:00:07.3"
    std::string driver;  // the kernel driver bound to it; empty: none
};

// Every one in sysfs, by device number.
std::vector<Piix4Function> FindPiix4Functions();

// The kernel's i2c adapter whose parent is a PCI function.
struct KernelAdapter {
    int number;          // i2c-<number>, /dev/i2c-<number>
    WORD base;           // the SMBus base its name gives
    std::string folder;  // its sysfs folder
};

std::optional<KernelAdapter> FindAdapterOf(const Piix4Function& function);

// The base in an i2c-piix4 adapter name ("SMBus PIIX4 adapter at 0700").
std::optional<WORD> BaseOfAdapterName(const std::string& name);

// The name of the driver bound to a sysfs device folder; empty: none.
std::string DriverOf(const std::string& folder);

// The sysfs folder of the client device at a 7-bit address on the adapter
// ("<adapter>/0-004b"), whether the kernel has one there or not.
std::string ClientFolderOf(const KernelAdapter& adapter, BYTE client);

// The temp1_input of a hwmon driver bound at a 7-bit address on the adapter.
std::optional<std::string> HwmonInputAt(const KernelAdapter& adapter, BYTE client);

// Whether a hwmon driver is bound at any LM75 address (48h-4Fh) of the adapter.
bool HwmonAtLm75Address(const KernelAdapter& adapter);

// The word for a temp1_input text ("45500"): as the LM75's register would
// read; SMBUS_READ_FAILED for anything but a number.
WORD WordOfHwmonInput(const std::optional<std::string>& text);

class KernelSmbusBus : public SensorBus {
public:
    KernelSmbusBus();
    ~KernelSmbusBus() override;
    KernelSmbusBus(const KernelSmbusBus&) = delete;
    KernelSmbusBus& operator=(const KernelSmbusBus&) = delete;

    WORD GetSMBusBase(int device) override;
    WORD ReadSMBusWord(WORD base, BYTE address) override;
    // Reachable when a kernel-owned adapter either has a hwmon driver
    // bound at an LM75 address (48h-4Fh; no device node is opened then) or
    // its device node opens.
    bool Open(std::string* why) override;
    std::string Describe() const override;

    // Opens the device node of every kernel-owned adapter that this process
    // may open, whether a driver is bound or not: for a root run that reads
    // the bus after giving root up.
    void OpenDeviceNodes();

    // One read-byte-data at a 7-bit address through the adapter's device
    // node (never through a driver): for the probe's identification of an
    // LM75. Nothing without a node or when the transaction failed.
    std::optional<BYTE> ReadByteData(WORD base, BYTE client, BYTE command);

private:
    const KernelAdapter* AdapterAt(WORD base);  // the kernel-owned adapter with that base
    int DeviceNode(const KernelAdapter& adapter, std::string* why);
    void ForgetNodeIfGone(const KernelAdapter& adapter, int fd);

    std::map<WORD, KernelAdapter> adapters_;  // by base, as GetSMBusBase gave them out
    std::map<int, int> nodes_;                // adapter number -> open /dev/i2c-N
    std::string description_;
};
