// SPDX-License-Identifier: GPL-2.0-or-later
// The Win32 API the program is written against, as Linux builds see it: each
// call, record and constant the program uses, with the name, parameters and
// value the Windows headers give it. The program includes Windows.h, which is
// <windows.h> itself on Windows; the test command compiles the program's
// units against both.
//
// Handles are 32-bit values as on 32-bit Windows, so the records keep their
// documented sizes. Every call forwards to the host the Linux entry point
// installs (platform/linux/Win32Host.h): the Linux host does the real thing,
// the recording host records the call for tests.
#pragma once

#include <compare>
#include <cstdarg>
#include <cstddef>
#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using UINT = std::uint32_t;
using BOOL = std::int32_t;
using CHAR = char;
using LPSTR = char*;
using LPCSTR = const char*;
using LPVOID = void*;
using LPBYTE = BYTE*;
using LPDWORD = DWORD*;
using LPCVOID = const void*;
// Pointer-sized, as on every Windows: 32 bits on x86, 64 on x86-64.
using UINT_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using ULONG_PTR = std::uintptr_t;
using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;
using ACCESS_MASK = DWORD;
using REGSAM = ACCESS_MASK;

// Handles: opaque 32-bit values, each kind a type of its own (as Windows'
// STRICT makes them), so a window handle given where an icon, a key or a
// kernel object belongs does not compile. The program uses them as Windows
// code can: NULL or nullptr for "no handle", comparisons, a test for
// non-null. Only the Linux realisation makes one from a value, by naming its
// kind (HWND{0x23}), and reads it back (Value()).
template <typename Kind>
class Win32Handle {
public:
    constexpr Win32Handle() = default;
    constexpr Win32Handle(std::nullptr_t) {}
    constexpr explicit Win32Handle(std::uint32_t value) : value_(value) {}
    constexpr std::uint32_t Value() const { return value_; }
    constexpr explicit operator bool() const { return value_ != 0; }
    friend constexpr auto operator<=>(Win32Handle, Win32Handle) = default;

private:
    std::uint32_t value_ = 0;
};

using HANDLE = Win32Handle<struct KernelObjectKind>;
using HWND = Win32Handle<struct WindowKind>;
using HICON = Win32Handle<struct IconKind>;
using HINSTANCE = Win32Handle<struct ModuleKind>;
using HMODULE = HINSTANCE;  // one type on Windows too
using HKEY = Win32Handle<struct RegistryKeyKind>;
using PHANDLE = HANDLE*;
using PHKEY = HKEY*;

constexpr BOOL FALSE = 0;
constexpr BOOL TRUE = 1;

constexpr HANDLE INVALID_HANDLE_VALUE{0xFFFFFFFFu};

// Window handles HWND_TOPMOST (-1) and HWND_NOTOPMOST (-2) as 32-bit values.
constexpr HWND HWND_TOPMOST{0xFFFFFFFFu};
constexpr HWND HWND_NOTOPMOST{0xFFFFFFFEu};

// --- records ---------------------------------------------------------------

struct POINT {
    LONG x;
    LONG y;
};
using LPPOINT = POINT*;

struct RECT {
    LONG left;
    LONG top;
    LONG right;   // first column outside
    LONG bottom;  // first row outside
};

struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
};
using LPOSVERSIONINFOA = OSVERSIONINFOA*;
static_assert(sizeof(OSVERSIONINFOA) == 148);

constexpr DWORD VER_PLATFORM_WIN32s = 0;
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// The tray record as Windows 95 and NT 4.0 know it. It grew later (a longer
// tip, balloons); a program for those systems fills this first part and says
// so in cbSize, NOTIFYICONDATAA_V1_SIZE, which every later Windows accepts.
struct NOTIFYICONDATAA {
    DWORD cbSize;
    HWND hWnd;
    UINT uID;
    UINT uFlags;
    UINT uCallbackMessage;
    HICON hIcon;
    CHAR szTip[64];
};
using PNOTIFYICONDATAA = NOTIFYICONDATAA*;
constexpr DWORD NOTIFYICONDATAA_V1_SIZE = 88;
static_assert(sizeof(NOTIFYICONDATAA) == NOTIFYICONDATAA_V1_SIZE);

