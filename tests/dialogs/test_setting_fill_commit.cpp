// SPDX-License-Identifier: GPL-2.0-or-later
// The Setting dialog's fill from the monitor's fields and its commit back.
#include <QAccessible>
#include <QFile>
#include <QTest>
#include <climits>

#include "DialogFixture.h"

namespace {

// Each test sets the Monitor fields it cares about, builds a fresh Setting dialog with
// CreateSetting so the fill reads them, then commits and reads the same fields back from Monitor.
class SettingFillCommit : public DialogFixture {
protected:
    // What "Ok" does once the user has changed something.
    void Commit(TSetting* dialog) {
        // The fill leaves BitBtn1 disabled (the CPU-type test checks this), so it is enabled first
        // to commit values the test never touched.
        dialog->BitBtn1->setEnabled(true);
        dialog->BitBtn1->Click();
    }
};

// --- the three track bars and their read-outs ------------------------------------

struct BarCase {
    // Labels the case in SCOPED_TRACE so a failure names the row.
    const char* what;
    // The value put into the Monitor field before the dialog is created.
    int stored;
    // The bar position the fill should choose, after clamping and truncation.
    int position;
    // The caption expected on the read-out panel; the interval bar also carries it as its
    // accessible name.
    const char* readOut;
    // The value Commit should write back, always the shown value rather than the stored one.
    int committed;
};

// The bar counts in steps of 100 ms from 1 to 50. For example, 1050 / 100 truncates to 10, which
// reads "1000MS" and commits 1000. The values 50 and 0 clamp up to 1, and 7000 clamps down to 50.
TEST_F(SettingFillCommit, IntervalIsShownInStepsOf100msWithinItsRangeAndWrittenBackAsShown) {
    const BarCase cases[] = {
        {"truncated", 1050, 10, "1000MS", 1000}, {"under the range", 50, 1, "100MS", 100},
        {"zero (stopped)", 0, 1, "100MS", 100},  {"over the range", 7000, 50, "5000MS", 5000},
        {"lowest", 100, 1, "100MS", 100},        {"highest", 5000, 50, "5000MS", 5000},
    };
    for (const BarCase& c : cases) {
        SCOPED_TRACE(c.what);
        Monitor->Timer1->SetInterval(c.stored);
        TSetting* dialog = CreateSetting();
        EXPECT_EQ(dialog->TrackBar2->Position(), c.position);
        EXPECT_EQ(dialog->Panel2->Caption(), c.readOut);
        // The accessible name repeats the caption so a screen reader hears the same read-out.
        EXPECT_EQ(dialog->TrackBar2->accessibleName(), c.readOut);
        Commit(dialog);
        EXPECT_EQ(Monitor->Timer1->Interval(), static_cast<DWORD>(c.committed));
        delete dialog;
    }
}

// Fahrenheit is worked out from the clamped Celsius. For 37: 37 * 9 = 333, 333 / 5 = 66, plus 32
// gives 98. For 125: 225 + 32 = 257. INT_MIN clamps to -55 without overflowing.
TEST_F(SettingFillCommit, TemperatureBarsClampIntoTheirRangeAndShowCelsiusAndTruncatedFahrenheit) {
    // Fahrenheit is n * 9 / 5 + 32 truncated toward zero: -1 gives 31, not 30.
    const BarCase cases[] = {
        {"over the range", 130, 125, "125C / 257F", 125},
        {"highest", 125, 125, "125C / 257F", 125},
        {"lowest", -55, -55, "-55C / -67F", -55},
        {"under the range", INT_MIN, -55, "-55C / -67F", -55},
        {"fraction dropped", 37, 37, "37C / 98F", 37},
        {"negative truncates toward zero", -1, -1, "-1C / 31F", -1},
        {"zero", 0, 0, "0C / 32F", 0},
    };
    for (const BarCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Both temperature fields get the same stored value, so bars 1 and 3 share one table of
        // expectations.
        Monitor->CTempLimit = c.stored;
        Monitor->CTempAdj = c.stored;
        // Type 0 keeps the adjustor bar shown. Its clamped position is then committed into
        // TempAdjust as well as CTempAdj.
        Monitor->CPUType = 0;
        TSetting* dialog = CreateSetting();
        EXPECT_EQ(dialog->TrackBar1->Position(), c.position);
        EXPECT_EQ(dialog->Panel1->Caption(), c.readOut);
        EXPECT_EQ(dialog->TrackBar3->Position(), c.position);
        EXPECT_EQ(dialog->Panel3->Caption(), c.readOut);
        Commit(dialog);
        EXPECT_EQ(Monitor->CTempLimit, c.committed);
        EXPECT_EQ(Monitor->CTempAdj, c.committed);
        EXPECT_EQ(Monitor->TempAdjust, c.committed);
        delete dialog;
    }
}

// One arrow key moves a bar by one step. On the interval bar that is 1000 to 1100 ms. On the limit
// bar it is 70 to 69C, and 69 * 9 / 5 = 124 plus 32 gives 156F.
TEST_F(SettingFillCommit, UserMovingABarUpdatesItsReadOutAndEnablesOk) {
    Monitor->Timer1->SetInterval(1000);
    Monitor->CTempLimit = 70;
    TSetting* dialog = CreateSetting();
    // The fill alone must not enable OK; only the user's change at the next key click does.
    ASSERT_FALSE(dialog->BitBtn1->isEnabled());

    QTest::keyClick(dialog->TrackBar2, Qt::Key_Right);
    EXPECT_EQ(dialog->Panel2->Caption(), "1100MS");
    EXPECT_EQ(dialog->TrackBar2->accessibleName(), "1100MS");
    EXPECT_TRUE(dialog->BitBtn1->isEnabled());

    QTest::keyClick(dialog->TrackBar1, Qt::Key_Left);
    EXPECT_EQ(dialog->Panel1->Caption(), "69C / 156F");

    // Clicked directly, since the bar moves above have already enabled OK.
    dialog->BitBtn1->Click();
    EXPECT_EQ(Monitor->Timer1->Interval(), 1100u);
    EXPECT_EQ(Monitor->CTempLimit, 69);
}

// --- the two lists ------------------------------------------------------------------

TEST_F(SettingFillCommit, ListsSelectFieldPlusOneAndCommitNoneForTheEmptyItemOrNoSelection) {
    // Each list has an empty item 0, so a field value n is item n + 1. The empty item, or no
    // selection at all, commits -1.
    struct ListCase {
        const char* what;
        int device, address;
        int deviceItem, addressItem;
        QString deviceText, addressText;
        int committedDevice, committedAddress;
    };
    // The address list starts at 48h. Address 3 is item 4 and shows 4Bh; device 9 is item 10,
    // padded to " 9". INT_MAX and INT_MIN lie outside both lists, so they leave no selection.
    const ListCase cases[] = {
        {"none", -1, -1, 0, 0, "", "", -1, -1},
        {"first", 0, 0, 1, 1, " 0", "48h", 0, 0},
        {"one digit", 9, 3, 10, 4, " 9", "4Bh", 9, 3},
        {"last", 31, 7, 32, 8, "31", "4Fh", 31, 7},
        // Beyond the lists: no selection, committed as "none" (not index - 1 = -2).
        {"beyond", 32, 8, -1, -1, "", "", -1, -1},
        {"hostile", INT_MAX, INT_MIN, -1, -1, "", "", -1, -1},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.what);
        Monitor->DeviceNumber = c.device;
        Monitor->BusAddress = c.address;
        TSetting* dialog = CreateSetting();
        EXPECT_EQ(dialog->ComboBox1->ItemIndex(), c.deviceItem);
        EXPECT_EQ(dialog->ComboBox2->ItemIndex(), c.addressItem);
        EXPECT_EQ(dialog->ComboBox1->currentText(), c.deviceText);
        EXPECT_EQ(dialog->ComboBox2->currentText(), c.addressText);
        Commit(dialog);
        EXPECT_EQ(Monitor->DeviceNumber, c.committedDevice);
        EXPECT_EQ(Monitor->BusAddress, c.committedAddress);
        delete dialog;
    }
}

