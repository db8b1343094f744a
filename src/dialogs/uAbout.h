// SPDX-License-Identifier: GPL-2.0-or-later
// The "About" box: name, version, the maker's notice and two live links.
#pragma once

#include "DialogOpener.h"
#include "platform/vcl/Vcl.h"
#include "settings/SettingsFields.h"

class TAbout : public TForm {
public:
    // Settings (of which the box reads AlwaysOnTop) and Opener outlive the box.
    TAbout(TObject* Owner, const SettingsFields& Settings, DialogOpener& Opener);
    ~TAbout() override;

    // --- components ------------------------------------------------------------
    TPanel* Panel1;
    TImage* ProgramIcon;
    TLabel* ProductName;
    TLabel* Version;
    TLabel* Copyright;
    TImage* Image1;
    TLabel* Label1;  // "Web : "
    TLabel* Label2;  // the web page link
    TLabel* Label3;  // "E-Mail : "
    TLabel* Label4;  // the e-mail link
    TButton* OKButton;

    // The links' colours: resting, under the pointer, clicked.
    static constexpr TColor LinkResting = clBlue;
    static constexpr TColor LinkHovered = clRed;
    static constexpr TColor LinkVisited = clPurple;

    // --- events ------------------------------------------------------------------
    void FormShow(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void FormMouseMove(TObject* Sender, int X, int Y);
    void Panel1MouseMove(TObject* Sender, int X, int Y);
    void Label1MouseMove(TObject* Sender, int X, int Y);
    void Label3MouseMove(TObject* Sender, int X, int Y);
    void Label2MouseMove(TObject* Sender, int X, int Y);
    void Label4MouseMove(TObject* Sender, int X, int Y);
    void Label2Click(TObject* Sender);
    void Label4Click(TObject* Sender);
    void OKButtonClick(TObject* Sender);

private:
    // The pointer left both links for a neutral surface.
    void RestLinks();
    // Made from the form's description (uAbout.ui).
    void CreateComponents();
    void SetUpLook();
    void Wire();

    const SettingsFields& settings_;
    DialogOpener& opener_;
};
