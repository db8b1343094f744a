// SPDX-License-Identifier: GPL-2.0-or-later
#include "Registry.h"

#include <cstdio>
#include <cstring>

namespace {

// The system's words for a registry call's error code, without the line end
// Windows puts after them; empty when it has none.
std::string SystemMessage(LONG code) {
    char text[512] = {};
    // FormatMessageA returns the count of characters it wrote, and 0 when the system has no text
    // for the code, so n starts at 0 then and the result is empty.
    DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                               static_cast<DWORD>(code), 0, text, sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' ')) --n;
    return std::string(text, n);
}

std::string Quoted(const std::string& name) { return "'" + name + "'"; }

// Codes without a case are named by number: type 99 gives "value of type 99".
std::string TypeName(DWORD type) {
    switch (type) {
        case REG_NONE:
            return "REG_NONE";
        case REG_SZ:
            return "REG_SZ";
        case REG_EXPAND_SZ:
            return "REG_EXPAND_SZ";
        case REG_BINARY:
            return "REG_BINARY";
        case REG_DWORD:
            return "REG_DWORD";
        case REG_MULTI_SZ:
            return "REG_MULTI_SZ";
        case REG_QWORD:
            return "REG_QWORD";
        default:
            return "value of type " + std::to_string(type);
    }
}

// The message goes in the box, and the reason goes to the log. Being noreturn, the checks in
// ReadInteger and ReadString need no return after a call.
[[noreturn]] void GetDataFailed(const std::string& name, std::string reason) {
    throw ERegistryException("Failed to get data for " + Quoted(name), std::move(reason));
}

// InvalidType("X", REG_SZ, "a REG_DWORD") gives the reason "'X' is a REG_SZ, not a REG_DWORD".
[[noreturn]] void InvalidType(const std::string& name, DWORD type, const char* wanted) {
    throw ERegistryException("Invalid data type for " + Quoted(name),
                             Quoted(name) + " is a " + TypeName(type) + ", not " + wanted);
}

[[noreturn]] void SetDataFailed(const std::string& name) {
    throw ERegistryException("Failed to set data for " + Quoted(name));
}

}  // namespace

TRegistry::TRegistry() = default;

// CloseKey raises when the commit fails, and an exception leaving a destructor would end the
// program, so it is printed instead.
TRegistry::~TRegistry() {
    try {
        CloseKey();
    } catch (const Exception& e) {
        std::fprintf(stderr, "calidor: %s\n", e.what());
    }
}

void TRegistry::SetRootKey(HKEY root) {
    // The open key belongs to the old root, so it is closed, and may raise, before the root
    // changes.
    CloseKey();
    root_ = root;
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
    // The previous key is committed first; its failure raises here before the new key is tried,
    // and any failure below leaves no key open.
    CloseKey();
    // A leading backslash names the key from the root, as the framework allows.
    const std::string path = !key.empty() && key.front() == '\\' ? key.substr(1) : key;
    HKEY opened{};
    LONG rc;
    if (canCreate) {
        DWORD disposition = 0;
        rc = ::RegCreateKeyExA(root_, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                               &opened, &disposition);
    } else {
        rc = ::RegOpenKeyExA(root_, path.c_str(), 0, KEY_ALL_ACCESS, &opened);
    }
    if (rc != ERROR_SUCCESS) {
        // The framework only answers false here, and the writes that follow
        // fail with a message of their own: the store's reason would be lost.
        const std::string why = SystemMessage(rc);
        if (canCreate && !why.empty()) std::fprintf(stderr, "calidor: cannot open registry key %s: %s\n",
                                                     Quoted(path).c_str(), why.c_str());
        return false;
    }
    current_ = opened;
    currentPath_ = path;
    return true;
}

// current_ is cleared before the close, so after a throw no key is open and a later CloseKey, the
// destructor's included, does not close the handle again.
void TRegistry::CloseKey() {
    if (!current_) return;
    const HKEY closing = current_;
    current_ = nullptr;
    const LONG rc = ::RegCloseKey(closing);
    if (rc == ERROR_SUCCESS) return;
    std::string why = SystemMessage(rc);
    // When the system has no words for the code, the number stands in: code 1234 gives "error
    // 1234".
    if (why.empty()) why = "error " + std::to_string(rc);
    throw ERegistryException("Failed to save registry key " + Quoted(currentPath_) + ": " + why);
}

