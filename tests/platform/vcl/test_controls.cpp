// SPDX-License-Identifier: GPL-2.0-or-later
#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include "VclTest.h"
#include "platform/linux/desktop/WindowRegistry.h"

namespace {

using ControlsTest = VclTest;

// The range is -55..125. Values beyond int range, such as 1 << 40 and 0xFFFFFFFF, must clamp to
// the nearer end rather than wrap into the range.
TEST_F(ControlsTest, TrackBarClampsAnyPositionSilentlyAndReactsToTheUser) {
    QWidget page;
    TTrackBar bar(&page);
    bar.SetRange(-55, 125);
    int changes = 0;
    bar.OnChange = [&](TObject*) { ++changes; };
    const struct {
        long long given;
        int position;
    } cases[] = {
        {50, 50}, {-56, -55}, {126, 125}, {1LL << 40, 125}, {-(1LL << 40), -55}, {0xFFFFFFFFLL, 125}, {-55, -55},
    };
    for (const auto& c : cases) {
        bar.SetPosition(c.given);
        EXPECT_EQ(bar.Position(), c.position) << c.given;
    }
    bar.SetRange(1, 50);  // moves the position into the new range, silently too
    EXPECT_EQ(bar.Position(), 1);
    // Neither SetPosition nor SetRange fires OnChange; only the user's input below counts.
    EXPECT_EQ(changes, 0);

    page.show();
    bar.setFocus();
    // A Right key moves the slider one step, from 1 to 2, and this user change fires OnChange
    // once.
    QTest::keyClick(&bar, Qt::Key_Right);
    EXPECT_EQ(bar.Position(), 2);
    EXPECT_EQ(changes, 1);
    // The accessible name follows the position as text, so a screen reader reads "2".
    EXPECT_EQ(bar.accessibleName(), "2");
}

// Indexes outside 0..2 give -1. The value 1 << 33 has lower 32 bits of 0, a valid index, so it
// checks that the value is not truncated before the range test.
TEST_F(ControlsTest, ComboBoxIndexOutsideTheListMeansNoSelection) {
    TComboBox combo;
    combo.addItems({"a", "b", "c"});
    int changes = 0;
    combo.OnChange = [&](TObject*) { ++changes; };
    const struct {
        long long given;
        int index;
    } cases[] = {{1, 1}, {3, -1}, {-2, -1}, {2, 2}, {1LL << 33, -1}, {0, 0}};
    for (const auto& c : cases) {
        combo.SetItemIndex(c.given);
        EXPECT_EQ(combo.ItemIndex(), c.index) << c.given;
    }
    // SetItemIndex never fires OnChange.
    EXPECT_EQ(changes, 0);

    QTest::keyClick(&combo, Qt::Key_Down);  // the user's choice
    // The last case left index 0, so Down selects 1.
    EXPECT_EQ(combo.ItemIndex(), 1);
    EXPECT_EQ(changes, 1);
}

// Unlike the track bar and combo box, SetChecked fires OnClick whenever the checked state actually
// changes. Setting the same state again fires nothing.
TEST_F(ControlsTest, CheckBoxReactsToEveryChangeOfState) {
    TCheckBox box;
    int clicks = 0;
    box.OnClick = [&](TObject*) { ++clicks; };
    box.SetChecked(true);
    EXPECT_EQ(clicks, 1);
    box.SetChecked(true);  // no change
    EXPECT_EQ(clicks, 1);
    box.SetChecked(false);
    EXPECT_EQ(clicks, 2);
    box.show();
    // A real mouse click toggles the box from unchecked to checked and fires the third OnClick.
    QTest::mouseClick(&box, Qt::LeftButton);
    EXPECT_TRUE(box.Checked());
    EXPECT_EQ(clicks, 3);
}

TEST_F(ControlsTest, RadioButtonsOnOneParentAreOneGroupAndCheckingFromCodeReacts) {
    QWidget page;
    TRadioButton r1(&page), r2(&page), r3(&page);
    QWidget otherPage;
    TRadioButton elsewhere(&otherPage);
    // elsewhere is checked first and sits on another parent. It must stay checked when r1 and r2
    // are checked, because grouping is by parent.
    elsewhere.SetChecked(true);
    int clicks[3] = {0, 0, 0};
    r1.OnClick = [&](TObject*) { ++clicks[0]; };
    r2.OnClick = [&](TObject*) { ++clicks[1]; };
    r3.OnClick = [&](TObject*) { ++clicks[2]; };

    r1.SetChecked(true);
    // Checking r2 unchecks r1 on its own, and r1 gets no second OnClick.
    r2.SetChecked(true);
    EXPECT_FALSE(r1.Checked());
    EXPECT_TRUE(r2.Checked());
    r2.SetChecked(true);  // already checked: nothing
    EXPECT_EQ(clicks[0], 1);
    EXPECT_EQ(clicks[1], 1);
    EXPECT_TRUE(elsewhere.Checked());

    page.show();
    QTest::mouseClick(&r3, Qt::LeftButton, {}, QPoint(5, r3.height() / 2));
    EXPECT_TRUE(r3.Checked());
    // The user's click on r3 fires r3's OnClick once.
    EXPECT_EQ(clicks[2], 1);
    EXPECT_EQ(clicks[1], 1);  // unchecking is no click
}

// Four buttons: a, b in group 1 on one parent; c in group 1 on another
// parent; d in group 0.
class SpeedButtonTest : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        // b is captured by value in each pass, so each handler appends its own button. A test can
        // then compare the order in which buttons reacted.
        for (TSpeedButton* b : {&a, &b, &c}) b->SetGroupIndex(1);
        for (TSpeedButton* b : {&a, &b, &c, &d})
            b->OnClick = [this, b](TObject*) { clicked.push_back(b); };
    }
    QWidget bar, otherBar;
    // Members are built in declaration order, so the two parents exist before the buttons that
    // take them, and they are destroyed after those buttons.
    TSpeedButton a{&bar}, b{&bar}, c{&otherBar}, d{&bar};
    std::vector<TSpeedButton*> clicked;
};

