// SPDX-License-Identifier: GPL-2.0-or-later
#include "MonitorTestBed.h"

// The application exists as soon as the bed does, so a test can create forms at once.
MonitorTestBed::MonitorTestBed() { NewApplication(); }

MonitorTestBed::~MonitorTestBed() {
    app.reset();
    Monitor = nullptr;
}

// The old application goes first, and the forms it owns go with it. Monitor is cleared because it
// pointed at one of those forms.
TApplication& MonitorTestBed::NewApplication() {
    app.reset();
    Monitor = nullptr;
    app.emplace();
    app->Initialize();
    // As WinMain names the application before it creates the monitor: the
    // title captions the standard error box.
    app->Title = "Calidor";
    return *app;
}

TMonitor& MonitorTestBed::CreateMonitor(SensorBus& sensor) {
    app->CreateForm(Monitor, sensor);
    return *Monitor;
}

MonitorTest::~MonitorTest() {
    app.reset();
    Monitor = nullptr;
}

// The monitor is made with new rather than CreateForm, so FormCreate does not run.
TMonitor& MonitorTest::Construct() {
    Monitor = new TMonitor(&*app, noSensor);
    return *Monitor;
}

// A call is kept when it starts with any prefix. The break keeps a call from being added twice
// when several prefixes match, and calls keep their recorded order.
std::vector<std::string> MonitorTest::CallsOf(std::initializer_list<const char*> prefixes) const {
    std::vector<std::string> out;
    for (const std::string& call : host.Calls()) {
        for (const char* prefix : prefixes) {
            if (call.rfind(prefix, 0) == 0) {
                out.push_back(call);
                break;
            }
        }
    }
    return out;
}
