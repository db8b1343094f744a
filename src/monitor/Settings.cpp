// Placeholder bodies: this concern lands in its own change.
#include "uMonitor.h"

void TMonitor::LoadSettings() {}
void TMonitor::SaveSettings() {}
void TMonitor::UpdateSMBusBase() {}
void TMonitor::UpdateTempAdjust() {}
