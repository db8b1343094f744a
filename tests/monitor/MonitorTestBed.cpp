/*
 * Shared fixture support for the monitor tests. ScopedConfigHome writes and reads a REGEDIT4 hive
 * under a calidor folder. MonitorTest titles the application before any monitor exists, and then
 * either has the application create and own the form or constructs the form with the application
 * as its owner. CallsOf filters the recording host's calls by prefix. main runs the widgets
 * offscreen.
 */
#include "MonitorTestBed.h"

#include <unistd.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

// The folder is made first. The whole file is replaced with a REGEDIT4 header, a blank line, each
// line ended by CRLF, and a closing blank line.
void ScopedConfigHome::WriteHive(const std::vector<std::string>& lines) const {
    std::filesystem::create_directories(dir_.File("calidor"));
    std::string text = "REGEDIT4\r\n\r\n";
    for (const std::string& line : lines) text += line + "\r\n";
    text += "\r\n";
    WriteWholeFile(HivePath(), text);
}

std::string ScopedConfigHome::ReadHive() const { return ReadWholeFile(HivePath()); }

MonitorTest::MonitorTest() {
    // As WinMain names the application before it creates the monitor: the
    // title captions the standard error box.
    app.Title = "Calidor";
}

// Only the pointer is cleared; the form itself is freed with the application.
MonitorTest::~MonitorTest() {
    // The application object frees the forms it owns with itself.
    Monitor = nullptr;
}

TMonitor& MonitorTest::Create() {
    app.CreateForm(Monitor);
    return *Monitor;
}

TMonitor& MonitorTest::Construct() {
    Monitor = new TMonitor(&app);
    return *Monitor;
}

// Keeps the calls in their recorded order. rfind at 0 is a prefix test, and break keeps a call
// once even when several prefixes match.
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

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication qtApp(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
