// SPDX-License-Identifier: GPL-2.0-or-later
#include "BindLm75.h"

#include <cstdio>
#include <string>

#include "sensor/Lm75Identity.h"
#include "sensor/SMBus.h"

namespace {

// The eight 7-bit addresses an LM75 can take; the scan in BindLm75WhereSensorsAnswer runs from the
// first to the last inclusive.
constexpr BYTE kFirstLm75Client = 0x48;
constexpr BYTE kLastLm75Client = 0x4F;

// The SMBus address byte of a read from a 7-bit client address.
BYTE ReadAddressOf(BYTE client) { return static_cast<BYTE>(client << 1 | 1); }

// bus is captured by reference and base and client by value, so the reader can only be used while
// bus lives.
ByteDataReader KernelByteReader(KernelSmbusBus& bus, WORD base, BYTE client) {
    return [&bus, base, client](BYTE command) { return bus.ReadByteData(base, client, command); };
}

// There are three outcomes, each told on stdout: without the right to bind it names who may, a
// failed Bind gives its reason, and a success names the hwmon input, or a generic name when
// HwmonInputAt finds none.
void BindAt(Lm75Binder& binder, BYTE client) {
    const KernelAdapter& adapter = binder.Adapter();
    if (!binder.MayBind()) {
        std::printf(
            "A sensor answers at %02Xh on i2c-%d, where no driver is bound: run `sudo calidor-probe` once to "
            "bind the kernel's lm75 driver there; its reading needs no device node.\n",
            client, adapter.number);
        return;
    }
    std::string why;
    if (binder.Bind(client, &why) != Lm75BindResult::Bound) {
        std::printf("Binding the kernel's lm75 driver at %02Xh on i2c-%d failed: %s\n", client, adapter.number,
                    why.c_str());
        return;
    }
    const auto input = HwmonInputAt(adapter, client);
    std::printf(
        "Bound the kernel's lm75 driver at %02Xh on i2c-%d (lm75 0x%02x in %s/new_device); every user reads "
        "it from %s, without a device node.\n",
        client, adapter.number, client, adapter.folder.c_str(), input ? input->c_str() : "its hwmon temp1_input");
}

}  // namespace

std::vector<std::unique_ptr<Lm75Binder>> OpenLm75Binders() {
    std::vector<std::unique_ptr<Lm75Binder>> binders;
    for (const Piix4Function& function : FindPiix4Functions()) {
        // A function without a bound driver has no kernel adapter to bind on, and one whose
        // adapter is not found gets no binder either.
        if (function.driver.empty()) continue;
        if (const auto adapter = FindAdapterOf(function)) binders.push_back(std::make_unique<Lm75Binder>(*adapter));
    }
    return binders;
}

void BindLm75WhereSensorsAnswer(KernelSmbusBus& bus, const std::vector<std::unique_ptr<Lm75Binder>>& binders) {
    for (const auto& binder : binders) {
        const KernelAdapter& adapter = binder->Adapter();
        for (BYTE client = kFirstLm75Client; client <= kLastLm75Client; ++client) {
            if (ClientAt(adapter, client)) continue;  // the kernel's already, with a driver or not
            // A failed word read means nothing answers there; for client 0x48 the address byte is
            // 0x48 << 1 | 1 = 0x91.
            if (bus.ReadSMBusWord(adapter.base, ReadAddressOf(client)) == SMBUS_READ_FAILED) continue;
            // lm75 would take whatever it is given, and write its
            // configuration register: only an LM75 gets it.
            const Lm75Identity identity = IdentifyLm75(KernelByteReader(bus, adapter.base, client));
            // Something answered but is not an LM75, so it is reported with identity.what and left
            // unbound, and the scan goes on to the next address.
            if (!identity.isLm75) {
                std::printf("Not binding the kernel's lm75 driver at %02Xh on i2c-%d: what answers there is no LM75 "
                            "as lm75's own detection tells one (%s).\n",
                            client, adapter.number, identity.what.c_str());
                continue;
            }
            BindAt(*binder, client);
        }
    }
}
