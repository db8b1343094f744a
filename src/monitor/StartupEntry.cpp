// Placeholder bodies: this concern lands in its own change.
#include "uMonitor.h"

void TMonitor::CheckStartupEntry() {}
void TMonitor::SetStartupEntry(bool) {}