constexpr DWORD NIM_ADD = 0;
constexpr DWORD NIM_MODIFY = 1;
constexpr DWORD NIM_DELETE = 2;
constexpr UINT NIF_MESSAGE = 0x1;
constexpr UINT NIF_ICON = 0x2;
constexpr UINT NIF_TIP = 0x4;

struct LUID {
    DWORD LowPart;
    LONG HighPart;
};
using PLUID = LUID*;

struct LUID_AND_ATTRIBUTES {
    LUID Luid;
    DWORD Attributes;
};

struct TOKEN_PRIVILEGES {
    DWORD PrivilegeCount;
    LUID_AND_ATTRIBUTES Privileges[1];
};
using PTOKEN_PRIVILEGES = TOKEN_PRIVILEGES*;
static_assert(sizeof(TOKEN_PRIVILEGES) == 16);

constexpr DWORD SE_PRIVILEGE_ENABLED = 0x2;
constexpr DWORD STANDARD_RIGHTS_REQUIRED = 0x000F0000;
constexpr DWORD TOKEN_ASSIGN_PRIMARY = 0x0001;
constexpr DWORD TOKEN_DUPLICATE = 0x0002;
constexpr DWORD TOKEN_IMPERSONATE = 0x0004;
constexpr DWORD TOKEN_QUERY = 0x0008;
constexpr DWORD TOKEN_QUERY_SOURCE = 0x0010;
constexpr DWORD TOKEN_ADJUST_PRIVILEGES = 0x0020;
constexpr DWORD TOKEN_ADJUST_GROUPS = 0x0040;
constexpr DWORD TOKEN_ADJUST_DEFAULT = 0x0080;
// Every token right of Windows NT 4.0, what TOKEN_ALL_ACCESS meant then;
// TOKEN_ALL_ACCESS has since grown by TOKEN_ADJUST_SESSIONID.
constexpr DWORD TOKEN_ALL_ACCESS_P = STANDARD_RIGHTS_REQUIRED | TOKEN_ASSIGN_PRIMARY | TOKEN_DUPLICATE |
                                     TOKEN_IMPERSONATE | TOKEN_QUERY | TOKEN_QUERY_SOURCE | TOKEN_ADJUST_PRIVILEGES |
                                     TOKEN_ADJUST_GROUPS | TOKEN_ADJUST_DEFAULT;
static_assert(TOKEN_ALL_ACCESS_P == 0xF00FF);
constexpr LPCSTR SE_SHUTDOWN_NAME = "SeShutdownPrivilege";

struct WINDOWPOS {
    HWND hwnd;
    HWND hwndInsertAfter;
    int x;
    int y;
    int cx;
    int cy;
    UINT flags;
};
using PWINDOWPOS = WINDOWPOS*;

// The open-file dialog record, reduced to the fields the program uses.
struct OPENFILENAMEA {
    DWORD lStructSize;
    HWND hwndOwner;
    LPCSTR lpstrFilter;  // "Description\0pattern\0\0"
    LPSTR lpstrFile;     // in: initial name; out: chosen name
    DWORD nMaxFile;
    DWORD Flags;
};
using LPOPENFILENAMEA = OPENFILENAMEA*;

// --- constants ---------------------------------------------------------------

constexpr UINT WM_WINDOWPOSCHANGING = 0x0046;  // 70
constexpr UINT WM_NCHITTEST = 0x0084;          // 132
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;      // 514
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;  // 515
constexpr UINT WM_RBUTTONDOWN = 0x0204;    // 516
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_MBUTTONUP = 0x0208;    // 520
constexpr UINT WM_MBUTTONDOWN = 0x0207;  // 519

constexpr LRESULT HTCLIENT = 1;
constexpr LRESULT HTCAPTION = 2;

constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_SHOWWINDOW = 0x0040;

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;

constexpr UINT SPI_GETWORKAREA = 48;
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;

constexpr UINT MB_OK = 0x0;
constexpr UINT MB_ICONERROR = 0x10;
constexpr int IDOK = 1;

constexpr DWORD WS_POPUP = 0x80000000u;
constexpr DWORD WS_CAPTION = 0x00C00000u;
constexpr DWORD WS_BORDER = 0x00800000u;
constexpr DWORD WS_DLGFRAME = 0x00400000u;
constexpr DWORD WS_SYSMENU = 0x00080000u;
constexpr DWORD WS_THICKFRAME = 0x00040000u;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000u;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000u;

constexpr UINT SND_ASYNC = 0x0001;
constexpr UINT SND_NODEFAULT = 0x0002;

constexpr UINT EWX_LOGOFF = 0x0;
constexpr UINT EWX_SHUTDOWN = 0x1;
constexpr UINT EWX_REBOOT = 0x2;
constexpr UINT EWX_FORCE = 0x4;

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;

constexpr DWORD MUTEX_ALL_ACCESS = 0x001F0001;

constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;

constexpr DWORD MAX_PATH = 260;

// Registry.
constexpr HKEY HKEY_CLASSES_ROOT{0x80000000u};
constexpr HKEY HKEY_CURRENT_USER{0x80000001u};
constexpr HKEY HKEY_LOCAL_MACHINE{0x80000002u};

constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_ACCESS_DENIED = 5;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_WRITE_FAULT = 29;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_MORE_DATA = 234;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD KEY_ALL_ACCESS = 0xF003F;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// --- calls -------------------------------------------------------------------
// Every call the program makes, declared here once and nowhere else:
//   X(result, name, (parameters), (arguments), what a host without it answers)
// Parameters are the Windows API's, in number, order and type. The program calls
// the free functions declared below; each forwards to the installed host
// (Win32Host.h), which realises the call as a method of the same name.
// A new call is one line here plus one realisation in each host.

// The process itself: version, the port driver, the single-instance marker,
// the shutdown privilege and the module's path.
#define CALIDOR_WIN32_PROCESS_CALLS(X)                                                                                \
    X(BOOL, GetVersionExA, (LPOSVERSIONINFOA info), (info), FALSE)                                                    \
    X(HANDLE, CreateFileA,                                                                                            \
      (LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD attributes,    \
       HANDLE templateFile),                                                                                          \
      (name, access, share, security, disposition, attributes, templateFile), INVALID_HANDLE_VALUE)                   \
    X(BOOL, CloseHandle, (HANDLE handle), (handle), FALSE)                                                            \
    X(HANDLE, OpenMutexA, (DWORD access, BOOL inherit, LPCSTR name), (access, inherit, name), HANDLE{})               \
    X(HANDLE, CreateMutexA, (LPSECURITY_ATTRIBUTES security, BOOL initialOwner, LPCSTR name),                         \
      (security, initialOwner, name), HANDLE{})                                                                       \
    X(HANDLE, GetCurrentProcess, (), (), HANDLE{})                                                                    \
    X(BOOL, OpenProcessToken, (HANDLE process, DWORD access, PHANDLE token), (process, access, token), FALSE)         \
    X(BOOL, LookupPrivilegeValueA, (LPCSTR systemName, LPCSTR name, PLUID luid), (systemName, name, luid), FALSE)     \
    X(BOOL, AdjustTokenPrivileges,                                                                                    \
      (HANDLE token, BOOL disableAll, PTOKEN_PRIVILEGES newState, DWORD bufferLength,                                 \
       PTOKEN_PRIVILEGES previousState, LPDWORD returnLength),                                                        \
      (token, disableAll, newState, bufferLength, previousState, returnLength), FALSE)                                \
    X(DWORD, GetModuleFileNameA, (HMODULE module, LPSTR buffer, DWORD size), (module, buffer, size), 0)

