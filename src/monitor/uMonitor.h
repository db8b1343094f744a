// SPDX-License-Identifier: GPL-2.0-or-later
// The monitor: the program's main window. It owns every setting, samples the
// sensor on its timer, runs the alarm actions, and lives in the tray.
//
// The members are defined by concern, one .cpp each:
//   uMonitor.cpp       construction, start-up and shutdown
//   Settings.cpp       the settings fields' persistence and derivations
//   Sampling.cpp       the sampling cycle and the temperature text
//   AlarmActions.cpp   the alarm actions
//   TrayAndWindow.cpp  the tray icon, the tray menu and the window's behaviour
//   StartupEntry.cpp   the log-on entry
//   OpenedDialogs.cpp  what the tray menu's dialogs ask of the monitor
#pragma once

#include <memory>

#include "dialogs/DialogOpener.h"
#include "platform/vcl/Vcl.h"
#include "settings/SettingsFields.h"

class SensorBus;

// The tray icon's callback message.
constexpr UINT WM_TRAYNOTIFY = WM_USER + 200;  // 1224

// The dialogs of the tray menu edit the settings fields through a reference
// to the SettingsFields part and ask for the rest through DialogOpener.
class TMonitor : public TForm, public SettingsFields, public DialogOpener {
public:
    // Sensor (not owned) is what every reading and the Setting dialog's
    // Seek ask: the bus the program's main made.
    TMonitor(TObject* Owner, SensorBus& Sensor);
    ~TMonitor() override;

    // A later start of the program asked for the window (on a desktop
    // without a tray the only way back to it): a hidden window opens as the
    // Open item opens it, an open one comes to the front.
    void ShowForSecondStart();

    // --- components ------------------------------------------------------------
    // The tray icon's four pictures: the window closed or open, each at
    // rest and in alarm. Never shown in the window itself.
    TImage* ClosedPicture;
    TImage* OpenPicture;
    TImage* ClosedAlarmPicture;
    TImage* OpenAlarmPicture;
    TBevel* Bevel1;
    TLabel* Label1;
    TPanel* Panel1;
    TToolBar* ToolBar1;
    TSpeedButton* SpeedButton1;
    TTimer* Timer1;
    TPopupMenu* PopupMenu1;
    TMenuItem* miOpen;
    TMenuItem* miClose;
    TMenuItem* N1;
    TMenuItem* miSetting;
    TMenuItem* miAbout;
    TMenuItem* N2;
    TMenuItem* miExit;

    // --- settings fields (persisted) ------------------------------------------
    // Those of SettingsFields, the base. The window position (Left, Top) and
    // Timer1's Interval are persisted too.

    // --- derived and run-time fields ------------------------------------------
    int TempAdjust = 0;
    DWORD SMBusBase = 0xFFFE;  // none located: no bus access before the first UpdateSMBusBase
    bool LaunchAtStartup = false;
    bool TempError = false;

    // --- start-up and shutdown ---------------------------------------------------
    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    void miExitClick(TObject* Sender);

    // --- settings ---------------------------------------------------------------
    void LoadSettings();
    void SaveSettings();
    void UpdateSMBusBase();
    void UpdateTempAdjust();

    // --- sampling ---------------------------------------------------------------
    void Timer1Timer(TObject* Sender);
    void UpdateTemp();
    AnsiString GetTempText();
    bool CheckTempLimit(float celsius);
    void UpdateTrayIcon();
    // A tick without a reading, and one with: a sensor silent for a minute
    // is said, shown by a blinking tray picture and searched for again.
    void SensorSilent();
    void SensorAnswered();

    // --- alarm actions -----------------------------------------------------------
    void DoErrorActions();
    bool EnableShutdownPrivilege();

    // --- tray icon and window ----------------------------------------------------
    void miOpenClick(TObject* Sender);
    void miCloseClick(TObject* Sender);
    void miSettingClick(TObject* Sender);
    void miAboutClick(TObject* Sender);
    void SpeedButton1Click(TObject* Sender);
    void AddTrayIcon();
    void DeleteTrayIcon();
    void PopupTrayMenu();
    void OpenMonitorWindow(bool alarm);
    void CloseMonitorWindow(bool alarm);
    void SetTrayIconOpen(bool alarm);
    void SetTrayIconClosed(bool alarm);
    void SetTopMost() override;
    void SetNoTopMost() override;
    void WMWindowPosChanging(TMessage& Message);
    void WMNCHitTest(TMessage& Message);
    void WMTrayNotify(TMessage& Message);

    // --- log-on entry -------------------------------------------------------------
    void CheckStartupEntry();
    void SetStartupEntry(bool enable);

    // --- what the tray menu's dialogs ask (DialogOpener) ----------------------------
    void SettingClosed() override;
    void AboutClosed() override;
    DWORD SamplingInterval() const override;
    void SetSamplingInterval(DWORD milliseconds) override;
    bool StartsAtLogOn() const override;
    void SetStartsAtLogOn(bool enable) override;
    void SettingsCommitted(bool cpuTypeChosen) override;

protected:
    void CreateParams(TCreateParams& Params) override;
    void Dispatch(TMessage& Message) override;

private:
    // The settings key's values as they stand, and the loaded ones applied:
    // the fields, the window's position and the sampling interval.
    StoredSettings Stored() const;
    void Apply(const StoredSettings& stored);

    // Made from the form's description (uMonitor.ui).
    void CreateComponents();
    // Sets up the tray pictures, the tray menu and the window's controls.
    void InitTrayAndWindow();

    SensorBus& sensor_;
    // Owns PopupMenu1 once it is taken out of the window's widget tree.
    std::unique_ptr<TPopupMenu> trayMenu_;

    // Sampling time without a reading since the last reading or search;
    // the silence is said and shown until the sensor answers again.
    unsigned long long silentMs_ = 0;
    bool silenceShown_ = false;
    bool blinkAlarm_ = false;  // the picture the last blink chose
};

extern TMonitor* Monitor;
