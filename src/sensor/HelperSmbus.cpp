// SPDX-License-Identifier: GPL-2.0-or-later
#include "HelperSmbus.h"

#include "SMBus.h"

namespace {

class HeldLock {
public:
    explicit HeldLock(BusLock& lock) : lock_(lock), held_(lock.Take()) {}
    ~HeldLock() {
        if (held_) lock_.Give();
    }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    bool Held() const { return held_; }

private:
    BusLock& lock_;
    bool held_;
};

}  // namespace

HelperSmbus::HelperSmbus(PortSpace& ports, BusLock& lock, KernelDrivers& drivers,
                         std::optional<SmbusHostRecord> recorded)
    : ports_(ports), lock_(lock), drivers_(drivers), recorded_(recorded.has_value()) {
    for (int device = 0; device < 32; ++device)
        bases_[static_cast<size_t>(device)] = recorded ? RecordedBase(*recorded, device) : SMBUS_NO_HOST;
}

WORD HelperSmbus::GetSMBusBase(int device) {
    heldByAnother_ = false;
    device &= 31;
    WORD& base = bases_[static_cast<size_t>(device)];
    // Only a recorded PIIX4 is asked about: another chip's function 3 has a
    // driver of its own, which is none of the helper's business.
    if (recorded_) return base == SMBUS_NO_HOST || drivers_.Bound(device) ? SMBUS_NO_HOST : base;  // no port touched
    if (drivers_.Bound(device)) return SMBUS_NO_HOST;
    HeldLock lock(lock_);
    // A search the lock kept from being made leaves what is known as it was.
    heldByAnother_ = !lock.Held();
    if (heldByAnother_) return SMBUS_NO_HOST;
    base = PortGetEnabledSMBusBaseChecked(ports_, device);
    return base;
}

WORD HelperSmbus::ReadSMBusWord(WORD base, BYTE address) {
    heldByAnother_ = false;
    if (!IsLm75ReadAddress(address)) return SMBUS_READ_FAILED;
    for (int device = 0; device < 32; ++device)
        if (bases_[static_cast<size_t>(device)] == base && drivers_.Bound(device)) return SMBUS_READ_FAILED;
    HeldLock lock(lock_);
    heldByAnother_ = !lock.Held();
    if (heldByAnother_) return SMBUS_READ_FAILED;
    return CheckedReadSMBusWord(ports_, base, address);
}
