#include "MonitorTestBed.h"

#include <unistd.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

ScopedConfigHome::ScopedConfigHome() {
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) {
        hadPrevious_ = true;
        previous_ = old;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "calidor-monitor-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    ::setenv("XDG_CONFIG_HOME", path_.c_str(), 1);
}

ScopedConfigHome::~ScopedConfigHome() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    if (hadPrevious_)
        ::setenv("XDG_CONFIG_HOME", previous_.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

void ScopedConfigHome::WriteHive(const std::vector<std::string>& lines) const {
    std::filesystem::create_directories(path_ + "/calidor");
    std::string text = "REGEDIT4\r\n\r\n";
    for (const std::string& line : lines) text += line + "\r\n";
    text += "\r\n";
    WriteWholeFile(HivePath(), text);
}

std::string ScopedConfigHome::ReadHive() const { return ReadWholeFile(HivePath()); }

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void WriteWholeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + path);
}

MonitorTest::MonitorTest() {
    // As WinMain names the application before it creates the monitor: the
    // title captions the standard error box.
    app.Title = "Calidor";
}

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
