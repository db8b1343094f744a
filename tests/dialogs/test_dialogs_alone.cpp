// SPDX-License-Identifier: GPL-2.0-or-later
// The dialogs with settings and an opener of the test's own, linked without
// the monitor (a dialog that reached for the monitor again would not link):
// they edit the settings they are given, and what they ask for reaches the
// opener in the order the monitor relies on.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/uAbout.h"
#include "dialogs/uSetting.h"
#include "sensor/SensorSource.h"
#include "settings/SettingsTable.h"

namespace {

class RecordingOpener : public DialogOpener {
public:
    void SetTopMost() override { requests.push_back("SetTopMost"); }
    void SetNoTopMost() override { requests.push_back("SetNoTopMost"); }
    void SettingClosed() override { requests.push_back("SettingClosed"); }
    void AboutClosed() override { requests.push_back("AboutClosed"); }
    DWORD SamplingInterval() const override { return interval; }
    void SetSamplingInterval(DWORD milliseconds) override {
        requests.push_back("SetSamplingInterval " + std::to_string(milliseconds));
    }
    bool StartsAtLogOn() const override { return logOn; }
    void SetStartsAtLogOn(bool enable) override { requests.push_back("SetStartsAtLogOn " + std::to_string(enable)); }
    void SettingsCommitted(bool cpuTypeChosen) override {
        requests.push_back("SettingsCommitted " + std::to_string(cpuTypeChosen));
    }

    DWORD interval = 1000;
    bool logOn = false;
    std::vector<std::string> requests;
};

class DialogsAlone : public ::testing::Test {
protected:
    void SetUp() override { app_ = std::make_unique<TApplication>(); }

    void Show(TForm& dialog) {
        dialog.Show();
        QCoreApplication::processEvents();
    }

    SettingsFields settings;
    RecordingOpener opener;
    // Seek is not pressed here: the dialog only needs a bus to be made with.
    UnavailableSensorBus noSensor{"no sensor in this test"};

private:
    std::unique_ptr<TApplication> app_;
};

TEST_F(DialogsAlone, OkWritesTheGivenSettingsAndAsksTheOpenerInOrder) {
    settings.AlwaysOnTop = true;
    settings.CTempLimit = 70;
    settings.CPUType = CPU_AMD;
    settings.DeviceNumber = DEVICE_NONE;
    opener.interval = 1550;
    opener.logOn = true;
    TSetting dialog(nullptr, settings, opener, noSensor);
    EXPECT_EQ(dialog.TrackBar2->Position(), 15);
    EXPECT_TRUE(dialog.CheckBox5->Checked());
    EXPECT_TRUE(dialog.RadioButton2->Checked());
    Show(dialog);

    dialog.ComboBox1->setCurrentIndex(8);
    dialog.CheckBox6->click();  // AlwaysOnTop off: the opener stays out of the band
    dialog.BitBtn1->Click();

    EXPECT_EQ(settings.CTempLimit, 70);
    EXPECT_EQ(settings.DeviceNumber, 7);
    EXPECT_FALSE(settings.AlwaysOnTop);
    EXPECT_EQ(settings.CPUType, CPU_AMD);
    EXPECT_EQ(opener.requests,
              (std::vector<std::string>{"SetNoTopMost", "SetSamplingInterval 1500", "SetStartsAtLogOn 1",
                                        "SettingsCommitted 1", "SettingClosed"}));
}

TEST_F(DialogsAlone, ClosingWithoutOkOnlyLeavesAndRegainsTheTopmostBandAndGivesTheItemBack) {
    const struct {
        const char* what;
        std::function<std::unique_ptr<TForm>()> make;
        const char* closed;
    } dialogs[] = {
        {"Setting", [&] { return std::make_unique<TSetting>(nullptr, settings, opener, noSensor); }, "SettingClosed"},
        {"About", [&] { return std::make_unique<TAbout>(nullptr, settings, opener); }, "AboutClosed"},
    };
    for (const auto& d : dialogs) {
        SCOPED_TRACE(d.what);
        settings = SettingsFields{};
        settings.AlwaysOnTop = true;
        settings.CTempLimit = 90;
        opener.requests.clear();
        const std::unique_ptr<TForm> dialog = d.make();
        Show(*dialog);
        dialog->Close();
        EXPECT_EQ(opener.requests, (std::vector<std::string>{"SetNoTopMost", d.closed, "SetTopMost"}));
        EXPECT_EQ(settings.CTempLimit, 90);
    }
}

}  // namespace
