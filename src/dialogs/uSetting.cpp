// SPDX-License-Identifier: GPL-2.0-or-later
#include "uSetting.h"

#include <QIcon>

#include "DialogFonts.h"
#include "DialogPictures.h"
#include "sensor/SMBus.h"
#include "sensor/SensorBus.h"
#include "settings/SettingsTable.h"

namespace {

// Each alarm action's settings fields: armed, and kept armed after it fired.
struct AlarmActionFields {
    bool SettingsFields::*Armed;
    bool SettingsFields::*Hold;
};
constexpr AlarmActionFields kAlarmActionFields[TSetting::AlarmActionCount] = {
    {&SettingsFields::ErrAct1Switch, &SettingsFields::HoldErrAct1},
    {&SettingsFields::ErrAct2Switch, &SettingsFields::HoldErrAct2},
    {&SettingsFields::ErrAct3Switch, &SettingsFields::HoldErrAct3},
    {&SettingsFields::ErrAct4Switch, &SettingsFields::HoldErrAct4},
};

constexpr const char* kAlarmActionPictures[TSetting::AlarmActionCount] = {
    ":/calidor/dialogs/action_monitor_window.xpm",
    ":/calidor/dialogs/action_warning_sound.xpm",
    ":/calidor/dialogs/action_shut_down.xpm",
    ":/calidor/dialogs/action_suspend.xpm",
};

// A list's selection as a settings field: item i from 1 on stands for i - 1.
// The empty first item and a list left without a selection (a stored value
// beyond the list) both mean "none", -1, which is what the list shows.
int FieldOfItem(int itemIndex) { return itemIndex >= 1 ? itemIndex - 1 : -1; }

// The list item of a field; computed wide so that a hostile stored value
// cannot overflow (it only lands outside the list: no selection).
long long ItemOfField(int field) { return static_cast<long long>(field) + 1; }

}  // namespace

TSetting::TSetting(TObject* Owner, SettingsFields& Settings, DialogOpener& Opener, SensorBus& Sensor)
    : TForm(Owner), settings_(Settings), opener_(Opener), sensor_(Sensor) {
    SetDialogBorder(true);
    CreateComponents();
    AlarmActions[aaMonitorWindow] = {Bevel1, SpeedButton1, CheckBox1};
    AlarmActions[aaWarningSound] = {Bevel2, SpeedButton2, CheckBox2};
    AlarmActions[aaShutDown] = {Bevel4, SpeedButton3, CheckBox3};
    AlarmActions[aaSuspend] = {Bevel5, SpeedButton4, CheckBox4};
    OpenDialog1 = new TOpenDialog(TabSheet4);
    SetUpLook();
    Wire();
    // The framework runs a form's OnCreate while constructing it, whether the
    // form is made by CreateForm or by new, so every opening fills afresh.
    Fire([this] { FormCreate(this); });
}

TSetting::~TSetting() = default;

