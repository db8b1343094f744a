// Placeholder bodies: this concern lands in its own change.
#include "uMonitor.h"

void TMonitor::InitTrayAndWindow() {}

void TMonitor::miOpenClick(QObject*) {}
void TMonitor::miCloseClick(QObject*) {}
void TMonitor::miSettingClick(QObject*) {}
void TMonitor::miAboutClick(QObject*) {}
void TMonitor::SpeedButton1Click(QObject*) {}
void TMonitor::AddTrayIcon() {}
void TMonitor::DeleteTrayIcon() {}
void TMonitor::PopupTrayMenu() {}
void TMonitor::OpenMonitorWindow(bool) {}
void TMonitor::CloseMonitorWindow(bool) {}
void TMonitor::SetTrayIconOpen(bool) {}
void TMonitor::SetTrayIconClosed(bool) {}
void TMonitor::SetTopMost() {}
void TMonitor::SetNoTopMost() {}
void TMonitor::WMWindowPosChanging(TMessage&) {}
void TMonitor::WMNCHitTest(TMessage&) {}
void TMonitor::WMTrayNotify(TMessage&) {}
void TMonitor::CreateParams(TCreateParams& Params) { TForm::CreateParams(Params); }
void TMonitor::Dispatch(TMessage& Message) { TForm::Dispatch(Message); }
