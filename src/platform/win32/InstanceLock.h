// The single-instance marker: an advisory lock that vanishes with the process
// and is never inherited by child processes.
#pragma once

namespace InstanceLock {

// Takes the marker called name; false when another process holds it.
bool TryAcquire(const char* name);
bool HeldByThisProcess();
void Release();

}  // namespace InstanceLock