TEST_F(SpeedButtonTest, AClickPutsAnUpButtonDownAndReleasesItsGroup) {
    // c shares group 1 but sits on otherBar. SetDown here puts it down without firing OnClick,
    // which is why clicked later holds only a and b.
    c.SetDown(true);
    a.Click();
    EXPECT_TRUE(a.Down());
    b.Click();
    EXPECT_TRUE(b.Down());
    EXPECT_FALSE(a.Down());
    EXPECT_TRUE(c.Down());  // same index, other parent
    EXPECT_EQ(clicked, (std::vector<TSpeedButton*>{&a, &b}));
    // The Qt checked state must follow Down.
    EXPECT_TRUE(b.isChecked());
    EXPECT_FALSE(a.isChecked());
}

// In group 1, a second click on a down button leaves it down while AllowAllUp is off. Once it is
// on, a third click releases the button.
TEST_F(SpeedButtonTest, ADownButtonComesUpOnlyWithAllowAllUp) {
    a.Click();
    a.Click();
    EXPECT_TRUE(a.Down());
    a.SetAllowAllUp(true);
    a.Click();
    EXPECT_FALSE(a.Down());
    EXPECT_FALSE(a.isChecked());
    EXPECT_EQ(clicked.size(), 3u);  // every click reacts
}

TEST_F(SpeedButtonTest, GroupZeroNeverStaysDownAndSetDownIsSilent) {
    // In group 0 a click fires OnClick, yet the button does not stay down.
    d.Click();
    EXPECT_FALSE(d.Down());
    EXPECT_FALSE(d.isChecked());
    // SetDown changes the state and the Qt check, but adds nothing to clicked.
    a.SetDown(true);
    EXPECT_TRUE(a.isChecked());
    a.SetDown(false);
    EXPECT_EQ(clicked, std::vector<TSpeedButton*>{&d});

    bar.show();
    QTest::mouseClick(&d, Qt::LeftButton);  // a real click, too
    // The mouse click appends d a second time and still leaves it unchecked.
    EXPECT_EQ(clicked.size(), 2u);
    EXPECT_FALSE(d.isChecked());
}

TEST_F(SpeedButtonTest, TheHintIsWhatAScreenReaderReads) {
    // The tool tip text must also become the accessible name.
    a.setToolTip("Close");
    EXPECT_EQ(a.accessibleName(), "Close");
}

