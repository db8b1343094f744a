// SPDX-License-Identifier: GPL-2.0-or-later
#include "uAbout.h"

#include <QIcon>

#include "DialogFonts.h"
#include "DialogPictures.h"
#include "Version.h"

namespace {

// Only the resting and the hovered colour change with the pointer: a visited
// link keeps its colour for the rest of the box's life.
void Turn(TLabel* link, TColor from, TColor to) {
    if (link->FontColor() == from) link->SetFontColor(to);
}

}  // namespace

TAbout::TAbout(TObject* Owner, const SettingsFields& Settings, DialogOpener& Opener)
    : TForm(Owner), settings_(Settings), opener_(Opener) {
    SetDialogBorder(true);
    CreateComponents();
    Version->SetCaption("Ver." CALIDOR_VERSION);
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
    for (TLabel* label : {ProductName, Version, Copyright, Label1, Label3}) label->SetFontColor(clBlack);
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label3->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    for (TLabel* link : {Label2, Label4}) {
        link->SetFontColor(LinkResting);
        link->SetCursor(crHandPoint);
        // A link is only as wide as its text: the pointer is over the link
        // exactly when it is over the words.
        link->adjustSize();
        link->SetAccessibleName(link->Caption());
        link->SetAccessibleDescription("link");
    }

    // Every surface has its own say about the pointer: the links and captions
    // react themselves, and the names and pictures have no reaction, so a move
    // over them must not reach the panel (the link stays as it was).
    for (QWidget* surface : std::initializer_list<QWidget*>{ProductName, Version, Copyright, ProgramIcon, Image1,
                                                            Label1, Label2, Label3, Label4})
        surface->setAttribute(Qt::WA_NoMousePropagation);

    OKButton->setDefault(true);
}

void TAbout::Wire() {
    OnShow = {this, &TAbout::FormShow};
    OnClose = {this, &TAbout::FormClose};
    OnMouseMove = {this, &TAbout::FormMouseMove};
    Panel1->OnMouseMove = {this, &TAbout::Panel1MouseMove};
    Label1->OnMouseMove = {this, &TAbout::Label1MouseMove};
    Label3->OnMouseMove = {this, &TAbout::Label3MouseMove};
    Label2->OnMouseMove = {this, &TAbout::Label2MouseMove};
    Label4->OnMouseMove = {this, &TAbout::Label4MouseMove};
    Label2->OnClick = {this, &TAbout::Label2Click};
    Label4->OnClick = {this, &TAbout::Label4Click};
    OKButton->OnClick = {this, &TAbout::OKButtonClick};
}

void TAbout::FormShow(TObject*) {
    ShowWindow(Application->Handle(), SW_HIDE);
    // The box must be able to cover the monitor window.
    if (settings_.AlwaysOnTop) opener_.SetNoTopMost();
}

void TAbout::FormClose(TObject*, TCloseAction&) {
    opener_.AboutClosed();
    if (settings_.AlwaysOnTop) opener_.SetTopMost();
}

void TAbout::RestLinks() {
    Turn(Label2, LinkHovered, LinkResting);
    Turn(Label4, LinkHovered, LinkResting);
}

void TAbout::FormMouseMove(TObject*, int, int) { RestLinks(); }
void TAbout::Panel1MouseMove(TObject*, int, int) { RestLinks(); }
void TAbout::Label1MouseMove(TObject*, int, int) { RestLinks(); }
void TAbout::Label3MouseMove(TObject*, int, int) { RestLinks(); }

void TAbout::Label2MouseMove(TObject*, int, int) {
    Turn(Label2, LinkResting, LinkHovered);
    Turn(Label4, LinkHovered, LinkResting);
}

void TAbout::Label4MouseMove(TObject*, int, int) {
    Turn(Label2, LinkHovered, LinkResting);
    Turn(Label4, LinkResting, LinkHovered);
}

void TAbout::Label2Click(TObject*) {
    Label2->SetFontColor(LinkVisited);
    const AnsiString address = Label2->Caption();
    ShellExecuteA(HWND{}, nullptr, address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void TAbout::Label4Click(TObject*) {
    const AnsiString address = "mailto:" + Label4->Caption();
    Label4->SetFontColor(LinkVisited);
    ShellExecuteA(HWND{}, nullptr, address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void TAbout::OKButtonClick(TObject*) { SetModalResult(mrOk); }
