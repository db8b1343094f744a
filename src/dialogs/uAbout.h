// SPDX-License-Identifier: GPL-2.0-or-later
// The "About" box: name, version, the maker's notice and two live links.
#pragma once

#include <memory>

#include "DialogOpener.h"
#include "platform/vcl/Vcl.h"
#include "settings/SettingsFields.h"

namespace Ui {
class About;
}

class TAbout : public TForm {
    Q_OBJECT
public:
    // Settings (of which the box reads AlwaysOnTop) and Opener outlive the box.
    TAbout(QObject* Owner, const SettingsFields& Settings, DialogOpener& Opener);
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
    static const QColor LinkResting;
    static const QColor LinkHovered;
    static const QColor LinkVisited;

    // --- events ------------------------------------------------------------------
    void FormShow(QObject* Sender);
    void FormClose(QObject* Sender, TCloseAction& Action);
    void FormMouseMove(QObject* Sender, int X, int Y);
    void Panel1MouseMove(QObject* Sender, int X, int Y);
    void Label1MouseMove(QObject* Sender, int X, int Y);
    void Label3MouseMove(QObject* Sender, int X, int Y);
    void Label2MouseMove(QObject* Sender, int X, int Y);
    void Label4MouseMove(QObject* Sender, int X, int Y);
    void Label2Click(QObject* Sender);
    void Label4Click(QObject* Sender);
    void OKButtonClick(QObject* Sender);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;  // the form's margin: FormMouseMove

private:
    // The pointer left both links for a neutral surface.
    void RestLinks();
    void SetUpLook();
    void Wire();

    const SettingsFields& settings_;
    DialogOpener& opener_;
    std::unique_ptr<Ui::About> ui;
};
