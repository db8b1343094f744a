// SPDX-License-Identifier: GPL-2.0-or-later
// Scratch folders, environment settings, whole-file reads and writes and a
// private configuration home that the tests of every part share.
#pragma once

#include <string>
#include <vector>

// A private folder, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Sets (value) or removes (nullptr) an environment variable for a scope.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string name_;
    bool had_ = false;
    std::string old_;
};

std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& content);

// A temporary folder that is $XDG_CONFIG_HOME while the object lives.
class ScopedConfigHome {
public:
    const std::string& Path() const { return dir_.Path(); }
    std::string HivePath() const { return dir_.File("calidor/user.reg"); }

    // Writes the hive file from REGEDIT4 lines (the header is added; lines
    // end in CRLF, as regedit writes them).
    void WriteHive(const std::vector<std::string>& lines) const;
    std::string ReadHive() const;

private:
    TempDir dir_;
    ScopedEnvironment setting_{"XDG_CONFIG_HOME", dir_.Path().c_str()};
};
