#include "InstanceLock.h"

// Placeholder until the lock lands.
namespace InstanceLock {
bool TryAcquire(const char*) { return true; }
bool HeldByThisProcess() { return false; }
void Release() {}
}  // namespace InstanceLock
