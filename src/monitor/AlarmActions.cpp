// Placeholder bodies: this concern lands in its own change.
#include "uMonitor.h"

void TMonitor::DoErrorActions() {}
bool TMonitor::EnableShutdownPrivilege() { return false; }