// 33 device items are the empty one plus 0 to 31, right-aligned to two characters. 9 address items
// are the empty one plus 48h to 4Fh, where item n shows 47h + n.
TEST_F(SettingFillCommit, ListsHoldTheDeviceNumbersAndSlaveAddresses) {
    TSetting* dialog = CreateSetting();
    ASSERT_EQ(dialog->ComboBox1->count(), 33);
    EXPECT_EQ(dialog->ComboBox1->itemText(0), "");
    EXPECT_EQ(dialog->ComboBox1->itemText(1), " 0");
    EXPECT_EQ(dialog->ComboBox1->itemText(11), "10");
    EXPECT_EQ(dialog->ComboBox1->itemText(32), "31");
    ASSERT_EQ(dialog->ComboBox2->count(), 9);
    EXPECT_EQ(dialog->ComboBox2->itemText(0), "");
    EXPECT_EQ(dialog->ComboBox2->itemText(1), "48h");
    EXPECT_EQ(dialog->ComboBox2->itemText(3), "4Ah");
    EXPECT_EQ(dialog->ComboBox2->itemText(8), "4Fh");
}

// --- the CPU type -------------------------------------------------------------------

TEST_F(SettingFillCommit, CpuTypeChoosesTheButtonAndTheCommittedAdjustment) {
    struct CpuCase {
        int stored;
        // A pointer to member naming which radio button the fill should check, applied with ->*
        // below.
        TRadioButton* TSetting::*checked;
        bool adjustorShown;
        int committedType;
        // Types 1 to 3 commit the fixed values 8, 15 and 22, ignoring the stored -7. Type 0
        // commits the adjustor bar's value.
        int committedAdjust;  // with CTempAdj stored as 200: the bar shows 125
    };
    // -1 and 9 are not known types. They fall back to RadioButton1 and commit type 0.
    const CpuCase cases[] = {
        {-1, &TSetting::RadioButton1, true, 0, 125}, {0, &TSetting::RadioButton1, true, 0, 125},
        {1, &TSetting::RadioButton2, false, 1, 8},   {2, &TSetting::RadioButton3, false, 2, 15},
        {3, &TSetting::RadioButton4, false, 3, 22},  {9, &TSetting::RadioButton1, true, 0, 125},
    };
    for (const CpuCase& c : cases) {
        SCOPED_TRACE(c.stored);
        Monitor->CPUType = c.stored;
        Monitor->CTempAdj = 200;
        Monitor->TempAdjust = -7;
        TSetting* dialog = CreateSetting();
        EXPECT_TRUE((dialog->*c.checked)->Checked());
        EXPECT_EQ(!dialog->TrackBar3->isHidden(), c.adjustorShown);
        EXPECT_EQ(dialog->TrackBar3->isEnabled(), c.adjustorShown);
        EXPECT_EQ(!dialog->Panel3->isHidden(), c.adjustorShown);
        EXPECT_FALSE(dialog->BitBtn1->isEnabled()) << "the fill's own clicks leave OK disabled";
        Commit(dialog);
        EXPECT_EQ(Monitor->CPUType, c.committedType);
        EXPECT_EQ(Monitor->TempAdjust, c.committedAdjust);
        EXPECT_EQ(Monitor->CTempAdj, 125) << "the bar is written whichever type is chosen";
        delete dialog;
    }
}

