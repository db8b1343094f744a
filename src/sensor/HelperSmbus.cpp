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

WORD HelperSmbus::GetSMBusBase(int device) {
    heldByAnother_ = false;
    if (kernelOwned_.test(static_cast<unsigned>(device) & 31)) return SMBUS_NO_HOST;
    HeldLock lock(lock_);
    heldByAnother_ = !lock.Held();
    if (heldByAnother_) return SMBUS_NO_HOST;
    return PortGetEnabledSMBusBaseChecked(ports_, device);
}

WORD HelperSmbus::ReadSMBusWord(WORD base, BYTE address) {
    heldByAnother_ = false;
    if (!IsLm75ReadAddress(address)) return SMBUS_READ_FAILED;
    HeldLock lock(lock_);
    heldByAnother_ = !lock.Held();
    if (heldByAnother_) return SMBUS_READ_FAILED;
    return CheckedReadSMBusWord(ports_, base, address);
}
