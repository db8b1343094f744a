// SPDX-License-Identifier: GPL-2.0-or-later
// A fresh $XDG_CONFIG_HOME per test, so each test sees its own registry
// store, autostart folder and instance marker, and a fresh Linux host, so no
// key handle outlives its test.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "TempFiles.h"
#include "platform/linux/LinuxRegistryHost.h"
#include "platform/linux/Win32Host.h"

class TempConfigHome : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    const std::string& Home() const { return home_->Path(); }
    std::string HiveFolder() const { return Home() + "/calidor"; }
    std::string HivePath() const { return home_->HivePath(); }
    std::string AutostartFolder() const { return Home() + "/autostart"; }

    static std::string ReadFile(const std::string& path);
    static void WriteFile(const std::string& path, const std::string& content);
    static std::vector<std::string> ListFolder(const std::string& folder);
    static mode_t ModeOf(const std::string& path);

    // Makes the hive folder readable but not writable for the process that
    // then calls DropPrivileges (permissions do not stop root, so root hands
    // the folder to nobody and becomes nobody in a child process).
    void MakeHiveFolderReadOnly();
    static bool DropPrivileges();

    LinuxRegistryHost host_;

private:
    std::unique_ptr<ScopedConfigHome> home_;
    std::unique_ptr<ScopedWin32Host> scope_;
};