// The design-time properties a .ui file cannot say: pixel fonts, ranges,
// pictures, the lists' items.
void TSetting::SetUpLook() {
    setFixedSize(404, 237);
    LoadDialogPictures();
    setWindowIcon(QIcon(QStringLiteral(":/calidor/tray_chip.xpm")));
    UseFont(this, kBaseFace, 12);
    UseFont(PageControl1->tabBar(), kCaptionFace, 13, fsBold | fsItalic);
    PageControl1->setElideMode(Qt::ElideNone);
    PageControl1->setUsesScrollButtons(true);

    for (QWidget* caption : std::initializer_list<QWidget*>{
             Label1,       Label3,       Label4,    Label5,    Label6,    RadioButton1, RadioButton2,
             RadioButton3, RadioButton4, CheckBox1, CheckBox2, CheckBox3, CheckBox4,    CheckBox5,
             CheckBox6,    Button1,      Button2,   Button3,   BitBtn1,   BitBtn2})
        UseFont(caption, kCaptionFace, 15, fsBold);
    for (QWidget* small : std::initializer_list<QWidget*>{GroupBox1, Label2, Panel3})
        UseFont(small, kCaptionFace, 13, fsBold);
    UseFont(Edit1, kFixedFace, 12);
    UseFont(ComboBox1, kCaptionFace, 15, fsBold | fsItalic);
    UseFont(ComboBox2, kCaptionFace, 15, fsBold | fsItalic);

    // The caption sits on the line, hiding it behind its text.
    Label2->setAutoFillBackground(true);
    Label2->adjustSize();
    Label2->raise();

    Panel1->SetFontColor(clBlack);

    TrackBar1->SetRange(-55, 125);
    TrackBar1->SetPosition(125);
    TrackBar1->SetSelection(70, 125);
    TrackBar2->SetRange(1, 50);
    TrackBar2->SetPosition(10);
    TrackBar2->SetSelection(10, 10);
    TrackBar3->SetRange(-55, 125);
    TrackBar3->SetPosition(0);
    TrackBar3->SetSelection(0, 1);
    TrackBar1->setTickInterval(10);
    TrackBar2->setTickInterval(1);
    TrackBar3->setTickInterval(10);
    for (TTrackBar* bar : {TrackBar1, TrackBar2, TrackBar3}) bar->SetCursor(crHandPoint);

    // Each button a group of its own: a click toggles it.
    for (int action = 0; action < AlarmActionCount; ++action) {
        TSpeedButton* button = AlarmActions[action].Armed;
        button->SetGroupIndex(action + 1);
        button->SetAllowAllUp(true);
        button->SetFlat(true);
        button->SetGlyph(QIcon(QString::fromLatin1(kAlarmActionPictures[action])));
        // The hint is the button's only text: a screen reader reads it.
        button->SetAccessibleName(button->Hint());
    }

    OpenDialog1->Filter = QStringLiteral("WAV Sound File|*.wav");

    ComboBox1->addItem(QString());
    for (int device = 0; device <= 31; ++device)
        ComboBox1->addItem(QStringLiteral("%1").arg(device, 2, 10, QLatin1Char(' ')));
    ComboBox2->addItem(QString());
    for (int address = 0x48; address <= 0x4F; ++address)
        ComboBox2->addItem(QString::number(address, 16).toUpper() + QLatin1Char('h'));

    BitBtn1->SetGlyph(QIcon(QStringLiteral(":/calidor/dialogs/glyph_ok.xpm")));
    BitBtn2->SetGlyph(QIcon(QStringLiteral(":/calidor/dialogs/glyph_cancel.xpm")));
    // Enter must not commit: neither button is the default one.
    BitBtn1->setDefault(false);
    BitBtn2->setDefault(false);
}

void TSetting::Wire() {
    OnShow = {this, &TSetting::FormShow};
    OnClose = {this, &TSetting::FormClose};
    BitBtn1->OnClick = {this, &TSetting::BitBtn1Click};
    BitBtn2->OnClick = {this, &TSetting::BitBtn2Click};
    Button1->OnClick = {this, &TSetting::Button1Click};
    Button2->OnClick = {this, &TSetting::Button2Click};
    Button3->OnClick = {this, &TSetting::Button3Click};
    TrackBar1->OnChange = {this, &TSetting::TrackBar1Change};
    TrackBar2->OnChange = {this, &TSetting::TrackBar2Change};
    TrackBar3->OnChange = {this, &TSetting::TrackBar3Change};
    RadioButton1->OnClick = {this, &TSetting::RadioButton1Click};
    RadioButton2->OnClick = {this, &TSetting::RadioButton2Click};
    RadioButton3->OnClick = {this, &TSetting::RadioButton3Click};
    RadioButton4->OnClick = {this, &TSetting::RadioButton4Click};
    SpeedButton1->OnClick = {this, &TSetting::SpeedButton1Click};
    SpeedButton2->OnClick = {this, &TSetting::SpeedButton2Click};
    SpeedButton3->OnClick = {this, &TSetting::SpeedButton3Click};
    SpeedButton4->OnClick = {this, &TSetting::SpeedButton4Click};
    CheckBox1->OnClick = {this, &TSetting::CheckBox1Click};
    CheckBox2->OnClick = {this, &TSetting::CheckBox2Click};
    CheckBox3->OnClick = {this, &TSetting::CheckBox3Click};
    CheckBox4->OnClick = {this, &TSetting::CheckBox4Click};
    CheckBox5->OnClick = {this, &TSetting::CheckBox5Click};
    CheckBox6->OnClick = {this, &TSetting::CheckBox6Click};
    ComboBox1->OnChange = {this, &TSetting::ComboBox1Change};
    ComboBox2->OnChange = {this, &TSetting::ComboBox2Change};
    Edit1->OnChange = {this, &TSetting::Edit1Change};
    OpenDialog1->OnCanClose = {this, &TSetting::OpenDialog1CanClose};
}