int TRegistry::ReadInteger(const std::string& name) {
    // A shorter REG_DWORD reads zero-extended; a longer value does not fit.
    BYTE data[4] = {};
    DWORD type = REG_NONE;
    DWORD size = sizeof data;
    // size goes in as 4. On success it is the bytes read, so a 2-byte value leaves data[2] and
    // data[3] zero. On ERROR_MORE_DATA it is the size needed: an 8-byte REG_DWORD reports "holds 8
    // bytes".
    const LONG rc = ::RegQueryValueExA(current_, name.c_str(), nullptr, &type, data, &size);
    if (rc == ERROR_MORE_DATA) {
        GetDataFailed(name, type == REG_DWORD ? Quoted(name) + " holds " + std::to_string(size) +
                                                    " bytes, more than the 4 of a REG_DWORD"
                                              : Quoted(name) + " is a " + TypeName(type) + ", not a REG_DWORD");
    }
    if (!current_) GetDataFailed(name, "the key is missing");
    if (rc == ERROR_FILE_NOT_FOUND) GetDataFailed(name, Quoted(name) + " is missing");
    if (rc != ERROR_SUCCESS) GetDataFailed(name, Quoted(name) + " cannot be read (error " + std::to_string(rc) + ")");
    // A value of another type that fit in 4 bytes, such as a short REG_SZ, is rejected here.
    if (type != REG_DWORD) InvalidType(name, type, "a REG_DWORD");
    // The bytes are little-endian. data[3] is widened first because a byte promoted to int and
    // shifted by 24 could pass the int's range. Bytes FF FF FF FF read as -1.
    const std::uint32_t n = data[0] | data[1] << 8 | data[2] << 16 | static_cast<std::uint32_t>(data[3]) << 24;
    return static_cast<int>(n);
}

bool TRegistry::ReadBool(const std::string& name) { return ReadInteger(name) != 0; }

std::string TRegistry::ReadString(const std::string& name) {
    // One read in the common case; a longer value is read again at its size.
    std::string text(MAX_PATH, '\0');
    DWORD type = REG_NONE;
    for (;;) {
        DWORD size = static_cast<DWORD>(text.size());
        const LONG rc =
            ::RegQueryValueExA(current_, name.c_str(), nullptr, &type, reinterpret_cast<LPBYTE>(text.data()), &size);
        // On ERROR_MORE_DATA, size holds the length needed, and the read is tried again with a
        // buffer that large.
        if (rc == ERROR_MORE_DATA && size > text.size()) {
            text.assign(size, '\0');
            continue;
        }
        // Every failed read, not only a missing value, yields "".
        if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA) return "";
        if (type != REG_SZ && type != REG_EXPAND_SZ) InvalidType(name, type, "a string");
        if (rc != ERROR_SUCCESS) GetDataFailed(name, {});
        // size counts the bytes returned, a stored terminating NUL included; the strlen below
        // drops it.
        text.resize(size);
        break;
    }
    // The text ends at the first NUL, whether or not the value was stored with one.
    text.resize(std::strlen(text.c_str()));
    return text;
}

void TRegistry::WriteInteger(const std::string& name, int value) {
    // Two's complement little-endian, so -1 is stored as FF FF FF FF and ReadInteger returns it as
    // -1.
    const auto n = static_cast<std::uint32_t>(value);
    const BYTE data[4] = {static_cast<BYTE>(n), static_cast<BYTE>(n >> 8), static_cast<BYTE>(n >> 16),
                          static_cast<BYTE>(n >> 24)};
    if (::RegSetValueExA(current_, name.c_str(), 0, REG_DWORD, data, sizeof data) != ERROR_SUCCESS) SetDataFailed(name);
}

void TRegistry::WriteBool(const std::string& name, bool value) { WriteInteger(name, value ? 1 : 0); }

void TRegistry::WriteString(const std::string& name, const std::string& value) {
    // The size counts the terminating NUL, which is stored with the text.
    const auto size = static_cast<DWORD>(value.size() + 1);
    if (::RegSetValueExA(current_, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), size) !=
        ERROR_SUCCESS) {
        SetDataFailed(name);
    }
}

bool TRegistry::ValueExists(const std::string& name) {
    DWORD type = REG_NONE;
    DWORD size = 0;
    // With no buffer the call only reports type and size; success means the value exists.
    return ::RegQueryValueExA(current_, name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
}

bool TRegistry::DeleteValue(const std::string& name) {
    // Any failure, a missing value included, answers false.
    return ::RegDeleteValueA(current_, name.c_str()) == ERROR_SUCCESS;
}