TEST_F(ControlsTest, EditModifiedTellsTheUsersTypingFromTheProgramsText) {
    TEdit edit;
    std::vector<bool> modifiedAtChange;
    edit.OnChange = [&](TObject*) { modifiedAtChange.push_back(edit.Modified()); };
    // SetText fires OnChange while Modified is false. Typing fires it with Modified true, and a
    // later SetText clears Modified and fires once more, giving three entries.
    edit.SetText("alarm.wav");
    EXPECT_FALSE(edit.Modified());
    EXPECT_EQ(modifiedAtChange, std::vector<bool>{false});

    edit.show();
    QTest::keyClicks(&edit, "x");
    EXPECT_TRUE(edit.Modified());
    EXPECT_EQ(modifiedAtChange, (std::vector<bool>{false, true}));

    edit.SetText("other.wav");
    EXPECT_FALSE(edit.Modified());
    EXPECT_EQ(modifiedAtChange.size(), 3u);
}

TEST_F(ControlsTest, LabelClicksOnReleaseInside) {
    TLabel label;
    label.resize(60, 20);
    int clicks = 0;
    label.OnClick = [&](TObject*) { ++clicks; };
    label.show();
    QTest::mouseClick(&label, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks, 1);
    QTest::mousePress(&label, Qt::LeftButton, {}, QPoint(5, 5));
    // The label is 60 pixels wide, so a release at x = 200 falls outside it and the press brings
    // no click.
    QTest::mouseRelease(&label, Qt::LeftButton, {}, QPoint(200, 5));  // dragged off: no click
    EXPECT_EQ(clicks, 1);
}

