// SPDX-License-Identifier: GPL-2.0-or-later
#include "TempFiles.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

// mkdtemp replaces the XXXXXX in place in the writable buffer and creates the folder with mode
// 0700.
TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "calidor-test-XXXXXX").string();
    // Every test that asks for a folder writes into it: without one there is no test.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

// The error_code overload keeps a failed removal from throwing out of the destructor.
TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

// had_ tells an unset variable apart from one set to an empty value, so the destructor restores
// the exact earlier state. A null value unsets the variable.
ScopedEnvironment::ScopedEnvironment(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) {
        had_ = true;
        old_ = old;
    }
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
}

ScopedEnvironment::~ScopedEnvironment() { had_ ? ::setenv(name_.c_str(), old_.c_str(), 1) : ::unsetenv(name_.c_str()); }

// A file that cannot be opened gives an empty string.
std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// An existing file is truncated; a failure to open or write is not reported.
void WriteWholeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

// The calidor folder is created first, then the hive file is written. The text starts with
// REGEDIT4 and a blank line, every line ends in CRLF, and a blank line closes the file.
void ScopedConfigHome::WriteHive(const std::vector<std::string>& lines) const {
    std::filesystem::create_directories(dir_.File("calidor"));
    std::string text = "REGEDIT4\r\n\r\n";
    for (const std::string& line : lines) text += line + "\r\n";
    text += "\r\n";
    WriteWholeFile(HivePath(), text);
}

std::string ScopedConfigHome::ReadHive() const { return ReadWholeFile(HivePath()); }