// Unlike the fill, a user's click on a type button enables OK. RadioButton3 hides the adjustor bar
// and disables its panel, and RadioButton1 restores both.
TEST_F(SettingFillCommit, ChoosingAVendorHidesTheAdjustorAndSlot1BringsItBack) {
    Monitor->CPUType = 0;
    TSetting* dialog = CreateSetting();
    dialog->RadioButton3->click();
    EXPECT_TRUE(dialog->TrackBar3->isHidden());
    EXPECT_FALSE(dialog->Panel3->isEnabled());
    EXPECT_TRUE(dialog->BitBtn1->isEnabled());
    dialog->RadioButton1->click();
    EXPECT_FALSE(dialog->TrackBar3->isHidden());
    EXPECT_TRUE(dialog->TrackBar3->isEnabled());
}

// --- actions, holds, sound file, start-up and topmost boxes ---------------------------------

TEST_F(SettingFillCommit, SwitchesHoldsAndSoundFileRoundTrip) {
    host.platformId = VER_PLATFORM_WIN32_WINDOWS;
    Monitor->ErrAct1Switch = true;
    Monitor->ErrAct2Switch = false;
    Monitor->HoldErrAct1 = false;
    Monitor->HoldErrAct2 = true;
    Monitor->SoundFile1 = "/usr/share/sounds/alarm.wav";
    TSetting* dialog = CreateSetting();
    EXPECT_EQ(dialog->PageControl1->ActivePage(), dialog->TabSheet4);
    EXPECT_TRUE(dialog->SpeedButton1->Down());
    EXPECT_FALSE(dialog->SpeedButton2->Down());
    EXPECT_FALSE(dialog->CheckBox1->Checked());
    EXPECT_TRUE(dialog->CheckBox2->Checked());
    EXPECT_EQ(dialog->Edit1->Text(), "/usr/share/sounds/alarm.wav");
    // Text placed by the fill does not count as a user edit.
    EXPECT_FALSE(dialog->Edit1->Modified());
    // Without the sound action the file controls are off.
    EXPECT_FALSE(dialog->Edit1->isEnabled());
    EXPECT_FALSE(dialog->Button1->isEnabled());
    EXPECT_FALSE(dialog->Button2->isEnabled());

    // Each Click toggles its button. SpeedButton1 goes up and the sound action on SpeedButton2
    // goes down, which turns the file controls on.
    dialog->SpeedButton1->Click();
    dialog->SpeedButton2->Click();
    EXPECT_TRUE(dialog->Edit1->isEnabled());
    EXPECT_TRUE(dialog->Button1->isEnabled());
    EXPECT_TRUE(dialog->Button2->isEnabled());
    dialog->CheckBox1->click();
    dialog->CheckBox2->click();
    // keyClicks appends to the existing text, so the field is cleared first.
    dialog->Edit1->clear();
    QTest::keyClicks(dialog->Edit1, "/tmp/new.wav");
    dialog->BitBtn1->Click();

    EXPECT_FALSE(Monitor->ErrAct1Switch);
    EXPECT_TRUE(Monitor->ErrAct2Switch);
    EXPECT_TRUE(Monitor->HoldErrAct1);
    EXPECT_FALSE(Monitor->HoldErrAct2);
    EXPECT_EQ(Monitor->SoundFile1, "/tmp/new.wav");
}

