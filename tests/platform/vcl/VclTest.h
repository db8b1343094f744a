// SPDX-License-Identifier: GPL-2.0-or-later
// A fresh application object per test over the recording Win32 host, so each
// test sees its own record of message boxes and its own main form.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "platform/vcl/Vcl.h"
#include "RecordingHost.h"
#include "platform/linux/Win32Host.h"

// Records as the recording host does, and can act while a box is "up".
class BoxHost : public RecordingHost {
public:
    std::function<void()> whileBoxUp;
    int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) override {
        const int result = RecordingHost::MessageBoxA(owner, text, caption, type);
        if (whileBoxUp) {
            auto hook = std::move(whileBoxUp);
            hook();
        }
        return result;
    }
};

class VclTest : public ::testing::Test {
protected:
    void SetUp() override {
        scope_ = std::make_unique<ScopedWin32Host>(host);
        app = std::make_unique<TApplication>();
        app->Initialize();
        app->Title = "Calidor";
    }
    void TearDown() override {
        app.reset();
        scope_.reset();
    }

    // The standard error box as the recording host writes it down.
    std::string ErrorBox(const std::string& message) const {
        char owner[16];
        std::snprintf(owner, sizeof owner, "0x%X", app->Handle().Value());
        return "MessageBoxA(" + std::string(owner) + ", \"" + message + "\", \"Calidor\", 0x10)";
    }

    BoxHost host;
    std::unique_ptr<TApplication> app;

private:
    std::unique_ptr<ScopedWin32Host> scope_;
};
