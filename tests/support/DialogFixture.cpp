// SPDX-License-Identifier: GPL-2.0-or-later
#include "DialogFixture.h"

#include <QCoreApplication>
#include <QTimer>

// Every dialog test starts on a board with one PIIX4 function at device 7; a test that needs
// another layout calls UseBoard again. The assertion stops the test early if the monitor could not
// be made.
void DialogFixture::SetUp() {
    UseBoard({7});
    ASSERT_NE(Monitor, nullptr);
}

void DialogFixture::TearDown() {
    app.reset();  // frees the forms it owns, which read the board
    Monitor = nullptr;
    sensor_.reset();
}

// The application, and with it the forms that read the sensor, goes before the old bus is
// replaced. Then a new application is made, the monitor is built on the new bus, and the host
// record is cleared, so a test sees only the calls made after start-up.
void DialogFixture::UseBoard(const std::vector<int>& piix4Devices) {
    app.reset();
    Monitor = nullptr;
    SimBoardConfig config;
    config.piix4Devices = piix4Devices;
    sensor_ = std::make_unique<PortSensorBus>(std::make_unique<SimulatedBoard>(config));
    NewApplication();
    CreateMonitor(*sensor_);
    host.Clear();
}

TSetting* DialogFixture::CreateSetting() {
    // As the tray menu's command makes it.
    Monitor->miSetting->SetEnabled(false);
    return new TSetting(Application, *Monitor, *Monitor, *sensor_);
}

TAbout* DialogFixture::CreateAbout() {
    Monitor->miAbout->SetEnabled(false);
    return new TAbout(Application, *Monitor, *Monitor);
}

// A zero-delay timer fires only once ShowModal's event loop runs, so `during` acts inside the
// modal loop. After 5 seconds the guard records a failure and cancels the form, so the run still
// ends. `ran` fails the test if the loop ended before `during` ran.
int DialogFixture::RunModal(TForm* form, const std::function<void()>& during) {
    bool ran = false;
    QTimer::singleShot(0, form, [&] {
        ran = true;
        during();
    });
    // A test whose action fails to end the run must not hang the suite.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, form, [form] {
        ADD_FAILURE() << "the modal run did not end";
        form->SetModalResult(mrCancel);
    });
    guard.start(5000);
    const int result = form->ShowModal();
    EXPECT_TRUE(ran);
    return result;
}

// This matches the text anywhere in the call, unlike CallsOf, which matches only the start. Calls
// keep their recorded order, and an empty `part` matches every call.
std::vector<std::string> DialogFixture::CallsContaining(const std::string& part) const {
    std::vector<std::string> found;
    for (const std::string& call : host.Calls())
        if (call.find(part) != std::string::npos) found.push_back(call);
    return found;
}
