// SPDX-License-Identifier: GPL-2.0-or-later
// The "Setting" dialog: edits the monitor's settings fields directly.
//
// It keeps no copy of the settings: FormCreate fills the controls from the
// settings fields it is given (the monitor's own) and from what its opener
// answers, and "Ok" writes them straight back, applies the sampling interval,
// writes or removes the log-on entry and has the opener locate the SMBus
// host again. Before "Ok" only two things reach the fields: the clears of
// alarm actions the platform does not offer (at fill) and Seek's device
// number.
#pragma once

#include "DialogOpener.h"
#include "platform/vcl/Vcl.h"
#include "settings/SettingsFields.h"

class SensorBus;

class TSetting : public TForm {
public:
    // Settings, Opener and Sensor (the monitor's bus, which Seek asks) outlive
    // the dialog.
    TSetting(TObject* Owner, SettingsFields& Settings, DialogOpener& Opener, SensorBus& Sensor);
    ~TSetting() override;

    // --- components ------------------------------------------------------------
    TPageControl* PageControl1;
    TTabSheet* TabSheet1;  // "Temperature Limit"
    TLabel* Label1;
    TTrackBar* TrackBar1;
    TPanel* Panel1;
    TTabSheet* TabSheet2;  // "Temperature Adjustor"
    TGroupBox* GroupBox1;
    TRadioButton* RadioButton1;
    TTrackBar* TrackBar3;
    TPanel* Panel3;
    TBevel* Bevel3;
    TLabel* Label2;
    TRadioButton* RadioButton2;
    TRadioButton* RadioButton3;
    TRadioButton* RadioButton4;
    TTabSheet* TabSheet3;  // "Interval Time"
    TLabel* Label3;
    TTrackBar* TrackBar2;
    TPanel* Panel2;
    TTabSheet* TabSheet4;  // "Error Action"
    TBevel* Bevel1;
    TSpeedButton* SpeedButton1;
    TCheckBox* CheckBox1;
    TBevel* Bevel2;
    TSpeedButton* SpeedButton2;
    TCheckBox* CheckBox2;
    TBevel* Bevel4;
    TSpeedButton* SpeedButton3;
    TCheckBox* CheckBox3;
    TBevel* Bevel5;
    TSpeedButton* SpeedButton4;
    TCheckBox* CheckBox4;
    TLabel* Label4;
    TEdit* Edit1;
    TButton* Button1;
    TButton* Button2;
    TOpenDialog* OpenDialog1;
    TTabSheet* TabSheet5;  // "General Item"
    TLabel* Label5;
    TComboBox* ComboBox1;
    TButton* Button3;
    TLabel* Label6;
    TComboBox* ComboBox2;
    TCheckBox* CheckBox5;
    TCheckBox* CheckBox6;
    TBitBtn* BitBtn1;  // "Ok"
    TBitBtn* BitBtn2;  // "Cancel"

    // The four alarm actions in the settings' order (ErrAct1..ErrAct4): each
    // has its button (down: armed), its Hold box and the bevel framing the
    // button.
    enum AlarmAction { aaMonitorWindow, aaWarningSound, aaShutDown, aaSuspend, AlarmActionCount };
    struct AlarmActionControls {
        TBevel* Frame;
        TSpeedButton* Armed;
        TCheckBox* Hold;
    };
    AlarmActionControls AlarmActions[AlarmActionCount];

    // --- events ------------------------------------------------------------------
    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void BitBtn1Click(TObject* Sender);
    void BitBtn2Click(TObject* Sender);
    void Button1Click(TObject* Sender);
    void Button2Click(TObject* Sender);
    void Button3Click(TObject* Sender);
    void TrackBar1Change(TObject* Sender);
    void TrackBar2Change(TObject* Sender);
    void TrackBar3Change(TObject* Sender);
    void RadioButton1Click(TObject* Sender);
    void RadioButton2Click(TObject* Sender);
    void RadioButton3Click(TObject* Sender);
    void RadioButton4Click(TObject* Sender);
    void SpeedButton1Click(TObject* Sender);
    void SpeedButton2Click(TObject* Sender);
    void SpeedButton3Click(TObject* Sender);
    void SpeedButton4Click(TObject* Sender);
    void CheckBox1Click(TObject* Sender);
    void CheckBox2Click(TObject* Sender);
    void CheckBox3Click(TObject* Sender);
    void CheckBox4Click(TObject* Sender);
    void CheckBox5Click(TObject* Sender);
    void CheckBox6Click(TObject* Sender);
    void ComboBox1Change(TObject* Sender);
    void ComboBox2Change(TObject* Sender);
    void Edit1Change(TObject* Sender);
    void OpenDialog1CanClose(TObject* Sender, bool& CanClose);

private:
    void LoadControls();
    static AnsiString TempText(int celsius);
    static AnsiString IntervalText(int position);

    // Which alarm actions the platform offers: both system actions on Win9x,
    // only shut-down on NT, neither elsewhere. IsWin9x is asked first.
    enum class Family { Win9x, NT, Other };
    static Family PlatformFamily();
    void FillSystemActions();
    void CommitSystemActions();
    // An alarm action the platform offers is shown, usable and filled from
    // its fields; one it does not is hidden, disabled and off.
    void OfferAlarmAction(AlarmAction action, bool offered);
    // Writes the action's fields from its controls; one not offered is off.
    void CommitAlarmAction(AlarmAction action, bool offered);
    void ShowAdjustor(bool shown);
    void SetReadOut(TTrackBar* bar, TPanel* panel, const AnsiString& text);
    void EnableOk();
    // Made from the form's description (uSetting.ui).
    void CreateComponents();
    void SetUpLook();
    void Wire();

    SettingsFields& settings_;
    DialogOpener& opener_;
    SensorBus& sensor_;
};
