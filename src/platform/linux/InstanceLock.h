// SPDX-License-Identifier: GPL-2.0-or-later
// The single-instance marker: a name that one process of a user at a time can
// hold, that vanishes with the process however it ends, leaves nothing
// on disk and is never inherited by programs the holder starts.
#pragma once

namespace InstanceLock {

// Takes the user's marker called name; false when another process of the
// same user holds it. A name held by a process of another user (nobody else
// may silence this user's instance) is said on stderr, and the caller runs
// without a marker, as when none can be made.
bool TryAcquire(const char* name);
bool HeldByThisProcess();
void Release();

// The holder takes requests from later starts of its user on the marker
// itself: the listening socket to accept them on, or -1 without a marker.
int RequestSocket();
// Sends request to the holder of the user's marker called name and returns
// at once, without waiting for an answer: a holder stuck under a modal box
// takes it when it can. False when no process of this user holds the marker.
bool AskHolder(const char* name, const char* request);
// The request that asks the holder to show its window.
inline constexpr char kShowWindow[] = "show";

}  // namespace InstanceLock
