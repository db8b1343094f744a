#include "PortGrant.h"

// Placeholder until the direct port space lands: no grant on this build.
bool AcquirePortGrant(std::string* why) {
    if (why) *why = "port access is not implemented yet";
    return false;
}

void DropPortGrant() {}
