// SPDX-License-Identifier: GPL-2.0-or-later
#include "RecordingHost.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// A string is wrapped in double quotes, so abc becomes "abc"; a null pointer is written as NULL.
std::string Str(LPCSTR s) { return s ? "\"" + std::string(s) + "\"" : "NULL"; }

// The value is written in uppercase hex with a 0x prefix, so 35 becomes 0x23. The 16-byte buffer
// holds the longest value, 0xFFFFFFFF, with its terminator.
std::string Hex(DWORD v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", static_cast<unsigned>(v));
    return buf;
}

// A handle is written as hex of its numeric value.
template <typename Kind>
std::string Hex(Win32Handle<Kind> handle) {
    return Hex(handle.Value());
}

std::string Dec(long long v) { return std::to_string(v); }

// The two positioning sentinels are written by name; any other window is written in hex.
std::string Window(HWND w) {
    if (w == HWND_TOPMOST) return "HWND_TOPMOST";
    if (w == HWND_NOTOPMOST) return "HWND_NOTOPMOST";
    return Hex(w);
}

std::string Bool(BOOL b) { return b ? "TRUE" : "FALSE"; }

// Arguments are joined with ", ". An empty list gives an empty string, so a call with no arguments
// records as Name().
std::string Args(std::initializer_list<std::string> args) {
    std::string out;
    for (const auto& a : args) {
        if (!out.empty()) out += ", ";
        out += a;
    }
    return out;
}

std::string Call(const char* name, std::initializer_list<std::string> args) {
    return std::string(name) + "(" + Args(args) + ")";
}

}  // namespace

// compare against the prefix's length is false when the call is shorter than the prefix. An empty
// prefix matches every call.
std::vector<std::string> RecordingHost::CallsOf(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& c : calls_)
        if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
    return out;
}

// A null info records the size as 0. The call succeeds only when the size field equals
// sizeof(OSVERSIONINFOA), and then only dwPlatformId is filled, from the scripted platformId.
BOOL RecordingHost::GetVersionExA(LPOSVERSIONINFOA info) {
    Record(Call("GetVersionExA", {Dec(info ? info->dwOSVersionInfoSize : 0)}));
    if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) return FALSE;
    info->dwPlatformId = platformId;
    return TRUE;
}

// When giveIOPresent is false, the open fails with INVALID_HANDLE_VALUE; otherwise each call gets
// a fresh handle.
HANDLE RecordingHost::CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES, DWORD disposition,
                                  DWORD attributes, HANDLE) {
    Record(Call("CreateFileA", {Str(name), Hex(access), Hex(share), Dec(disposition), Hex(attributes)}));
    return giveIOPresent ? NewHandle() : INVALID_HANDLE_VALUE;
}

BOOL RecordingHost::CloseHandle(HANDLE handle) {
    Record(Call("CloseHandle", {Hex(handle)}));
    return TRUE;
}

// An empty HANDLE means no other instance holds the mutex. mutexExists scripts the opposite
// answer.
HANDLE RecordingHost::OpenMutexA(DWORD access, BOOL inherit, LPCSTR name) {
    Record(Call("OpenMutexA", {Hex(access), Bool(inherit), Str(name)}));
    return mutexExists ? NewHandle() : HANDLE{};
}

HANDLE RecordingHost::CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name) {
    Record(Call("CreateMutexA", {Bool(initialOwner), Str(name)}));
    return NewHandle();
}

// The same fixed pseudo-handle is returned on every call.
HANDLE RecordingHost::GetCurrentProcess() {
    Record("GetCurrentProcess()");
    return HANDLE{0xFFFFFFFFu};
}

// The token is written only on success; a scripted failure leaves it untouched.
BOOL RecordingHost::OpenProcessToken(HANDLE process, DWORD access, PHANDLE token) {
    Record(Call("OpenProcessToken", {Hex(process), Hex(access)}));
    if (!openProcessTokenSucceeds) return FALSE;
    *token = NewHandle();
    return TRUE;
}

// After the scripted failure check, the real lookup fills the LUID.
BOOL RecordingHost::LookupPrivilegeValueA(LPCSTR systemName, LPCSTR name, PLUID luid) {
    Record(Call("LookupPrivilegeValueA", {Str(systemName), Str(name)}));
    if (!lookupPrivilegeSucceeds) return FALSE;
    return real_.LookupPrivilegeValueA(systemName, name, luid);
}

