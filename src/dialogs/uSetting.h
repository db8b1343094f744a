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

#include <memory>

#include "DialogOpener.h"
#include "platform/vcl/Vcl.h"
#include "settings/SettingsFields.h"

class SensorBus;

namespace Ui {
class Setting;
}

class TSetting : public TForm {
    Q_OBJECT
public:
    // Settings, Opener and Sensor (the monitor's bus, which Seek asks) outlive
    // the dialog.
    TSetting(QObject* Owner, SettingsFields& Settings, DialogOpener& Opener, SensorBus& Sensor);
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

    // --- events ------------------------------------------------------------------
    void FormCreate(QObject* Sender);
    void FormShow(QObject* Sender);
    void FormClose(QObject* Sender, TCloseAction& Action);
    void BitBtn1Click(QObject* Sender);
    void BitBtn2Click(QObject* Sender);
    void Button1Click(QObject* Sender);
    void Button2Click(QObject* Sender);
    void Button3Click(QObject* Sender);
    void TrackBar1Change(QObject* Sender);
    void TrackBar2Change(QObject* Sender);
    void TrackBar3Change(QObject* Sender);
    void RadioButton1Click(QObject* Sender);
    void RadioButton2Click(QObject* Sender);
    void RadioButton3Click(QObject* Sender);
    void RadioButton4Click(QObject* Sender);
    void SpeedButton1Click(QObject* Sender);
    void SpeedButton2Click(QObject* Sender);
    void SpeedButton3Click(QObject* Sender);
    void SpeedButton4Click(QObject* Sender);
    void CheckBox1Click(QObject* Sender);
    void CheckBox2Click(QObject* Sender);
    void CheckBox3Click(QObject* Sender);
    void CheckBox4Click(QObject* Sender);
    void CheckBox5Click(QObject* Sender);
    void CheckBox6Click(QObject* Sender);
    void ComboBox1Change(QObject* Sender);
    void ComboBox2Change(QObject* Sender);
    void Edit1Change(QObject* Sender);
    void OpenDialog1CanClose(QObject* Sender, bool& CanClose);

private:
    void LoadControls();
    static QString TempText(int celsius);
    static QString IntervalText(int position);

    // Which alarm actions the platform offers: both system actions on Win9x,
    // only shut-down on NT, neither elsewhere. IsWin9x is asked first.
    enum class Family { Win9x, NT, Other };
    static Family PlatformFamily();
    void FillSystemActions();
    void CommitSystemActions();
    void ShowAdjustor(bool shown);
    void SetReadOut(TTrackBar* bar, TPanel* panel, const QString& text);
    void EnableOk();
    void SetUpLook();
    void Wire();

    SettingsFields& settings_;
    DialogOpener& opener_;
    SensorBus& sensor_;
    std::unique_ptr<Ui::Setting> ui;
};
