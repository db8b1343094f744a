// SPDX-License-Identifier: GPL-2.0-or-later
// The Setting dialog's platform-dependent actions, its own buttons (Seek,
// Reference, Test), the OK button's life, and every way the dialog ends.
#include <QTest>
#include <QTimer>
#include <fstream>

#include "DialogFixture.h"

namespace {

using SettingActions = DialogFixture;

// --- the system actions by platform family --------------------------------------------

struct FamilyCase {
    // Which of the two system actions a platform family offers: shut-down (SpeedButton3,
    // CheckBox3) and suspend (SpeedButton4, CheckBox4).
    const char* what;
    DWORD platformId;
    bool shutDownOffered;
    bool suspendOffered;
};

// Win9x offers both, NT shut-down only, and Win32s neither.
const FamilyCase kFamilies[] = {
    {"Win9x", VER_PLATFORM_WIN32_WINDOWS, true, true},
    {"NT", VER_PLATFORM_WIN32_NT, true, false},
    {"neither", VER_PLATFORM_WIN32s, false, false},
};

// Switch and hold are both armed for actions 3 and 4, so the dialog's clearing of those a family
// lacks can be seen on the monitor.
void ArmEverySystemAction() {
    Monitor->ErrAct3Switch = true;
    Monitor->ErrAct4Switch = true;
    Monitor->HoldErrAct3 = true;
    Monitor->HoldErrAct4 = true;
}

TEST_F(SettingActions, SystemActionsTheFamilyDoesNotOfferAreHiddenAndClearedAtOnce) {
    for (const FamilyCase& c : kFamilies) {
        SCOPED_TRACE(c.what);
        host.platformId = c.platformId;
        ArmEverySystemAction();
        TSetting* dialog = CreateSetting();

        for (QWidget* w : {static_cast<QWidget*>(dialog->SpeedButton3), static_cast<QWidget*>(dialog->Bevel4),
                           static_cast<QWidget*>(dialog->CheckBox3)}) {
            // !isHidden is used rather than isVisible because the dialog is never shown here,
            // which would make every control invisible.
            EXPECT_EQ(!w->isHidden(), c.shutDownOffered) << w->objectName().toStdString();
            EXPECT_EQ(w->isEnabled(), c.shutDownOffered) << w->objectName().toStdString();
        }
        for (QWidget* w : {static_cast<QWidget*>(dialog->SpeedButton4), static_cast<QWidget*>(dialog->Bevel5),
                           static_cast<QWidget*>(dialog->CheckBox4)}) {
            EXPECT_EQ(!w->isHidden(), c.suspendOffered) << w->objectName().toStdString();
            EXPECT_EQ(w->isEnabled(), c.suspendOffered) << w->objectName().toStdString();
        }
        // Stored states show as they are, both down on Win9x included.
        EXPECT_EQ(dialog->SpeedButton3->Down(), c.shutDownOffered);
        EXPECT_EQ(dialog->CheckBox3->Checked(), c.shutDownOffered);
        EXPECT_EQ(dialog->SpeedButton4->Down(), c.suspendOffered);
        EXPECT_EQ(dialog->CheckBox4->Checked(), c.suspendOffered);

        // The clears reach the monitor before, and whether or not, "Ok" is pressed.
        EXPECT_EQ(Monitor->ErrAct3Switch, c.shutDownOffered);
        EXPECT_EQ(Monitor->HoldErrAct3, c.shutDownOffered);
        EXPECT_EQ(Monitor->ErrAct4Switch, c.suspendOffered);
        EXPECT_EQ(Monitor->HoldErrAct4, c.suspendOffered);
        // Cancel does not bring back a switch the dialog already cleared.
        dialog->BitBtn2->Click();
        EXPECT_EQ(Monitor->ErrAct4Switch, c.suspendOffered);
        delete dialog;

        // "Ok" keeps what is offered, both armed on Win9x included.
        ArmEverySystemAction();
        dialog = CreateSetting();
        // A change is needed first: OK is disabled until something in the dialog changes.
        dialog->CheckBox1->click();
        dialog->BitBtn1->Click();
        EXPECT_EQ(Monitor->ErrAct3Switch, c.shutDownOffered);
        EXPECT_EQ(Monitor->HoldErrAct3, c.shutDownOffered);
        EXPECT_EQ(Monitor->ErrAct4Switch, c.suspendOffered);
        EXPECT_EQ(Monitor->HoldErrAct4, c.suspendOffered);
        delete dialog;
    }
}

TEST_F(SettingActions, PickingShutDownOrSuspendReleasesTheOther) {
    host.platformId = VER_PLATFORM_WIN32_WINDOWS;
    TSetting* dialog = CreateSetting();
    // Pressing an action counts as a change, so OK is enabled.
    dialog->SpeedButton3->Click();
    EXPECT_TRUE(dialog->SpeedButton3->Down());
    EXPECT_TRUE(dialog->BitBtn1->isEnabled());
    dialog->SpeedButton4->Click();
    EXPECT_TRUE(dialog->SpeedButton4->Down());
    // Shut-down and suspend behave as a pair where pressing one releases the other.
    EXPECT_FALSE(dialog->SpeedButton3->Down());
    dialog->SpeedButton3->Click();
    EXPECT_TRUE(dialog->SpeedButton3->Down());
    EXPECT_FALSE(dialog->SpeedButton4->Down());
    // Releasing one leaves the other alone: both may be up.
    dialog->SpeedButton3->Click();
    EXPECT_FALSE(dialog->SpeedButton3->Down());
    EXPECT_FALSE(dialog->SpeedButton4->Down());
    dialog->SpeedButton4->Click();
    // With only suspend down, OK stores suspend armed and shut-down off.
    dialog->BitBtn1->Click();
    EXPECT_FALSE(Monitor->ErrAct3Switch);
    EXPECT_TRUE(Monitor->ErrAct4Switch);
}

// --- Seek -----------------------------------------------------------------------------------

TEST_F(SettingActions, SeekTakesTheHighestAnsweringDeviceAtOnceAndCancelKeepsIt) {
    // The simulated board answers at devices 7 and 9; Seek keeps the highest, 9.
    UseBoard({7, 9});
    Monitor->DeviceNumber = -1;
    Monitor->BusAddress = 0;
    // Remembered to show that neither Seek nor Cancel moves the host's base.
    const DWORD baseBefore = Monitor->SMBusBase;
    TSetting* dialog = CreateSetting();
    dialog->Button3->Click();
    // The list shows numbers with a leading space.
    EXPECT_EQ(dialog->ComboBox1->currentText(), " 9");
    EXPECT_EQ(Monitor->DeviceNumber, 9) << "written before any OK";
    EXPECT_TRUE(dialog->BitBtn1->isEnabled());
    dialog->BitBtn2->Click();
    EXPECT_EQ(Monitor->DeviceNumber, 9);
    EXPECT_EQ(Monitor->SMBusBase, baseBefore) << "located again only by OK or the next start";
}

TEST_F(SettingActions, SeekWithoutAnyHostSelectsTheEmptyItem) {
    // No device answers at all.
    UseBoard({});
    Monitor->DeviceNumber = 5;
    TSetting* dialog = CreateSetting();
    ASSERT_EQ(dialog->ComboBox1->currentText(), " 5");
    dialog->Button3->Click();
    // Item 0 is the empty entry, and the stored DeviceNumber goes back to -1, DEVICE_NONE.
    EXPECT_EQ(dialog->ComboBox1->ItemIndex(), 0);
    EXPECT_EQ(Monitor->DeviceNumber, -1);
    // Even clearing the device counts as a change that enables OK.
    EXPECT_TRUE(dialog->BitBtn1->isEnabled());
}

TEST_F(SettingActions, SeekThenOkLocatesTheHostOnTheFoundDevice) {
    UseBoard({9});
    Monitor->DeviceNumber = -1;
    Monitor->BusAddress = 0;
    TSetting* dialog = CreateSetting();
    dialog->Button3->Click();
    dialog->BitBtn1->Click();
    EXPECT_EQ(Monitor->DeviceNumber, 9);
    // The expected base comes from a default SimBoardConfig rather than a written number.
    EXPECT_EQ(Monitor->SMBusBase, SimBoardConfig{}.SmbusBase(0));
}

// --- OK's life ---------------------------------------------------------------------------------

TEST_F(SettingActions, ClosingWithoutOkLeavesTheFieldsAsTheyWere) {
    // Every field gets a distinctive value so that any commit of one of them would show below.
    host.platformId = VER_PLATFORM_WIN32_WINDOWS;
    Monitor->Timer1->SetInterval(1050);
    Monitor->CTempLimit = 130;
    Monitor->CTempAdj = -80;
    Monitor->CPUType = -1;
    Monitor->TempAdjust = 3;
    Monitor->DeviceNumber = 40;
    Monitor->BusAddress = -1;
    Monitor->ErrAct1Switch = true;
    Monitor->SoundFile1 = "x.wav";
    TSetting* dialog = CreateSetting();
    // Nothing has changed yet, so OK starts disabled.
    EXPECT_FALSE(dialog->BitBtn1->isEnabled());
    // Neither Enter nor a click on the disabled button commits.
    const int result = RunModal(dialog, [&] {
        QTest::keyClick(dialog, Qt::Key_Return);
        dialog->BitBtn1->Click();
        EXPECT_TRUE(dialog->isVisible());
        dialog->BitBtn2->Click();
    });
    EXPECT_EQ(result, mrCancel);
    EXPECT_EQ(Monitor->Timer1->Interval(), 1050u);
    EXPECT_EQ(Monitor->CTempLimit, 130);
    EXPECT_EQ(Monitor->CTempAdj, -80);
    EXPECT_EQ(Monitor->CPUType, -1);
    EXPECT_EQ(Monitor->TempAdjust, 3);
    EXPECT_EQ(Monitor->DeviceNumber, 40);
    EXPECT_EQ(Monitor->BusAddress, -1);
    EXPECT_TRUE(Monitor->ErrAct1Switch);
    EXPECT_EQ(Monitor->SoundFile1, "x.wav");
}

TEST_F(SettingActions, EnterDoesNotPressOkEvenWhenItIsEnabled) {
    Monitor->CTempLimit = 100;
    TSetting* dialog = CreateSetting();
    RunModal(dialog, [&] {
        // Moving the first track bar changes the limit, which enables OK.
        QTest::keyClick(dialog->TrackBar1, Qt::Key_Left);
        ASSERT_TRUE(dialog->BitBtn1->isEnabled());
        // Return sent to the form or straight to Cancel does not close the dialog, so no default
        // button answers it.
        QTest::keyClick(dialog, Qt::Key_Return);
        QTest::keyClick(dialog->BitBtn2, Qt::Key_Return);
        EXPECT_TRUE(dialog->isVisible());
        dialog->BitBtn2->Click();
    });
    // Cancel then leaves the changed limit uncommitted.
    EXPECT_EQ(Monitor->CTempLimit, 100);
}

TEST_F(SettingActions, TypingAFileNameEnablesOkAndPresetsTheFileDialog) {
    Monitor->ErrAct2Switch = true;
    Monitor->SoundFile1 = "";
    TSetting* dialog = CreateSetting();
    // Typing marks a change, enabling OK, and keeps the file dialog's FileName in step with the
    // box.
    QTest::keyClicks(dialog->Edit1, "/a.wav");
    EXPECT_TRUE(dialog->BitBtn1->isEnabled());
    EXPECT_EQ(dialog->OpenDialog1->FileName, "/a.wav");
}

TEST_F(SettingActions, ReferenceStartsFromTheBoxAndFillsItWithTheChosenFile) {
    Monitor->ErrAct2Switch = true;
    Monitor->SoundFile1 = "/old.wav";
    TSetting* dialog = CreateSetting();

    host.openFileResult.reset();  // the user cancels the file dialog
    dialog->Button1->Click();
    // The file dialog starts from the box's current text.
    EXPECT_EQ(host.CallsOf("GetOpenFileNameA"), std::vector<std::string>{"GetOpenFileNameA(\"/old.wav\")"});
    EXPECT_EQ(dialog->Edit1->Text(), "/old.wav");
    // A cancelled file dialog changes nothing, so OK stays disabled.
    EXPECT_FALSE(dialog->BitBtn1->isEnabled());

    host.openFileResult = "/sounds/siren.wav";
    dialog->Button1->Click();
    EXPECT_EQ(dialog->Edit1->Text(), "/sounds/siren.wav");
    EXPECT_FALSE(dialog->Edit1->Modified()) << "a program-made change, not the user's typing";
    // A chosen file enables OK although the box was not typed in.
    EXPECT_TRUE(dialog->BitBtn1->isEnabled());
    EXPECT_EQ(Monitor->SoundFile1, "/old.wav") << "nothing before OK";
}

TEST_F(SettingActions, ReferenceWithAnEmptyBoxKeepsTheDialogsLastFileName) {
    Monitor->ErrAct2Switch = true;
    TSetting* dialog = CreateSetting();
    // With nothing in the box, the file dialog starts from the name it kept from before.
    dialog->OpenDialog1->FileName = "/last/choice.wav";
    host.openFileResult.reset();
    dialog->Button1->Click();
    EXPECT_EQ(host.CallsOf("GetOpenFileNameA"), std::vector<std::string>{"GetOpenFileNameA(\"/last/choice.wav\")"});
}

TEST_F(SettingActions, TestPlaysTheUncommittedFileAsynchronously) {
    Monitor->ErrAct2Switch = true;
    Monitor->SoundFile1 = "/stored.wav";
    TSetting* dialog = CreateSetting();
    dialog->Edit1->SetText("/typed.wav");
    dialog->Button2->Click();
    // An empty box is still handed to the player as it is.
    dialog->Edit1->SetText("");
    dialog->Button2->Click();
    // 0x1 is SND_ASYNC: the sound plays without blocking the dialog.
    EXPECT_EQ(host.CallsOf("sndPlaySoundA"),
              (std::vector<std::string>{"sndPlaySoundA(\"/typed.wav\", 0x1)", "sndPlaySoundA(\"\", 0x1)"}));
    EXPECT_EQ(Monitor->SoundFile1, "/stored.wav");
}

// --- a failing log-on entry ----------------------------------------------------------------------

TEST_F(SettingActions, AFailingLogOnEntryStopsTheCommitThereAndKeepsTheDialogOpen) {
    // A plain file where the autostart folder should be: unwritable, even for root.
    std::ofstream(ConfigHome() + "/autostart") << "not a folder\n";
    // Each field starts where a commit step would change it, so the steps that ran can be told
    // from those that did not.
    Monitor->CTempLimit = 100;
    Monitor->CPUType = -1;
    Monitor->AlwaysOnTop = false;
    Monitor->DeviceNumber = -1;
    Monitor->BusAddress = -1;
    TSetting* dialog = CreateSetting();
    RunModal(dialog, [&] {
        // CheckBox5 asks for the log-on entry that cannot be written, CheckBox6 turns AlwaysOnTop
        // on, and ComboBox2's second item is what leaves BusAddress 0 below.
        dialog->CheckBox5->click();
        dialog->CheckBox6->click();
        dialog->ComboBox2->setCurrentIndex(1);
        dialog->BitBtn1->Click();
        EXPECT_TRUE(dialog->isVisible()) << "the dialog stays open";
        dialog->BitBtn2->Click();
    });
    const auto boxes = host.CallsOf("MessageBoxA");
    // The failure is reported in exactly one message box captioned Calidor with flag 0x10,
    // MB_ICONERROR.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("\"Calidor\", 0x10)"), std::string::npos) << boxes[0];
    // Steps up to the entry were done...
    EXPECT_EQ(Monitor->CTempLimit, 100);
    EXPECT_EQ(Monitor->BusAddress, 0);
    // LaunchAtStartup is already set even though its entry failed.
    EXPECT_TRUE(Monitor->LaunchAtStartup);
    // ...the ones after it were not.
    EXPECT_FALSE(Monitor->AlwaysOnTop);
    EXPECT_EQ(Monitor->CPUType, -1);
}

// --- every way the dialog ends, and the monitor's topmost band ---------------------------------------

TEST_F(SettingActions, EveryWayOfClosingReenablesTheMenuItem) {
    // In the Ok entry the comma operator runs both calls: the click enables OK, then OK commits.
    const struct {
        const char* what;
        std::function<void(TSetting*)> end;
    } ways[] = {
        {"Ok", [](TSetting* d) { d->CheckBox1->click(), d->BitBtn1->Click(); }},
        {"Cancel", [](TSetting* d) { d->BitBtn2->Click(); }},
        {"Esc", [](TSetting* d) { QTest::keyClick(d, Qt::Key_Escape); }},
        {"close box", [](TSetting* d) { d->close(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        TSetting* dialog = CreateSetting();
        // Creating the dialog already takes the menu item away.
        ASSERT_FALSE(Monitor->miSetting->Enabled());
        RunModal(dialog, [&] {
            EXPECT_FALSE(Monitor->miSetting->Enabled());
            way.end(dialog);
        });
        // Every way hides the dialog and hands the item back.
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_TRUE(Monitor->miSetting->Enabled());
        delete dialog;
    }
}

TEST_F(SettingActions, TheMonitorLeavesTheTopmostBandWhileTheDialogIsUp) {
    const struct {
        const char* what;
        bool stored;
        bool toggleBox;
        bool topmostWhileUp;  // SetNoTopMost made at show
        bool topmostAfter;    // SetTopMost made at close
    } cases[] = {
        {"on, cancelled", true, false, true, true},
        {"off, turned on", false, true, false, true},
        {"on, turned off", true, true, true, false},
        {"off, untouched", false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Monitor->AlwaysOnTop = c.stored;
        TSetting* dialog = CreateSetting();
        // Cleared after creation so the checks inside see only what showing the dialog did.
        host.Clear();
        RunModal(dialog, [&] {
            // Showing hides the application window: ShowWindow on its handle in upper-case hex
            // with 0, SW_HIDE.
            EXPECT_EQ(host.CallsOf("ShowWindow"),
                      std::vector<std::string>{
                          "ShowWindow(0x" + QString::number(Application->Handle().Value(), 16).toUpper().toStdString() +
                          ", 0)"});
            EXPECT_EQ(CallsContaining("HWND_NOTOPMOST").size(), c.topmostWhileUp ? 1u : 0u);
            EXPECT_TRUE(CallsContaining("HWND_TOPMOST").empty());
            // Cleared again so the checks after the run see only what closing did.
            host.Clear();
            // Changing AlwaysOnTop needs OK to commit; untouched cases leave with Cancel.
            if (c.toggleBox) dialog->CheckBox6->click();
            if (c.toggleBox)
                dialog->BitBtn1->Click();
            else
                dialog->BitBtn2->Click();
        });
        // Topmost is restored exactly when the setting ends up on: stored on and kept, or turned
        // on.
        EXPECT_EQ(CallsContaining("HWND_TOPMOST").size(), c.topmostAfter ? 1u : 0u);
        EXPECT_TRUE(CallsContaining("HWND_NOTOPMOST").empty());
        delete dialog;
    }
}

TEST_F(SettingActions, TheTrayMenusCommandOpensAFilledDialogAndGetsItsItemBack) {
    Monitor->CTempLimit = 80;
    bool seen = false;
    // Queued at zero delay, the lambda runs inside the event loop the menu command enters while
    // the dialog is open, where it finds the dialog among the application's forms and cancels it.
    QTimer::singleShot(0, Monitor, [&] {
        for (TForm* form : Application->Forms()) {
            auto* dialog = dynamic_cast<TSetting*>(form);
            if (!dialog) continue;
            seen = true;
            EXPECT_TRUE(dialog->isVisible());
            // The limit shows in both scales: 80 C is 80 × 9 / 5 + 32 = 176 F.
            EXPECT_EQ(dialog->Panel1->Caption(), "80C / 176F");
            EXPECT_FALSE(Monitor->miSetting->Enabled());
            dialog->BitBtn2->Click();
        }
    });
    Monitor->miSetting->Click();
    // seen proves the command opened a TSetting and ran events before returning.
    EXPECT_TRUE(seen);
    EXPECT_TRUE(Monitor->miSetting->Enabled());
}

}  // namespace