// Only the first privilege's LUID low part and attributes are recorded. A count of 0 records {0},
// a null state records NULL, and the call always returns TRUE.
BOOL RecordingHost::AdjustTokenPrivileges(HANDLE token, BOOL disableAll, PTOKEN_PRIVILEGES newState, DWORD bufferLength,
                                          PTOKEN_PRIVILEGES previousState, LPDWORD returnLength) {
    std::string state = "NULL";
    if (newState) {
        state = "{" + Dec(newState->PrivilegeCount);
        if (newState->PrivilegeCount >= 1)
            state += ", " + Dec(newState->Privileges[0].Luid.LowPart) + ", " + Hex(newState->Privileges[0].Attributes);
        state += "}";
    }
    Record(Call("AdjustTokenPrivileges", {Hex(token), Bool(disableAll), state, Dec(bufferLength),
                                          previousState ? "ptr" : "NULL", returnLength ? "ptr" : "NULL"}));
    return TRUE;
}

// With no scripted path, the real call answers. Otherwise the path is copied and cut to fit: a
// 10-character path with size 5 copies 4 characters plus the terminator and returns 4.
DWORD RecordingHost::GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
    Record(Call("GetModuleFileNameA", {Hex(module), Dec(size)}));
    if (!modulePath) return real_.GetModuleFileNameA(module, buffer, size);
    if (!buffer || size == 0) return 0;
    const DWORD n = modulePath->size() < size ? static_cast<DWORD>(modulePath->size()) : size - 1;
    std::memcpy(buffer, modulePath->data(), n);
    buffer[n] = '\0';
    return n;
}

// Each registry call runs on the real store first, so the record can end with the real return
// code, such as " = 0".
LONG RecordingHost::RegOpenKeyExA(HKEY root, LPCSTR subKey, DWORD options, DWORD access, PHKEY result) {
    const LONG rc = real_.RegOpenKeyExA(root, subKey, options, access, result);
    Record(Call("RegOpenKeyExA", {Hex(root), Str(subKey)}) + " = " + Dec(rc));
    return rc;
}

LONG RecordingHost::RegCreateKeyExA(HKEY root, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options,
                                    REGSAM access, LPSECURITY_ATTRIBUTES security, PHKEY result,
                                    LPDWORD disposition) {
    const LONG rc =
        real_.RegCreateKeyExA(root, subKey, reserved, keyClass, options, access, security, result, disposition);
    Record(Call("RegCreateKeyExA", {Hex(root), Str(subKey)}) + " = " + Dec(rc));
    return rc;
}

// No argument is recorded for the key, only the return code.
LONG RecordingHost::RegCloseKey(HKEY key) {
    const LONG rc = real_.RegCloseKey(key);
    Record(Call("RegCloseKey", {}) + " = " + Dec(rc));
    return rc;
}

LONG RecordingHost::RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                     LPDWORD size) {
    const LONG rc = real_.RegQueryValueExA(key, name, reserved, type, data, size);
    // Size-only queries come in pairs with the real read: record the read.
    if (data) Record(Call("RegQueryValueExA", {Str(name)}) + " = " + Dec(rc));
    return rc;
}

LONG RecordingHost::RegSetValueExA(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size) {
    const LONG rc = real_.RegSetValueExA(key, name, reserved, type, data, size);
    Record(Call("RegSetValueExA", {Str(name), Dec(type), Dec(size)}) + " = " + Dec(rc));
    return rc;
}

LONG RecordingHost::RegDeleteValueA(HKEY key, LPCSTR name) {
    const LONG rc = real_.RegDeleteValueA(key, name);
    Record(Call("RegDeleteValueA", {Str(name)}) + " = " + Dec(rc));
    return rc;
}

// Only the flags and message id are recorded; the text comes from the real call.
DWORD RecordingHost::FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer,
                                    DWORD size, va_list* arguments) {
    Record(Call("FormatMessageA", {Hex(flags), Dec(messageId)}));
    return real_.FormatMessageA(flags, source, messageId, languageId, buffer, size, arguments);
}

BOOL RecordingHost::sndPlaySoundA(LPCSTR name, UINT flags) {
    Record(Call("sndPlaySoundA", {Str(name), Hex(flags)}));
    return TRUE;
}

BOOL RecordingHost::ExitWindowsEx(UINT flags, DWORD reserved) {
    Record(Call("ExitWindowsEx", {Dec(flags), Dec(reserved)}));
    return TRUE;
}

BOOL RecordingHost::SetSystemPowerState(BOOL suspend, BOOL force) {
    Record(Call("SetSystemPowerState", {Bool(suspend), Bool(force)}));
    return TRUE;
}