TEST_F(SettingFillCommit, StartupBoxWritesTheLogOnEntryOnEveryOk) {
    Monitor->LaunchAtStartup = false;
    TSetting* dialog = CreateSetting();
    EXPECT_FALSE(dialog->CheckBox5->Checked());
    dialog->CheckBox5->click();
    dialog->BitBtn1->Click();
    EXPECT_TRUE(Monitor->LaunchAtStartup);
    // The log-on entry is a desktop file under the fixture's configuration folder. Its name is
    // checked, not its content.
    const std::string autostart = ConfigHome() + "/autostart/Calidor.desktop";
    EXPECT_TRUE(QFile::exists(QString::fromStdString(autostart)));
    delete dialog;

    // Unticked and committed: the entry goes.
    dialog = CreateSetting();
    // The second dialog is filled from the LaunchAtStartup value committed above, so the box
    // starts ticked.
    EXPECT_TRUE(dialog->CheckBox5->Checked());
    dialog->CheckBox5->click();
    dialog->BitBtn1->Click();
    EXPECT_FALSE(Monitor->LaunchAtStartup);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(autostart)));
}

// Assistive tools see the hint as a button's name and a bar's read-out as its name. A bar's value
// interface reports its position: 90 * 9 / 5 + 32 = 194. The disabled state of OK is exposed too.
TEST_F(SettingFillCommit, AssistiveTechnologyReadsHintsReadOutsCaptionsAndStates) {
    Monitor->CTempLimit = 90;
    TSetting* dialog = CreateSetting();
    QAccessibleInterface* action = QAccessible::queryAccessibleInterface(dialog->SpeedButton3);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(QAccessible::Name), "System Shut Down");
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(dialog->TrackBar1);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->text(QAccessible::Name), "90C / 194F");
    ASSERT_NE(bar->valueInterface(), nullptr);
    EXPECT_EQ(bar->valueInterface()->currentValue().toInt(), 90);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(dialog->CheckBox5)->text(QAccessible::Name),
              "Launch Calidor at Startup");
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(dialog->BitBtn1)->state().disabled);
}

}  // namespace
