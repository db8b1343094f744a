// SPDX-License-Identifier: GPL-2.0-or-later
// The About box: its hover rule over real mouse moves, the links, Enter and
// the monitor's topmost band.
#include <QCoreApplication>
#include <QTest>

#include "DialogFixture.h"

namespace {

// Builds and shows the About box before each test, pumping events so it is laid out and receives
// mouse moves before any check runs.
class AboutBox : public DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        about = CreateAbout();
        about->Show();
        QCoreApplication::processEvents();
    }

    // Moves the pointer to the middle of a widget, or to a point of the form.
    void MoveOnto(QWidget* widget) { MoveTo(widget->mapTo(about, widget->rect().center())); }
    // formPoint is in the form's coordinates; processing events lets the hover handlers recolour
    // the links before the palette is read.
    void MoveTo(const QPoint& formPoint) {
        QTest::mouseMove(about, formPoint);
        QCoreApplication::processEvents();
    }

    // The colour the link is drawn in.
    QColor Web() const { return about->Label2->palette().color(QPalette::WindowText); }
    // Colours are read from the labels' WindowText palette entries, so the checks see the state
    // the hover logic set, not painted pixels.
    QColor Mail() const { return about->Label4->palette().color(QPalette::WindowText); }

    TAbout* about = nullptr;
};

// The link states the tests compare: blue at rest, red under the pointer, purple once clicked.
const QColor kBlue(0, 0, 255);
const QColor kRed(255, 0, 0);
const QColor kPurple(128, 0, 128);