HINSTANCE RecordingHost::ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                                       int show) {
    Record(Call("ShellExecuteA", {Hex(owner), Str(verb), Str(file), Str(parameters), Str(directory), Dec(show)}));
    return HINSTANCE{42};  // above 32: success
}

// Messages 0 to 2 are recorded by name, others in decimal. Null data is recorded and fails without
// adding to notifyRecords. The tip is read up to 64 characters, so a tip with no terminator is not
// read past the field. Each successful call appends a copy of the record.
BOOL RecordingHost::Shell_NotifyIconA(DWORD message, PNOTIFYICONDATAA data) {
    static const char* const names[] = {"NIM_ADD", "NIM_MODIFY", "NIM_DELETE"};
    const std::string msg = message < 3 ? names[message] : Dec(message);
    if (!data) {
        Record(Call("Shell_NotifyIconA", {msg, "NULL"}));
        return FALSE;
    }
    std::string fields =
        "{" + Dec(data->cbSize) + ", " + Hex(data->hWnd) + ", " + Hex(data->uID) + ", " + Hex(data->uFlags);
    if (data->uFlags & NIF_MESSAGE) fields += ", msg " + Dec(data->uCallbackMessage);
    if (data->uFlags & NIF_ICON) fields += ", icon " + Hex(data->hIcon);
    if (data->uFlags & NIF_TIP) fields += ", tip " + Str(std::string(data->szTip, strnlen(data->szTip, 64)).c_str());
    fields += "}";
    Record(Call("Shell_NotifyIconA", {msg, fields}));
    notifyRecords.push_back(*data);
    return TRUE;
}

// insertAfter goes through Window, so the topmost sentinels are recorded by name.
BOOL RecordingHost::SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    Record(Call("SetWindowPos", {Hex(window), Window(insertAfter), Dec(x), Dec(y), Dec(cx), Dec(cy), Hex(flags)}));
    return TRUE;
}

BOOL RecordingHost::GetCursorPos(LPPOINT point) {
    Record("GetCursorPos()");
    if (!point) return FALSE;
    *point = cursorPos;
    return TRUE;
}

HWND RecordingHost::GetForegroundWindow() {
    Record("GetForegroundWindow()");
    return foregroundWindow;
}

// The window is remembered, so a later GetForegroundWindow returns it.
BOOL RecordingHost::SetForegroundWindow(HWND window) {
    Record(Call("SetForegroundWindow", {Hex(window)}));
    foregroundWindow = window;
    return TRUE;
}

// Only SPI_GETWORKAREA with a non-null buffer is answered, with the scripted workArea; every other
// request fails.
BOOL RecordingHost::SystemParametersInfoA(UINT action, UINT param, LPVOID data, UINT winIni) {
    Record(Call("SystemParametersInfoA", {Dec(action), Dec(param), data ? "ptr" : "NULL", Dec(winIni)}));
    if (action != SPI_GETWORKAREA || !data) return FALSE;
    *static_cast<RECT*>(data) = workArea;
    return TRUE;
}

// Only the screen width and height are scripted; any other metric reads 0.
int RecordingHost::GetSystemMetrics(int index) {
    Record(Call("GetSystemMetrics", {Dec(index)}));
    if (index == SM_CXSCREEN) return screenWidth;
    if (index == SM_CYSCREEN) return screenHeight;
    return 0;
}

BOOL RecordingHost::ShowWindow(HWND window, int command) {
    Record(Call("ShowWindow", {Hex(window), Dec(command)}));
    return TRUE;
}

// Every box returns the same scripted messageBoxResult, whatever its buttons.
int RecordingHost::MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    Record(Call("MessageBoxA", {Hex(owner), Str(text), Str(caption), Hex(type)}));
    return messageBoxResult;
}

// An unset openFileResult returns FALSE, as a cancel does. The copy is cut to nMaxFile - 1
// characters: nMaxFile 4 with "abcdef" gives "abc".
BOOL RecordingHost::GetOpenFileNameA(LPOPENFILENAMEA ofn) {
    Record(Call("GetOpenFileNameA", {ofn && ofn->lpstrFile ? Str(ofn->lpstrFile) : "NULL"}));
    if (!ofn || !openFileResult || !ofn->lpstrFile || ofn->nMaxFile == 0) return FALSE;
    const size_t n = std::min<size_t>(openFileResult->size(), ofn->nMaxFile - 1);
    std::memcpy(ofn->lpstrFile, openFileResult->data(), n);
    ofn->lpstrFile[n] = '\0';
    return TRUE;
}