// The user's registry. RegQueryValueExA takes a null data pointer to ask for
// type and size only; *size is in/out as on Windows. The reserved parameters
// must be 0 or null, and no key class is kept. FormatMessageA says what a
// failing registry call ran into.
#define CALIDOR_WIN32_REGISTRY_CALLS(X)                                                                               \
    X(LONG, RegOpenKeyExA, (HKEY root, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result),                    \
      (root, subKey, options, access, result), ERROR_ACCESS_DENIED)                                                   \
    X(LONG, RegCreateKeyExA,                                                                                          \
      (HKEY root, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options, REGSAM access,                        \
       LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition),                                            \
      (root, subKey, reserved, keyClass, options, access, security, result, disposition), ERROR_ACCESS_DENIED)        \
    X(LONG, RegCloseKey, (HKEY key), (key), ERROR_INVALID_HANDLE)                                                     \
    X(LONG, RegQueryValueExA, (HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size),     \
      (key, name, reserved, type, data, size), ERROR_INVALID_HANDLE)                                                  \
    X(LONG, RegSetValueExA, (HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size),        \
      (key, name, reserved, type, data, size), ERROR_INVALID_HANDLE)                                                  \
    X(LONG, RegDeleteValueA, (HKEY key, LPCSTR name), (key, name), ERROR_INVALID_HANDLE)                              \
    X(DWORD, FormatMessageA,                                                                                          \
      (DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer, DWORD size, va_list* arguments), \
      (flags, source, messageId, languageId, buffer, size, arguments), 0)

// The desktop session: sound, power, the shell, the tray, windows, the
// screen and the two standard dialogs.
#define CALIDOR_WIN32_DESKTOP_CALLS(X)                                                                                \
    X(BOOL, sndPlaySoundA, (LPCSTR name, UINT flags), (name, flags), FALSE)                                           \
    X(BOOL, ExitWindowsEx, (UINT flags, DWORD reserved), (flags, reserved), FALSE)                                    \
    X(BOOL, SetSystemPowerState, (BOOL suspend, BOOL force), (suspend, force), FALSE)                                 \
    X(HINSTANCE, ShellExecuteA,                                                                                       \
      (HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, int show),                          \
      (owner, verb, file, parameters, directory, show), HINSTANCE{})                                                  \
    X(BOOL, Shell_NotifyIconA, (DWORD message, PNOTIFYICONDATAA data), (message, data), FALSE)                        \
    X(BOOL, SetWindowPos, (HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags),                  \
      (window, insertAfter, x, y, cx, cy, flags), FALSE)                                                              \
    X(BOOL, GetCursorPos, (LPPOINT point), (point), FALSE)                                                            \
    X(HWND, GetForegroundWindow, (), (), HWND{})                                                                      \
    X(BOOL, SetForegroundWindow, (HWND window), (window), FALSE)                                                      \
    X(BOOL, SystemParametersInfoA, (UINT action, UINT param, LPVOID data, UINT winIni), (action, param, data, winIni), \
      FALSE)                                                                                                          \
    X(int, GetSystemMetrics, (int index), (index), 0)                                                                 \
    X(BOOL, ShowWindow, (HWND window, int command), (window, command), FALSE)                                         \
    X(int, MessageBoxA, (HWND owner, LPCSTR text, LPCSTR caption, UINT type), (owner, text, caption, type), 0)        \
    X(BOOL, GetOpenFileNameA, (LPOPENFILENAMEA ofn), (ofn), FALSE)

#define CALIDOR_WIN32_CALLS(X) CALIDOR_WIN32_PROCESS_CALLS(X) CALIDOR_WIN32_REGISTRY_CALLS(X) CALIDOR_WIN32_DESKTOP_CALLS(X)

#define CALIDOR_WIN32_DECLARE_CALL(result, name, parameters, arguments, unavailable) result name parameters;
CALIDOR_WIN32_CALLS(CALIDOR_WIN32_DECLARE_CALL)
#undef CALIDOR_WIN32_DECLARE_CALL
