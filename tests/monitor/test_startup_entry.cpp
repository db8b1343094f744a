// SPDX-License-Identifier: GPL-2.0-or-later
// The log-on entry: the Run key's value "Calidor", compared byte for byte
// with this executable's path.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <optional>

#include "MonitorTestBed.h"

namespace {

// The per-user Run key. ReadEntry and WriteEntry open it with RegOpenKeyExA and never create it,
// so WriteEntry's assertion holds only if the key already exists in the test registry.
constexpr const char* RUN_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// Reads the /proc/self/exe link to get the running binary's path. readlink writes no terminating
// NUL, so the string is built from the returned length, and a failed call (n = -1) gives an empty
// string.
std::string ThisExecutable() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path);
    return std::string(path, n > 0 ? static_cast<size_t>(n) : 0);
}

// Uppercases byte by byte. The cast to unsigned char keeps bytes above 127 from reaching toupper
// as negative values, so the result differs from the input only in letters that were lowercase.
std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

// The same file by another spelling: a "." step before the file name.
std::string OtherForm(const std::string& path) {
    // Inserts "/." before the last slash, e.g. "/usr/bin/t" gives "/usr/bin" + "/." + "/t" =
    // "/usr/bin/./t". It names the same file, but the bytes are not those of SELF.
    const auto slash = path.rfind('/');
    return path.substr(0, slash) + "/." + path.substr(slash);
}

// A registry value as the key holds it: the type and the raw bytes, so a comparison catches a
// wrong type or a missing or extra terminator as well as a wrong path.
struct Stored {
    DWORD type;
    std::string data;  // as stored; strings with their NUL
};

// Gives nullopt both when the key cannot be opened and when "Calidor" is absent. The first query,
// with no buffer, only learns the size, and the second fills a buffer of that size; the key is
// closed on either outcome.
std::optional<Stored> ReadEntry() {
    HKEY key{};
    if (RegOpenKeyExA(HKEY_CURRENT_USER, RUN_KEY, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return std::nullopt;
    DWORD type = 0;
    DWORD size = 0;
    std::optional<Stored> out;
    if (RegQueryValueExA(key, "Calidor", nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
        std::string data(size, '\0');
        RegQueryValueExA(key, "Calidor", nullptr, &type, reinterpret_cast<LPBYTE>(data.data()), &size);
        out = Stored{type, data};
    }
    RegCloseKey(key);
    return out;
}

// Inside a void helper, a failed ASSERT_EQ returns from this helper only. The size passed is the
// whole of data, including any NUL that Sz appended.
void WriteEntry(const Stored& value) {
    HKEY key{};
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, RUN_KEY, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "Calidor", 0, value.type, reinterpret_cast<const BYTE*>(value.data.data()),
                             static_cast<DWORD>(value.data.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// Sz("/a") stores three bytes, '/', 'a' and NUL, which is the form ReadEntry gets back for a
// REG_SZ string.
Stored Sz(const std::string& text) { return {REG_SZ, text + '\0'}; }

// Picks the TMonitor call a row makes: CheckStartupEntry, or SetStartupEntry with true or false.
enum class Action { Check, Enable, Disable };

// before is written ahead of the action (nullopt writes nothing), and launchBefore is put into
// LaunchAtStartup. raises demands an ERegistryException. launchAfter and after are what
// LaunchAtStartup and the stored value must be afterwards (nullopt: no value).
struct EntryCase {
    const char* name;
    std::optional<Stored> before;  // nullopt: no value
    Action action;
    bool raises;
    bool launchBefore;
    bool launchAfter;
    std::optional<Stored> after;
};

// Computed at static initialisation and defined ahead of ENTRY_CASES, which is built from it in
// the same translation unit.
const std::string SELF = ThisExecutable();
// REG_DWORD holding 1 as four little-endian bytes. The length is given explicitly so the zero
// bytes are kept rather than ending the string.
const Stored DWORD_ONE{REG_DWORD, std::string("\x01\x00\x00\x00", 4)};

// Under Check, a string equal to SELF survives and turns LaunchAtStartup on, while another case or
// another spelling is deleted and turns it off. Enable writes SELF as REG_SZ over anything;
// Disable leaves no value.
const EntryCase ENTRY_CASES[] = {
    {"CheckNoValue", std::nullopt, Action::Check, false, true, false, std::nullopt},
    {"CheckExactPath", Sz(SELF), Action::Check, false, false, true, Sz(SELF)},
    {"CheckOtherCaseIsDeleted", Sz(Upper(SELF)), Action::Check, false, true, false, std::nullopt},
    {"CheckOtherFormIsDeleted", Sz(OtherForm(SELF)), Action::Check, false, true, false, std::nullopt},
    {"CheckExpandSzExactPath", Stored{REG_EXPAND_SZ, SELF + '\0'}, Action::Check, false, false, true,
     Stored{REG_EXPAND_SZ, SELF + '\0'}},
    // Not a string: the read raises; the value and LaunchAtStartup stay.
    {"CheckNonStringRaisesAndIsLeft", DWORD_ONE, Action::Check, true, true, true, DWORD_ONE},
    {"EnableOverAnotherPath", Sz("/opt/old/calidor"), Action::Enable, false, true, true, Sz(SELF)},
    {"EnableWithoutValue", std::nullopt, Action::Enable, false, false, false, Sz(SELF)},
    {"DisableWithoutValue", std::nullopt, Action::Disable, false, false, false, std::nullopt},
    {"DisableRemovesAnyPath", Sz("/opt/old/calidor"), Action::Disable, false, true, true, std::nullopt},
};

// Failure messages name the case.
void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

class StartupEntryTable : public MonitorTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(StartupEntryTable, KeepsOnlyAnEntryNamingThisFile) {
    const EntryCase& c = GetParam();
    TMonitor& m = Construct();
    if (c.before) WriteEntry(*c.before);
    m.LaunchAtStartup = c.launchBefore;
    // Clearing after construction and after the setup write leaves the call checks below seeing
    // only the action's own registry calls.
    host.Clear();

    // Wrapped in a lambda so the same call can sit inside either EXPECT_THROW or EXPECT_NO_THROW.
    auto run = [&] {
        switch (c.action) {
            case Action::Check:
                m.CheckStartupEntry();
                break;
            case Action::Enable:
                m.SetStartupEntry(true);
                break;
            case Action::Disable:
                m.SetStartupEntry(false);
                break;
        }
    };
    if (c.raises)
        EXPECT_THROW(run(), ERegistryException);
    else
        EXPECT_NO_THROW(run());

    EXPECT_EQ(m.LaunchAtStartup, c.launchAfter);
    const std::optional<Stored> after = ReadEntry();
    // Asserted, not expected, so a mismatch stops the test before c.after is dereferenced while
    // empty.
    ASSERT_EQ(after.has_value(), c.after.has_value());
    if (after) {
        EXPECT_EQ(after->type, c.after->type);
        EXPECT_EQ(after->data, c.after->data);
    }
    // The Run key is opened, never created, and its accessor always let go.
    EXPECT_TRUE(host.CallsOf("RegCreateKeyExA").empty());
    EXPECT_EQ(host.CallsOf("RegOpenKeyExA").size(), host.CallsOf("RegCloseKey").size());
    // With no value present, Disable must not even try a delete.
    if (c.action == Action::Disable && !c.before) {
        EXPECT_TRUE(host.CallsOf("RegDeleteValueA").empty());
    }
}

// Each row's name becomes the test's suffix, so the names must stay unique and be valid
// identifiers.
INSTANTIATE_TEST_SUITE_P(Monitor, StartupEntryTable, ::testing::ValuesIn(ENTRY_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
