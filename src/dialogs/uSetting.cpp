// SPDX-License-Identifier: GPL-2.0-or-later
#include "uSetting.h"

#include <QIcon>

#include "DialogFonts.h"
#include "DialogPictures.h"
#include "sensor/SMBus.h"
#include "sensor/SensorBus.h"
#include "settings/SettingsTable.h"
#include "ui_uSetting.h"

namespace {

// A list's selection as a settings field: item i from 1 on stands for i - 1.
// The empty first item and a list left without a selection (a stored value
// beyond the list) both mean "none", -1, which is what the list shows.
int FieldOfItem(int itemIndex) { return itemIndex >= 1 ? itemIndex - 1 : -1; }

// The list item of a field; computed wide so that a hostile stored value
// cannot overflow (it only lands outside the list: no selection).
long long ItemOfField(int field) { return static_cast<long long>(field) + 1; }

}  // namespace

TSetting::TSetting(QObject* Owner, SettingsFields& Settings, DialogOpener& Opener, SensorBus& Sensor)
    : TForm(Owner), settings_(Settings), opener_(Opener), sensor_(Sensor), ui(new Ui::Setting) {
    SetDialogBorder(true);
    ui->setupUi(this);
    PageControl1 = ui->PageControl1;
    TabSheet1 = ui->TabSheet1;
    Label1 = ui->Label1;
    TrackBar1 = ui->TrackBar1;
    Panel1 = ui->Panel1;
    TabSheet2 = ui->TabSheet2;
    GroupBox1 = ui->GroupBox1;
    RadioButton1 = ui->RadioButton1;
    TrackBar3 = ui->TrackBar3;
    Panel3 = ui->Panel3;
    Bevel3 = ui->Bevel3;
    Label2 = ui->Label2;
    RadioButton2 = ui->RadioButton2;
    RadioButton3 = ui->RadioButton3;
    RadioButton4 = ui->RadioButton4;
    TabSheet3 = ui->TabSheet3;
    Label3 = ui->Label3;
    TrackBar2 = ui->TrackBar2;
    Panel2 = ui->Panel2;
    TabSheet4 = ui->TabSheet4;
    Bevel1 = ui->Bevel1;
    SpeedButton1 = ui->SpeedButton1;
    CheckBox1 = ui->CheckBox1;
    Bevel2 = ui->Bevel2;
    SpeedButton2 = ui->SpeedButton2;
    CheckBox2 = ui->CheckBox2;
    Bevel4 = ui->Bevel4;
    SpeedButton3 = ui->SpeedButton3;
    CheckBox3 = ui->CheckBox3;
    Bevel5 = ui->Bevel5;
    SpeedButton4 = ui->SpeedButton4;
    CheckBox4 = ui->CheckBox4;
    Label4 = ui->Label4;
    Edit1 = ui->Edit1;
    Button1 = ui->Button1;
    Button2 = ui->Button2;
    OpenDialog1 = new TOpenDialog(TabSheet4);
    TabSheet5 = ui->TabSheet5;
    Label5 = ui->Label5;
    ComboBox1 = ui->ComboBox1;
    Button3 = ui->Button3;
    Label6 = ui->Label6;
    ComboBox2 = ui->ComboBox2;
    CheckBox5 = ui->CheckBox5;
    CheckBox6 = ui->CheckBox6;
    BitBtn1 = ui->BitBtn1;
    BitBtn2 = ui->BitBtn2;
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
    Bevel3->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    Label2->setAutoFillBackground(true);
    Label2->adjustSize();
    Label2->raise();

    QPalette black = Panel1->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    Panel1->setPalette(black);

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
    for (TTrackBar* bar : {TrackBar1, TrackBar2, TrackBar3}) bar->setCursor(Qt::PointingHandCursor);

    const struct {
        TSpeedButton* button;
        const char* picture;
        int group;
    } actions[] = {
        {SpeedButton1, ":/calidor/dialogs/action_monitor_window.xpm", 1},
        {SpeedButton2, ":/calidor/dialogs/action_warning_sound.xpm", 2},
        {SpeedButton3, ":/calidor/dialogs/action_shut_down.xpm", 3},
        {SpeedButton4, ":/calidor/dialogs/action_suspend.xpm", 4},
    };
    for (const auto& action : actions) {
        action.button->SetGroupIndex(action.group);
        action.button->SetAllowAllUp(true);
        action.button->SetFlat(true);
        action.button->SetGlyph(QIcon(QString::fromLatin1(action.picture)));
        action.button->setIconSize(QSize(28, 28));
        // The hint is the button's only text: a screen reader reads it.
        action.button->setAccessibleName(action.button->toolTip());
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
    connect(this, &TForm::OnShow, this, &TSetting::FormShow);
    connect(this, &TForm::OnClose, this, &TSetting::FormClose);
    connect(BitBtn1, &TButton::OnClick, this, &TSetting::BitBtn1Click);
    connect(BitBtn2, &TButton::OnClick, this, &TSetting::BitBtn2Click);
    connect(Button1, &TButton::OnClick, this, &TSetting::Button1Click);
    connect(Button2, &TButton::OnClick, this, &TSetting::Button2Click);
    connect(Button3, &TButton::OnClick, this, &TSetting::Button3Click);
    connect(TrackBar1, &TTrackBar::OnChange, this, &TSetting::TrackBar1Change);
    connect(TrackBar2, &TTrackBar::OnChange, this, &TSetting::TrackBar2Change);
    connect(TrackBar3, &TTrackBar::OnChange, this, &TSetting::TrackBar3Change);
    connect(RadioButton1, &TRadioButton::OnClick, this, &TSetting::RadioButton1Click);
    connect(RadioButton2, &TRadioButton::OnClick, this, &TSetting::RadioButton2Click);
    connect(RadioButton3, &TRadioButton::OnClick, this, &TSetting::RadioButton3Click);
    connect(RadioButton4, &TRadioButton::OnClick, this, &TSetting::RadioButton4Click);
    connect(SpeedButton1, &TSpeedButton::OnClick, this, &TSetting::SpeedButton1Click);
    connect(SpeedButton2, &TSpeedButton::OnClick, this, &TSetting::SpeedButton2Click);
    connect(SpeedButton3, &TSpeedButton::OnClick, this, &TSetting::SpeedButton3Click);
    connect(SpeedButton4, &TSpeedButton::OnClick, this, &TSetting::SpeedButton4Click);
    connect(CheckBox1, &TCheckBox::OnClick, this, &TSetting::CheckBox1Click);
    connect(CheckBox2, &TCheckBox::OnClick, this, &TSetting::CheckBox2Click);
    connect(CheckBox3, &TCheckBox::OnClick, this, &TSetting::CheckBox3Click);
    connect(CheckBox4, &TCheckBox::OnClick, this, &TSetting::CheckBox4Click);
    connect(CheckBox5, &TCheckBox::OnClick, this, &TSetting::CheckBox5Click);
    connect(CheckBox6, &TCheckBox::OnClick, this, &TSetting::CheckBox6Click);
    connect(ComboBox1, &TComboBox::OnChange, this, &TSetting::ComboBox1Change);
    connect(ComboBox2, &TComboBox::OnChange, this, &TSetting::ComboBox2Change);
    connect(Edit1, &TEdit::OnChange, this, &TSetting::Edit1Change);
    connect(OpenDialog1, &TOpenDialog::OnCanClose, this, &TSetting::OpenDialog1CanClose);
}

// --- opening and closing --------------------------------------------------------

void TSetting::FormCreate(QObject*) { LoadControls(); }

void TSetting::FormShow(QObject*) {
    ShowWindow(Application->Handle(), SW_HIDE);
    // The dialog must be able to cover the monitor window.
    if (settings_.AlwaysOnTop) opener_.SetNoTopMost();
}

void TSetting::FormClose(QObject*, TCloseAction&) {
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

    Button1->setEnabled(settings_.ErrAct2Switch);
    Button2->setEnabled(settings_.ErrAct2Switch);

    CheckBox1->SetChecked(settings_.HoldErrAct1);
    CheckBox2->SetChecked(settings_.HoldErrAct2);
    CheckBox5->SetChecked(opener_.StartsAtLogOn());
    CheckBox6->SetChecked(settings_.AlwaysOnTop);

    ComboBox1->SetItemIndex(ItemOfField(settings_.DeviceNumber));
    ComboBox2->SetItemIndex(ItemOfField(settings_.BusAddress));

    Edit1->SetText(QString::fromLocal8Bit(settings_.SoundFile1.c_str()));
    Edit1->setEnabled(settings_.ErrAct2Switch);

    SpeedButton1->SetDown(settings_.ErrAct1Switch);
    SpeedButton2->SetDown(settings_.ErrAct2Switch);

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
    BitBtn1->setEnabled(false);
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

    for (QWidget* widget : std::initializer_list<QWidget*>{SpeedButton3, Bevel4, CheckBox3}) {
        widget->setVisible(shutDownOffered);
        widget->setEnabled(shutDownOffered);
    }
    for (QWidget* widget : std::initializer_list<QWidget*>{SpeedButton4, Bevel5, CheckBox4}) {
        widget->setVisible(suspendOffered);
        widget->setEnabled(suspendOffered);
    }
    SpeedButton3->SetDown(shutDownOffered && settings_.ErrAct3Switch);
    CheckBox3->SetChecked(shutDownOffered && settings_.HoldErrAct3);
    SpeedButton4->SetDown(suspendOffered && settings_.ErrAct4Switch);
    CheckBox4->SetChecked(suspendOffered && settings_.HoldErrAct4);
}

void TSetting::CommitSystemActions() {
    const Family family = PlatformFamily();
    const bool shutDownOffered = family != Family::Other;
    const bool suspendOffered = family == Family::Win9x;
    settings_.ErrAct3Switch = shutDownOffered && SpeedButton3->Down();
    settings_.HoldErrAct3 = shutDownOffered && CheckBox3->Checked();
    settings_.ErrAct4Switch = suspendOffered && SpeedButton4->Down();
    settings_.HoldErrAct4 = suspendOffered && CheckBox4->Checked();
}

// --- the commit ------------------------------------------------------------------

void TSetting::BitBtn1Click(QObject*) {
    settings_.CTempLimit = TrackBar1->Position();
    // The sampling restarts only when the interval really changes.
    opener_.SetSamplingInterval(static_cast<DWORD>(TrackBar2->Position()) * 100);
    settings_.CTempAdj = TrackBar3->Position();
    settings_.SoundFile1 = Edit1->Text().toLocal8Bit().toStdString();
    settings_.ErrAct1Switch = SpeedButton1->Down();
    settings_.ErrAct2Switch = SpeedButton2->Down();
    settings_.DeviceNumber = FieldOfItem(ComboBox1->ItemIndex());
    settings_.BusAddress = FieldOfItem(ComboBox2->ItemIndex());
    CommitSystemActions();
    settings_.HoldErrAct1 = CheckBox1->Checked();
    settings_.HoldErrAct2 = CheckBox2->Checked();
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

void TSetting::BitBtn2Click(QObject*) { Close(); }

// --- the dialog's own actions -------------------------------------------------------

void TSetting::Button1Click(QObject*) {
    if (!Edit1->Text().isEmpty()) OpenDialog1->FileName = Edit1->Text();
    if (!OpenDialog1->Execute()) return;
    Edit1->SetText(OpenDialog1->FileName);
    EnableOk();
}

void TSetting::Button2Click(QObject*) {
    const QByteArray name = Edit1->Text().toLocal8Bit();
    sndPlaySoundA(name.constData(), SND_ASYNC);
}

void TSetting::Button3Click(QObject*) {
    // Every device number is asked, so the highest match wins.
    settings_.DeviceNumber = -1;
    for (int device = 0; device <= 31; ++device)
        if (sensor_.GetSMBusBase(device) != SMBUS_NO_HOST) settings_.DeviceNumber = device;
    ComboBox1->SetItemIndex(ItemOfField(settings_.DeviceNumber));
    EnableOk();
}

// --- change reactions ------------------------------------------------------------------

void TSetting::TrackBar1Change(QObject*) {
    SetReadOut(TrackBar1, Panel1, TempText(TrackBar1->Position()));
    EnableOk();
}

void TSetting::TrackBar2Change(QObject*) {
    SetReadOut(TrackBar2, Panel2, IntervalText(TrackBar2->Position()));
    EnableOk();
}

void TSetting::TrackBar3Change(QObject*) {
    SetReadOut(TrackBar3, Panel3, TempText(TrackBar3->Position()));
    EnableOk();
}

void TSetting::RadioButton1Click(QObject*) {
    ShowAdjustor(true);
    EnableOk();
}

void TSetting::RadioButton2Click(QObject*) {
    ShowAdjustor(false);
    EnableOk();
}

void TSetting::RadioButton3Click(QObject*) {
    ShowAdjustor(false);
    EnableOk();
}

void TSetting::RadioButton4Click(QObject*) {
    ShowAdjustor(false);
    EnableOk();
}

void TSetting::SpeedButton1Click(QObject*) { EnableOk(); }

void TSetting::SpeedButton2Click(QObject*) {
    const bool sound = SpeedButton2->Down();
    Edit1->setEnabled(sound);
    Button1->setEnabled(sound);
    Button2->setEnabled(sound);
    EnableOk();
}

// Shutting down and suspending exclude each other once the user picks one.
void TSetting::SpeedButton3Click(QObject*) {
    if (SpeedButton3->Down()) SpeedButton4->SetDown(false);
    EnableOk();
}

void TSetting::SpeedButton4Click(QObject*) {
    if (SpeedButton4->Down()) SpeedButton3->SetDown(false);
    EnableOk();
}

void TSetting::CheckBox1Click(QObject*) { EnableOk(); }
void TSetting::CheckBox2Click(QObject*) { EnableOk(); }
void TSetting::CheckBox3Click(QObject*) { EnableOk(); }
void TSetting::CheckBox4Click(QObject*) { EnableOk(); }
void TSetting::CheckBox5Click(QObject*) { EnableOk(); }
void TSetting::CheckBox6Click(QObject*) { EnableOk(); }
void TSetting::ComboBox1Change(QObject*) { EnableOk(); }
void TSetting::ComboBox2Change(QObject*) { EnableOk(); }

void TSetting::Edit1Change(QObject*) {
    // The program's own SetText (fill, Reference) leaves Modified clear.
    if (!Edit1->Modified()) return;
    OpenDialog1->FileName = Edit1->Text();
    EnableOk();
}

void TSetting::OpenDialog1CanClose(QObject*, bool&) { EnableOk(); }

// --- helpers -----------------------------------------------------------------------------

QString TSetting::TempText(int celsius) {
    // Wide, so no value can overflow; C++ division truncates toward zero.
    const long long c = celsius;
    return QStringLiteral("%1C / %2F").arg(c).arg(c * 9 / 5 + 32);
}

QString TSetting::IntervalText(int position) {
    return QStringLiteral("%1MS").arg(static_cast<long long>(position) * 100);
}

void TSetting::SetReadOut(TTrackBar* bar, TPanel* panel, const QString& text) {
    panel->SetCaption(text);
    // The bar itself has no text: assistive technology reads the read-out.
    bar->setAccessibleName(text);
}

void TSetting::ShowAdjustor(bool shown) {
    for (QWidget* widget : std::initializer_list<QWidget*>{TrackBar3, Panel3}) {
        widget->setVisible(shown);
        widget->setEnabled(shown);
    }
}

void TSetting::EnableOk() { BitBtn1->setEnabled(true); }