// --- opening and closing --------------------------------------------------------

void TSetting::FormCreate(TObject*) { LoadControls(); }

void TSetting::FormShow(TObject*) {
    ShowWindow(Application->Handle(), SW_HIDE);
    // The dialog must be able to cover the monitor window.
    if (settings_.AlwaysOnTop) opener_.SetNoTopMost();
}

void TSetting::FormClose(TObject*, TCloseAction&) {
    opener_.SettingClosed();
    // AlwaysOnTop as committed, if "Ok" closed the dialog.
    if (settings_.AlwaysOnTop) opener_.SetTopMost();
}

void TSetting::LoadControls() {
    PageControl1->SetActivePage(TabSheet4);

    TrackBar1->SetPosition(settings_.CTempLimit);
    TrackBar2->SetPosition(opener_.SamplingInterval() / 100);
    TrackBar3->SetPosition(settings_.CTempAdj);

    SetReadOut(TrackBar1, Panel1, TempText(TrackBar1->Position()));
    SetReadOut(TrackBar2, Panel2, IntervalText(TrackBar2->Position()));
    SetReadOut(TrackBar3, Panel3, TempText(TrackBar3->Position()));

    Button1->SetEnabled(settings_.ErrAct2Switch);
    Button2->SetEnabled(settings_.ErrAct2Switch);

    CheckBox5->SetChecked(opener_.StartsAtLogOn());
    CheckBox6->SetChecked(settings_.AlwaysOnTop);

    ComboBox1->SetItemIndex(ItemOfField(settings_.DeviceNumber));
    ComboBox2->SetItemIndex(ItemOfField(settings_.BusAddress));

    Edit1->SetText(QString::fromLocal8Bit(settings_.SoundFile1.c_str()));
    Edit1->SetEnabled(settings_.ErrAct2Switch);

    OfferAlarmAction(aaMonitorWindow, true);
    OfferAlarmAction(aaWarningSound, true);
    FillSystemActions();

    if (settings_.CPUType == CPU_SLOT1) {
        RadioButton1->SetChecked(true);
        ShowAdjustor(true);
    } else {
        ShowAdjustor(true);
        // Checking a vendor runs its reaction, which hides the adjustor again.
        switch (settings_.CPUType) {
            case CPU_AMD:
                RadioButton2->SetChecked(true);
                break;
            case CPU_CYRIX:
                RadioButton3->SetChecked(true);
                break;
            case CPU_INTEL:
                RadioButton4->SetChecked(true);
                break;
            default:
                break;  // never chosen: the design's "Slot1" stays
        }
    }

    // Filling ran click reactions that enabled OK; nothing has been edited yet.
    BitBtn1->SetEnabled(false);
}

TSetting::Family TSetting::PlatformFamily() {
    if (IsWin9x()) return Family::Win9x;
    if (IsWinNT()) return Family::NT;
    return Family::Other;
}

