// The single-instance marker: a name that one process at a time can hold,
// system-wide, that vanishes with the process however it ends, leaves nothing
// on disk and is never inherited by programs the holder starts.
#pragma once

namespace InstanceLock {

// Takes the marker called name; false when another process holds it.
bool TryAcquire(const char* name);
bool HeldByThisProcess();
void Release();

}  // namespace InstanceLock