TEST_F(AboutBox, ShowsNameVersionAndBothLinksAtRest) {
    EXPECT_EQ(about->windowTitle(), "About");
    EXPECT_EQ(about->ClientWidth(), 404);
    EXPECT_EQ(about->ClientHeight(), 154);
    EXPECT_EQ(about->ProductName->Caption(), "Calidor");
    EXPECT_EQ(about->Version->Caption(), "Ver.1.22");
    EXPECT_EQ(about->Label1->Caption(), "Web : ");
    EXPECT_EQ(about->Label3->Caption(), "E-Mail : ");
    EXPECT_EQ(Web(), kBlue);
    EXPECT_EQ(Mail(), kBlue);
    EXPECT_TRUE(about->Label2->font().underline());
    // Only the web link is underlined at rest; the mail link is not.
    EXPECT_FALSE(about->Label4->font().underline());
    EXPECT_EQ(about->Label2->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(about->Label4->cursor().shape(), Qt::PointingHandCursor);
    // The web link's screen-reader name is its visible text.
    EXPECT_EQ(about->Label2->accessibleName().toStdString(), about->Label2->Caption());
    EXPECT_TRUE(about->OKButton->isDefault());
    EXPECT_FALSE(about->ProgramIcon->pixmap().isNull());
    EXPECT_EQ(about->Image1->pixmap().size(), QSize(87, 40));
}

TEST_F(AboutBox, HoverTurnsOnlyTheLinkUnderThePointerRedAndNeutralSurfacesRestThem) {
    struct Step {
        const char* onto;
        QColor web, mail;
    };
    const struct {
        const char* what;
        std::vector<Step> steps;
    } paths[] = {
        {"web link", {{"Label2", kRed, kBlue}}},
        {"web straight to mail", {{"Label2", kRed, kBlue}, {"Label4", kBlue, kRed}}},
        {"mail straight to web", {{"Label4", kBlue, kRed}, {"Label2", kRed, kBlue}}},
        {"web to its caption", {{"Label2", kRed, kBlue}, {"Label1", kBlue, kBlue}}},
        {"mail to its caption", {{"Label4", kBlue, kRed}, {"Label3", kBlue, kBlue}}},
        {"web to the panel", {{"Label2", kRed, kBlue}, {"Panel1", kBlue, kBlue}}},
        {"mail to the form's margin", {{"Label4", kBlue, kRed}, {"margin", kBlue, kBlue}}},
        // Names and pictures have no reaction: the link stays red over them.
        {"web over the names and pictures",
         {{"Label2", kRed, kBlue},
          {"ProductName", kRed, kBlue},
          {"Version", kRed, kBlue},
          {"Copyright", kRed, kBlue},
          {"Image1", kRed, kBlue},
          {"ProgramIcon", kRed, kBlue},
          {"Panel1", kBlue, kBlue}}},
    };
    for (const auto& path : paths) {
        SCOPED_TRACE(path.what);
        // (2, 150) is the point the table calls the margin; moving there first resets both links
        // to blue so one path's state cannot leak into the next.
        MoveTo(QPoint(2, 150));  // start from rest
        ASSERT_EQ(Web(), kBlue);
        ASSERT_EQ(Mail(), kBlue);
        for (const Step& step : path.steps) {
            SCOPED_TRACE(step.onto);
            // Two names are not widgets looked up by name: the margin is a fixed form point and
            // Panel1 is reached at (300, 20) inside the panel, mapped to the form; every other
            // name is moved onto at its centre.
            if (QString(step.onto) == "margin")
                MoveTo(QPoint(2, 150));
            else if (QString(step.onto) == "Panel1")
                MoveTo(about->Panel1->mapTo(about, QPoint(300, 20)));
            else
                MoveOnto(about->findChild<QWidget*>(step.onto));
            EXPECT_EQ(Web(), step.web);
            EXPECT_EQ(Mail(), step.mail);
        }
    }
}

TEST_F(AboutBox, ClickedLinksOpenThroughTheShellAndStayPurple) {
    QTest::mouseClick(about->Label2, Qt::LeftButton);
    EXPECT_EQ(Web(), kPurple);
    // The host records each call as text; the final 1 is SW_SHOWNORMAL.
    EXPECT_EQ(host.CallsOf("ShellExecuteA"),
              std::vector<std::string>{"ShellExecuteA(0x0, NULL, \"http://www.calidor.invalid/\", NULL, NULL, 1)"});

    // After a click, hovering no longer changes the visited link, while the other link still turns
    // red and back.
    MoveOnto(about->Label2);
    EXPECT_EQ(Web(), kPurple) << "a visited link ignores the pointer";
    MoveOnto(about->Label4);
    EXPECT_EQ(Web(), kPurple);
    EXPECT_EQ(Mail(), kRed) << "the other link keeps reacting";
    MoveOnto(about->Label3);
    EXPECT_EQ(Mail(), kBlue);

    // Drops the web link's recorded call so the next check sees only the mail link's.
    host.Clear();
    QTest::mouseClick(about->Label4, Qt::LeftButton);
    EXPECT_EQ(Mail(), kPurple);
    EXPECT_EQ(host.CallsOf("ShellExecuteA"),
              std::vector<std::string>{"ShellExecuteA(0x0, NULL, \"mailto:calidor@example.invalid\", NULL, NULL, 1)"});
    EXPECT_TRUE(about->isVisible()) << "the box stays open";
}

TEST_F(AboutBox, EnterClosesThroughOkAndTheMonitorReturnsToTheTopmostBand) {
    about->Hide();
    Monitor->AlwaysOnTop = true;
    host.Clear();
    // RunModal runs the lambda while the box is modal: one ShowWindow and one HWND_NOTOPMOST call
    // show the monitor left the topmost band, the menu item is off, and Return fires the default
    // OK button.
    const int result = RunModal(about, [&] {
        EXPECT_EQ(host.CallsOf("ShowWindow").size(), 1u);
        EXPECT_EQ(CallsContaining("HWND_NOTOPMOST").size(), 1u);
        EXPECT_TRUE(CallsContaining("HWND_TOPMOST").empty());
        EXPECT_FALSE(Monitor->miAbout->Enabled());
        QTest::keyClick(about, Qt::Key_Return);
    });
    EXPECT_EQ(result, mrOk);
    // Closing puts the monitor back with a single HWND_TOPMOST call because AlwaysOnTop is on.
    EXPECT_EQ(CallsContaining("HWND_TOPMOST").size(), 1u);
    EXPECT_TRUE(Monitor->miAbout->Enabled());
}

TEST_F(AboutBox, TheCloseBoxAlsoReenablesTheMenuItemAndLeavesTopmostAloneWhenOff) {
    about->Hide();
    Monitor->AlwaysOnTop = false;
    host.Clear();
    RunModal(about, [&] { about->close(); });
    EXPECT_TRUE(Monitor->miAbout->Enabled());
    // "TOPMOST" matches both HWND_TOPMOST and HWND_NOTOPMOST, so with AlwaysOnTop off neither
    // showing nor closing touched the band.
    EXPECT_TRUE(CallsContaining("TOPMOST").empty());
}

}  // namespace