void TSetting::FillSystemActions() {
    const Family family = PlatformFamily();
    const bool shutDownOffered = family != Family::Other;
    const bool suspendOffered = family == Family::Win9x;

    // An action the platform does not offer must not stay armed: the monitor
    // sees the clear at once, whether or not the dialog is committed.
    if (!suspendOffered) {
        settings_.ErrAct4Switch = false;
        settings_.HoldErrAct4 = false;
    }
    if (!shutDownOffered) {
        settings_.ErrAct3Switch = false;
        settings_.HoldErrAct3 = false;
    }

    OfferAlarmAction(aaShutDown, shutDownOffered);
    OfferAlarmAction(aaSuspend, suspendOffered);
}

void TSetting::OfferAlarmAction(AlarmAction action, bool offered) {
    const AlarmActionControls& controls = AlarmActions[action];
    const auto offer = [offered](auto* control) {
        control->SetVisible(offered);
        control->SetEnabled(offered);
    };
    offer(controls.Frame);
    offer(controls.Armed);
    offer(controls.Hold);
    controls.Armed->SetDown(offered && settings_.*kAlarmActionFields[action].Armed);
    controls.Hold->SetChecked(offered && settings_.*kAlarmActionFields[action].Hold);
}

void TSetting::CommitAlarmAction(AlarmAction action, bool offered) {
    const AlarmActionControls& controls = AlarmActions[action];
    settings_.*kAlarmActionFields[action].Armed = offered && controls.Armed->Down();
    settings_.*kAlarmActionFields[action].Hold = offered && controls.Hold->Checked();
}

void TSetting::CommitSystemActions() {
    const Family family = PlatformFamily();
    const bool shutDownOffered = family != Family::Other;
    const bool suspendOffered = family == Family::Win9x;
    CommitAlarmAction(aaShutDown, shutDownOffered);
    CommitAlarmAction(aaSuspend, suspendOffered);
}

// --- the commit ------------------------------------------------------------------

void TSetting::BitBtn1Click(TObject*) {
    settings_.CTempLimit = TrackBar1->Position();
    // The sampling restarts only when the interval really changes.
    opener_.SetSamplingInterval(static_cast<DWORD>(TrackBar2->Position()) * 100);
    settings_.CTempAdj = TrackBar3->Position();
    settings_.SoundFile1 = Edit1->Text().toLocal8Bit().toStdString();
    CommitAlarmAction(aaMonitorWindow, true);
    CommitAlarmAction(aaWarningSound, true);
    settings_.DeviceNumber = FieldOfItem(ComboBox1->ItemIndex());
    settings_.BusAddress = FieldOfItem(ComboBox2->ItemIndex());
    CommitSystemActions();
    // A failure here ends the commit: the framework shows it and the dialog
    // stays open, with the fields above and the choice already written.
    opener_.SetStartsAtLogOn(CheckBox5->Checked());
    settings_.AlwaysOnTop = CheckBox6->Checked();
    // The processor type chosen; its adjustment follows from it as at start-up
    // (Slot1 takes CTempAdj, written above).
    bool typeChosen = true;
    if (RadioButton1->Checked())
        settings_.CPUType = CPU_SLOT1;
    else if (RadioButton2->Checked())
        settings_.CPUType = CPU_AMD;
    else if (RadioButton3->Checked())
        settings_.CPUType = CPU_CYRIX;
    else if (RadioButton4->Checked())
        settings_.CPUType = CPU_INTEL;
    else
        typeChosen = false;
    opener_.SettingsCommitted(typeChosen);
    Close();
}

void TSetting::BitBtn2Click(TObject*) { Close(); }

// --- the dialog's own actions -------------------------------------------------------

void TSetting::Button1Click(TObject*) {
    if (!Edit1->Text().isEmpty()) OpenDialog1->FileName = Edit1->Text();
    if (!OpenDialog1->Execute()) return;
    Edit1->SetText(OpenDialog1->FileName);
    EnableOk();
}

void TSetting::Button2Click(TObject*) {
    const QByteArray name = Edit1->Text().toLocal8Bit();
    sndPlaySoundA(name.constData(), SND_ASYNC);
}

