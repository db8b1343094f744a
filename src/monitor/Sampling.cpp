// Placeholder bodies: this concern lands in its own change.
#include "uMonitor.h"

void TMonitor::Timer1Timer(QObject*) {}
void TMonitor::UpdateTemp() {}
AnsiString TMonitor::GetTempText() { return {}; }
bool TMonitor::CheckTempLimit(float) { return false; }
void TMonitor::UpdateTrayIcon() {}