// A hover pattern: the panel's move handler resets what the label's set.
TEST_F(ControlsTest, AMoveOverALabelReachesTheLabelAlone) {
    TPanel panel;
    panel.resize(200, 50);
    TLabel label(&panel);
    label.setGeometry(10, 10, 80, 20);
    std::vector<std::string> moves;
    // Both handlers record which widget got the move and the coordinates it saw.
    panel.OnMouseMove = [&](TObject*, int x, int y) {
        moves.push_back("panel " + std::to_string(x) + "," + std::to_string(y));
    };
    label.OnMouseMove = [&](TObject*, int x, int y) {
        moves.push_back("label " + std::to_string(x) + "," + std::to_string(y));
    };
    panel.show();
    // Sends a move event straight to target, with the local point and its matching screen point.
    auto moveOver = [](QWidget* target, QPoint local) {
        QMouseEvent move(QEvent::MouseMove, QPointF(local), QPointF(target->mapToGlobal(local)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
    };
    moveOver(&label, QPoint(5, 6));
    moveOver(&panel, QPoint(150, 40));
    // The move over the label reaches only the label's handler, in label coordinates. A panel
    // handler that resets hover state therefore cannot undo the label's.
    EXPECT_EQ(moves, (std::vector<std::string>{"label 5,6", "panel 150,40"}));
}

TEST_F(ControlsTest, MenuItemsRunTheirHandlerUnderTheErrorBox) {
    TPopupMenu menu;
    TMenuItem open(&menu), separator(&menu);
    open.SetCaption("Open");
    separator.SetCaption("-");
    menu.Add(&open);
    menu.Add(&separator);
    // A caption of "-" makes the item a separator.
    EXPECT_TRUE(separator.isSeparator());
    EXPECT_FALSE(open.isSeparator());
    // The line alone: a style draws a separator's text beside the line.
    EXPECT_EQ(separator.text(), "");
    EXPECT_EQ(separator.Caption(), "-");
    EXPECT_EQ(open.text(), "Open");
    separator.SetCaption("Close");  // a separator can become an item again
    EXPECT_FALSE(separator.isSeparator());
    EXPECT_EQ(separator.text(), "Close");
    open.OnClick = [](TObject*) { throw Exception("menu failed"); };
    // Click on an enabled item runs OnClick under the error box. The exception is reported as one
    // box and does not escape the call.
    open.Click();
    EXPECT_EQ(host.CallsOf("MessageBoxA"), std::vector<std::string>{ErrorBox("menu failed")});
    open.SetEnabled(false);
    host.Clear();
    open.Click();  // a disabled item cannot be chosen
    // Calls() is the whole record, so no host call of any kind happened.
    EXPECT_TRUE(host.Calls().empty());
}

TEST_F(ControlsTest, PopupOpensAtThePointAndReturnsAtOnce) {
    TPopupMenu menu;
    TMenuItem item(&menu);
    item.SetCaption("Exit");
    menu.Add(&item);
    // Popup must return with the menu still open at screen point (40, 50). hide closes it so it
    // does not outlive the test.
    menu.Popup(40, 50);
    EXPECT_TRUE(menu.isVisible());
    EXPECT_EQ(menu.pos(), QPoint(40, 50));
    menu.hide();
}

TEST_F(ControlsTest, ImagesGiveTheirIconsHandles) {
    TImage first, second;
    QPixmap picture(16, 16);
    picture.fill(Qt::red);
    first.SetIcon(QIcon(picture));
    second.SetIcon(QIcon(picture));
    // Two images with the same picture get distinct, non-null handles, and the registry maps a
    // handle back to a non-null icon.
    EXPECT_NE(first.IconHandle(), HICON{});
    EXPECT_NE(first.IconHandle(), second.IconHandle());
    EXPECT_FALSE(WindowRegistry::Icon(first.IconHandle()).isNull());
}

// --- the open-file dialog ----------------------------------------------------

// Keeps what the dialog record held when the call was made.
class FileDialogHost : public BoxHost {
public:
    std::string filter;
    DWORD maxFile = 0;
    HWND owner{};
    BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn) override {
        // The filter is a run of NUL-terminated strings closed by an empty one. The scan stops at
        // the first NUL followed by another, and end + 2 keeps both, so "WAV Sound File|*.wav"
        // arrives as 14 + 1 + 5 + 2 = 22 bytes.
        const char* end = ofn->lpstrFilter;
        while (end[0] != '\0' || end[1] != '\0') ++end;
        filter.assign(ofn->lpstrFilter, end + 2);
        maxFile = ofn->nMaxFile;
        owner = ofn->hwndOwner;
        return BoxHost::GetOpenFileNameA(ofn);
    }
};

class OpenDialogTest : public VclTest {
protected:
    void SetUp() override {
        VclTest::SetUp();
        // A second ScopedWin32Host over files is made after VclTest's, so the dialog's calls are
        // recorded by files. TearDown drops it first, the reverse of the setup order.
        scope_ = std::make_unique<ScopedWin32Host>(files);
        dialog.Filter = "WAV Sound File|*.wav";
        dialog.FileName = "old.wav";
        // Counting OnCanClose runs checks that it runs once on a confirm and never on a cancel.
        dialog.OnCanClose = [this](TObject*, bool&) { ++canCloseRuns; };
    }
    void TearDown() override {
        scope_.reset();
        VclTest::TearDown();
    }
    FileDialogHost files;
    TOpenDialog dialog;
    int canCloseRuns = 0;

private:
    std::unique_ptr<ScopedWin32Host> scope_;
};

TEST_F(OpenDialogTest, AConfirmedFileBecomesTheFileNameAfterOnCanClose) {
    // openFileResult is the path the recording host hands back as the user's choice.
    files.openFileResult = "/home/user/alarm.wav";
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName, "/home/user/alarm.wav");
    EXPECT_EQ(canCloseRuns, 1);
    // The one recorded call shows that the dialog starts from the current FileName.
    EXPECT_EQ(files.Calls(), std::vector<std::string>{"GetOpenFileNameA(\"old.wav\")"});
    EXPECT_EQ(files.filter, std::string("WAV Sound File\0*.wav\0\0", 22));
    // The buffer offered holds MAX_PATH * 4 characters, and the application window owns the
    // dialog.
    EXPECT_EQ(files.maxFile, MAX_PATH * 4);
    EXPECT_EQ(files.owner, app->Handle());
}

TEST_F(OpenDialogTest, CancellingKeepsTheFileNameAndRunsNothing) {
    // No openFileResult is set here, and Execute returning false is taken as the user's cancel.
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.FileName, "old.wav");
    EXPECT_EQ(canCloseRuns, 0);
}

}  // namespace