void TSetting::Button3Click(TObject*) {
    // Every device number is asked, so the highest match wins.
    settings_.DeviceNumber = -1;
    for (int device = 0; device <= 31; ++device)
        if (sensor_.GetSMBusBase(device) != SMBUS_NO_HOST) settings_.DeviceNumber = device;
    ComboBox1->SetItemIndex(ItemOfField(settings_.DeviceNumber));
    EnableOk();
}

// --- change reactions ------------------------------------------------------------------

void TSetting::TrackBar1Change(TObject*) {
    SetReadOut(TrackBar1, Panel1, TempText(TrackBar1->Position()));
    EnableOk();
}

void TSetting::TrackBar2Change(TObject*) {
    SetReadOut(TrackBar2, Panel2, IntervalText(TrackBar2->Position()));
    EnableOk();
}

void TSetting::TrackBar3Change(TObject*) {
    SetReadOut(TrackBar3, Panel3, TempText(TrackBar3->Position()));
    EnableOk();
}

void TSetting::RadioButton1Click(TObject*) {
    ShowAdjustor(true);
    EnableOk();
}

void TSetting::RadioButton2Click(TObject*) {
    ShowAdjustor(false);
    EnableOk();
}

void TSetting::RadioButton3Click(TObject*) {
    ShowAdjustor(false);
    EnableOk();
}

void TSetting::RadioButton4Click(TObject*) {
    ShowAdjustor(false);
    EnableOk();
}

void TSetting::SpeedButton1Click(TObject*) { EnableOk(); }

void TSetting::SpeedButton2Click(TObject*) {
    const bool sound = SpeedButton2->Down();
    Edit1->SetEnabled(sound);
    Button1->SetEnabled(sound);
    Button2->SetEnabled(sound);
    EnableOk();
}

// Shutting down and suspending exclude each other once the user picks one.
void TSetting::SpeedButton3Click(TObject*) {
    if (SpeedButton3->Down()) SpeedButton4->SetDown(false);
    EnableOk();
}

void TSetting::SpeedButton4Click(TObject*) {
    if (SpeedButton4->Down()) SpeedButton3->SetDown(false);
    EnableOk();
}

void TSetting::CheckBox1Click(TObject*) { EnableOk(); }
void TSetting::CheckBox2Click(TObject*) { EnableOk(); }
void TSetting::CheckBox3Click(TObject*) { EnableOk(); }
void TSetting::CheckBox4Click(TObject*) { EnableOk(); }
void TSetting::CheckBox5Click(TObject*) { EnableOk(); }
void TSetting::CheckBox6Click(TObject*) { EnableOk(); }
void TSetting::ComboBox1Change(TObject*) { EnableOk(); }
void TSetting::ComboBox2Change(TObject*) { EnableOk(); }

void TSetting::Edit1Change(TObject*) {
    // The program's own SetText (fill, Reference) leaves Modified clear.
    if (!Edit1->Modified()) return;
    OpenDialog1->FileName = Edit1->Text();
    EnableOk();
}

void TSetting::OpenDialog1CanClose(TObject*, bool&) { EnableOk(); }

// --- helpers -----------------------------------------------------------------------------

AnsiString TSetting::TempText(int celsius) {
    // Wide, so no value can overflow; C++ division truncates toward zero.
    const long long c = celsius;
    return IntToStr(c) + "C / " + IntToStr(c * 9 / 5 + 32) + "F";
}

AnsiString TSetting::IntervalText(int position) { return IntToStr(static_cast<long long>(position) * 100) + "MS"; }

void TSetting::SetReadOut(TTrackBar* bar, TPanel* panel, const AnsiString& text) {
    panel->SetCaption(text);
    // The bar itself has no text: assistive technology reads the read-out.
    bar->SetAccessibleName(text);
}

void TSetting::ShowAdjustor(bool shown) {
    TrackBar3->SetVisible(shown);
    TrackBar3->SetEnabled(shown);
    Panel3->SetVisible(shown);
    Panel3->SetEnabled(shown);
}

void TSetting::EnableOk() { BitBtn1->SetEnabled(true); }
