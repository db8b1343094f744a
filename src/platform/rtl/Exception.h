// The framework's exception classes. Qt-free: the registry wrapper and the
// core raise them too.
#pragma once

#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

class ERegistryException : public Exception {
public:
    using Exception::Exception;
};
