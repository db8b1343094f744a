// SPDX-License-Identifier: GPL-2.0-or-later
// What every dialog test stands on: the monitor's test bed (MonitorTestBed.h)
// with an offscreen Qt application (see DialogTestMain.cpp) and a simulated
// board as the monitor's sensor.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/uAbout.h"
#include "dialogs/uSetting.h"
#include "MonitorTestBed.h"
#include "sensor/SensorBus.h"
#include "sensor/SimulatedBoard.h"

class DialogFixture : public ::testing::Test, public MonitorTestBed {
protected:
    void SetUp() override;
    void TearDown() override;

    // The Setting dialog as the tray menu creates it (its FormCreate fills it).
    TSetting* CreateSetting();
    TAbout* CreateAbout();

    // Runs the form modally; `during` runs once the modal loop is up and must
    // end it (a button, Esc, the close box). Returns the modal result.
    int RunModal(TForm* form, const std::function<void()>& during);

    // Starts the monitor anew on a board whose PIIX4 functions sit at the
    // given device numbers, as the program starts on such a machine.
    void UseBoard(const std::vector<int>& piix4Devices);

    // Calls of the recording host whose text contains `part`.
    std::vector<std::string> CallsContaining(const std::string& part) const;

    std::string ConfigHome() const { return home.Path(); }

private:
    std::unique_ptr<SensorBus> sensor_;
};
