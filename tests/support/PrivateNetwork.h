// SPDX-License-Identifier: GPL-2.0-or-later
// The single-instance marker is a name in the network namespace's abstract
// socket space: tests that start the program, or take the marker themselves,
// run in a network namespace of their own, so tests running side by side
// never see each other's marker (nor that of a Calidor on the desktop).
#pragma once

#include <gtest/gtest.h>

#include <string>

// Moves the calling process, and everything it starts from now on, into a
// new network namespace: as root directly, otherwise inside a new user
// namespace that maps the caller's own ids. Call it while the process has a
// single thread. Returns an empty string, or why it failed.
std::string EnterPrivateNetworkNamespace();

// Registered once per test program (AddGlobalTestEnvironment): every test of
// it runs in the private namespace, entered before the first test starts any
// thread.
class PrivateNetworkEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        const std::string failure = EnterPrivateNetworkNamespace();
        ASSERT_TRUE(failure.empty()) << failure;
    }
};
