// SPDX-License-Identifier: GPL-2.0-or-later
// The framework's exception classes. Qt-free: the registry wrapper and the
// core raise them too.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

class ERegistryException : public Exception {
public:
    explicit ERegistryException(const std::string& message, std::string reason = {})
        : Exception(message), reason_(std::move(reason)) {}

    // What the registry held, in plainer words than the message, for the
    // log rather than the box ("'CTempLimit' is a REG_SZ, not a REG_DWORD");
    // empty when the message says it all.
    const std::string& Reason() const { return reason_; }

private:
    std::string reason_;
};
