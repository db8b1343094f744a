// SPDX-License-Identifier: GPL-2.0-or-later
// Construction, start-up and shutdown of the monitor window.
#include "uMonitor.h"

TMonitor* Monitor = nullptr;

TMonitor::TMonitor(TObject* Owner, SensorBus& Sensor) : TForm(Owner), sensor_(Sensor) {
    CreateComponents();
    // The sampling clock runs from construction on, at the framework's default
    // period until the settings give it theirs.
    Timer1 = new TTimer(this);
    Timer1->SetInterval(1000);
    Timer1->SetEnabled(true);
    PopupMenu1 = new TPopupMenu(this);
    miOpen = new TMenuItem(PopupMenu1);
    miClose = new TMenuItem(PopupMenu1);
    N1 = new TMenuItem(PopupMenu1);
    miSetting = new TMenuItem(PopupMenu1);
    miAbout = new TMenuItem(PopupMenu1);
    N2 = new TMenuItem(PopupMenu1);
    miExit = new TMenuItem(PopupMenu1);

    Timer1->OnTimer = {this, &TMonitor::Timer1Timer};
    OnCreate = {this, &TMonitor::FormCreate};
    OnShow = {this, &TMonitor::FormShow};
    OnCloseQuery = {this, &TMonitor::FormCloseQuery};

    SoundFile1 = AnsiString();
    InitTrayAndWindow();
}

TMonitor::~TMonitor() = default;

void TMonitor::FormCreate(TObject*) {
    // A failing step skips the later ones, but the tray icon still goes up:
    // without it the program could be neither reached nor ended, while it
    // holds the single-instance marker.
    bool trayAttempted = false;
    try {
        LoadSettings();
        CheckStartupEntry();
        UpdateSMBusBase();
        UpdateTempAdjust();
        trayAttempted = true;
        AddTrayIcon();
    } catch (...) {
        if (!trayAttempted) {
            try {
                AddTrayIcon();
            } catch (...) {
                // The first failure is the one worth the user's box.
            }
        }
        throw;
    }
    if (MonitorWindowMode) OpenMonitorWindow(false);
}

void TMonitor::FormShow(TObject*) {
    // No task-bar button: the application's own window is kept hidden.
    ShowWindow(Application->Handle(), SW_HIDE);
    // Setting and then clearing topmost brings the window to the front
    // without keeping it above everything.
    SetTopMost();
    if (!AlwaysOnTop) SetNoTopMost();
}

void TMonitor::FormCloseQuery(TObject*, bool&) {
    DeleteTrayIcon();
    try {
        SaveSettings();
    } catch (...) {
        // The window refuses to close and the program runs on: give it its
        // icon back, in the picture of the present state, so it can still be
        // reached and ended.
        AddTrayIcon();
        UpdateTrayIcon();
        throw;
    }
}

void TMonitor::miExitClick(TObject*) { Close(); }
