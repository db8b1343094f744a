// SPDX-License-Identifier: GPL-2.0-or-later
#include "uAbout.h"

#include <QIcon>
#include <QMouseEvent>

#include "DialogFonts.h"
#include "DialogPictures.h"
#include "Version.h"
#include "ui_uAbout.h"

const QColor TAbout::LinkResting(0, 0, 255);
const QColor TAbout::LinkHovered(255, 0, 0);
const QColor TAbout::LinkVisited(128, 0, 128);

namespace {

// Only the resting and the hovered colour change with the pointer: a visited
// link keeps its colour for the rest of the box's life.
void Turn(TLabel* link, const QColor& from, const QColor& to) {
    if (link->FontColor() == from) link->SetFontColor(to);
}

}  // namespace

TAbout::TAbout(QObject* Owner, const SettingsFields& Settings, DialogOpener& Opener)
    : TForm(Owner), settings_(Settings), opener_(Opener), ui(new Ui::About) {
    SetDialogBorder(true);
    ui->setupUi(this);
    Panel1 = ui->Panel1;
    ProgramIcon = ui->ProgramIcon;
    ProductName = ui->ProductName;
    Version = ui->Version;
    Version->SetCaption(QStringLiteral("Ver." CALIDOR_VERSION));
    Copyright = ui->Copyright;
    Image1 = ui->Image1;
    Label1 = ui->Label1;
    Label2 = ui->Label2;
    Label3 = ui->Label3;
    Label4 = ui->Label4;
    OKButton = ui->OKButton;
    SetUpLook();
    Wire();
}

TAbout::~TAbout() = default;

void TAbout::SetUpLook() {
    setFixedSize(404, 154);
    LoadDialogPictures();
    const QIcon programIcon(QStringLiteral(":/calidor/tray_chip.xpm"));
    setWindowIcon(programIcon);
    UseFont(this, kBaseFace, 12);

    // Raised inner and sunken outer bevel: an etched frame.
    Panel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Panel1->setAutoFillBackground(false);

    ProgramIcon->SetIcon(programIcon);
    Image1->setPixmap(QPixmap(QStringLiteral(":/calidor/dialogs/about_banner.xpm")));

    UseFont(ProductName, kCaptionFace, 17, fsBold);
    UseFont(Version, kCaptionFace, 17, fsBold);
    UseFont(Copyright, kCaptionFace, 13, fsBold);
    UseFont(Label1, kCaptionFace, 13, fsBold);
    UseFont(Label3, kCaptionFace, 13, fsBold);
    UseFont(Label2, kCaptionFace, 13, fsBold | fsUnderline);
    UseFont(Label4, kCaptionFace, 13, fsBold);
    UseFont(OKButton, kCaptionFace, 15, fsBold);
    for (TLabel* label : {ProductName, Version, Copyright, Label1, Label3}) label->SetFontColor(Qt::black);
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label3->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    for (TLabel* link : {Label2, Label4}) {
        link->SetFontColor(LinkResting);
        link->setCursor(Qt::PointingHandCursor);
        // A link is only as wide as its text: the pointer is over the link
        // exactly when it is over the words.
        link->adjustSize();
        link->setAccessibleName(link->Caption());
        link->setAccessibleDescription(QStringLiteral("link"));
    }

    // Every surface has its own say about the pointer: the links and captions
    // react themselves, and the names and pictures have no reaction, so a move
    // over them must not reach the panel (the link stays as it was).
    for (QWidget* surface : std::initializer_list<QWidget*>{ProductName, Version, Copyright, ProgramIcon, Image1,
                                                            Label1, Label2, Label3, Label4})
        surface->setAttribute(Qt::WA_NoMousePropagation);
    setMouseTracking(true);
    Panel1->setMouseTracking(true);

    OKButton->setDefault(true);
}

void TAbout::Wire() {
    connect(this, &TForm::OnShow, this, &TAbout::FormShow);
    connect(this, &TForm::OnClose, this, &TAbout::FormClose);
    connect(Panel1, &TPanel::OnMouseMove, this, &TAbout::Panel1MouseMove);
    connect(Label1, &TLabel::OnMouseMove, this, &TAbout::Label1MouseMove);
    connect(Label3, &TLabel::OnMouseMove, this, &TAbout::Label3MouseMove);
    connect(Label2, &TLabel::OnMouseMove, this, &TAbout::Label2MouseMove);
    connect(Label4, &TLabel::OnMouseMove, this, &TAbout::Label4MouseMove);
    connect(Label2, &TLabel::OnClick, this, &TAbout::Label2Click);
    connect(Label4, &TLabel::OnClick, this, &TAbout::Label4Click);
    connect(OKButton, &TButton::OnClick, this, &TAbout::OKButtonClick);
}

void TAbout::FormShow(QObject*) {
    ShowWindow(Application->Handle(), SW_HIDE);
    // The box must be able to cover the monitor window.
    if (settings_.AlwaysOnTop) opener_.SetNoTopMost();
}

void TAbout::FormClose(QObject*, TCloseAction&) {
    opener_.AboutClosed();
    if (settings_.AlwaysOnTop) opener_.SetTopMost();
}

void TAbout::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    Fire([&] { FormMouseMove(this, p.x(), p.y()); });
    TForm::mouseMoveEvent(event);
}

void TAbout::RestLinks() {
    Turn(Label2, LinkHovered, LinkResting);
    Turn(Label4, LinkHovered, LinkResting);
}

void TAbout::FormMouseMove(QObject*, int, int) { RestLinks(); }
void TAbout::Panel1MouseMove(QObject*, int, int) { RestLinks(); }
void TAbout::Label1MouseMove(QObject*, int, int) { RestLinks(); }
void TAbout::Label3MouseMove(QObject*, int, int) { RestLinks(); }

void TAbout::Label2MouseMove(QObject*, int, int) {
    Turn(Label2, LinkResting, LinkHovered);
    Turn(Label4, LinkHovered, LinkResting);
}

void TAbout::Label4MouseMove(QObject*, int, int) {
    Turn(Label2, LinkHovered, LinkResting);
    Turn(Label4, LinkResting, LinkHovered);
}

void TAbout::Label2Click(QObject*) {
    Label2->SetFontColor(LinkVisited);
    const QByteArray address = Label2->Caption().toLocal8Bit();
    ShellExecuteA(HWND{}, nullptr, address.constData(), nullptr, nullptr, SW_SHOWNORMAL);
}

void TAbout::Label4Click(QObject*) {
    const QByteArray address = ("mailto:" + Label4->Caption()).toLocal8Bit();
    Label4->SetFontColor(LinkVisited);
    ShellExecuteA(HWND{}, nullptr, address.constData(), nullptr, nullptr, SW_SHOWNORMAL);
}

void TAbout::OKButtonClick(QObject*) { SetModalResult(mrOk); }
