// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the registry store with whatever a damaged disk or a hand edit can
// leave in the hive file and the autostart entry.
//
// Input: the hive file's bytes, optionally followed by the separator line and
// the bytes of autostart/Calidor.desktop. Each run reads every value of the
// settings table the way the program does at start-up, checks the log-on entry,
// and holds the store to its promises:
//   - a hive that parses writes back to text that parses to the same hive;
//   - a hive that does not parse shows no keys (the load never raises out of
//     its open);
//   - a save into a hive that parses keeps every other key and value;
//   - a string kept in an autostart entry reads back as written.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/rtl/Registry.h"
#include "platform/linux/Autostart.h"
#include "platform/linux/LinuxRegistryHost.h"
#include "platform/linux/Regedit4.h"
#include "settings/SettingsTable.h"

namespace {

constexpr std::string_view kSeparator = "\n#autostart#\n";
constexpr const char* kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::string kHivePath = std::string("HKEY_CURRENT_USER\\") + SETTINGS_KEY;

std::string home;

void Check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
}

void EmptyFolder(const std::string& folder) {
    DIR* d = ::opendir(folder.c_str());
    if (!d) return;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = folder + "/" + name;
        if (::unlink(path.c_str()) != 0) ::rmdir(path.c_str());
    }
    ::closedir(d);
}

void WriteFile(const std::string& path, std::string_view content) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
}

bool SameHive(const Regedit4::Hive& a, const Regedit4::Hive& b) {
    if (a.keys.size() != b.keys.size()) return false;
    for (std::size_t i = 0; i < a.keys.size(); ++i) {
        const auto& ka = a.keys[i];
        const auto& kb = b.keys[i];
        if (ka.path != kb.path || ka.values.size() != kb.values.size()) return false;
        for (std::size_t j = 0; j < ka.values.size(); ++j) {
            const auto& va = ka.values[j];
            const auto& vb = kb.values[j];
            if (va.name != vb.name || va.type != vb.type || va.data != vb.data) return false;
        }
    }
    return true;
}

// The start-up load, every read attempted (the program stops at the first
// failure; reading on reaches the later values too).
bool LoadSettings() {
    TRegistry reg;
    const bool opened = reg.OpenKey(SETTINGS_KEY, false);
    for (const SettingRow& row : SettingsTable()) {
        try {
            switch (row.type) {
                case SettingType::Bool: (void)reg.ReadBool(row.name); break;
                case SettingType::Integer: (void)reg.ReadInteger(row.name); break;
                case SettingType::String: (void)reg.ReadString(row.name); break;
            }
        } catch (const ERegistryException&) {
        }
    }
    return opened;
}

void CheckStartupEntry() {
    TRegistry reg;
    Check(reg.OpenKey(kRunKey, false), "the Run key always opens");
    if (!reg.ValueExists("Calidor")) return;
    try {
        (void)reg.ReadString("Calidor");
    } catch (const ERegistryException&) {
    }
}

void SaveOneValue() {
    TRegistry reg;
    Check(reg.OpenKey(SETTINGS_KEY, true), "the settings key can be created");
    reg.WriteInteger("CTempLimit", 125);
    reg.CloseKey();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* base = std::getenv("CALIDOR_FUZZ_TMP");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/calidor-fuzz-XXXXXX";
    if (!::mkdtemp(templ.data())) std::abort();
    home = templ;
    ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    ::mkdir((home + "/calidor").c_str(), 0700);
    ::mkdir((home + "/autostart").c_str(), 0700);
    // The registry calls go to the store as in the program (never destroyed:
    // the runs end by exit()).
    Win32Host::Install(new LinuxRegistryHost);
    std::atexit([] {
        EmptyFolder(home + "/calidor");
        EmptyFolder(home + "/autostart");
        ::rmdir((home + "/calidor").c_str());
        ::rmdir((home + "/autostart").c_str());
        ::rmdir(home.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find(kSeparator);
    const std::string_view hiveText = input.substr(0, cut);
    const std::string_view entryText = cut == std::string_view::npos ? "" : input.substr(cut + kSeparator.size());

    EmptyFolder(home + "/calidor");
    EmptyFolder(home + "/autostart");
    WriteFile(home + "/calidor/user.reg", hiveText);
    if (cut != std::string_view::npos) WriteFile(home + "/autostart/Calidor.desktop", entryText);

    const auto hive = Regedit4::Parse(hiveText);
    if (hive) {
        const std::string again = Regedit4::Format(*hive);
        const auto reparsed = Regedit4::Parse(again);
        Check(reparsed && SameHive(*hive, *reparsed), "a parsed hive writes back to the same hive");
        Check(Regedit4::Format(*reparsed) == again, "writing is stable");
    }

    const bool opened = LoadSettings();
    if (!hive) Check(!opened, "a hive that does not parse shows no keys");
    if (hive && Regedit4::FindKey(*hive, kHivePath)) Check(opened, "a key in the file opens");
    CheckStartupEntry();

    // The stored string of an entry we write reads back up to its first NUL.
    const std::vector<std::uint8_t> bytes(entryText.begin(), entryText.end());
    const auto entry = Autostart::ParseEntry("Calidor", Autostart::FormatEntry("Calidor", REG_SZ, bytes));
    std::string expected(entryText.substr(0, entryText.find('\0')));
    expected.push_back('\0');
    Check(entry.type == REG_SZ && entry.data == std::vector<std::uint8_t>(expected.begin(), expected.end()),
          "an autostart string round-trips");

    if (hive) {
        // Saving keeps everything else in the file.
        SaveOneValue();
        std::string text;
        FILE* f = std::fopen((home + "/calidor/user.reg").c_str(), "rb");
        Check(f != nullptr, "the saved hive exists");
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        std::fclose(f);
        auto saved = Regedit4::Parse(text);
        Check(saved.has_value(), "the saved hive parses");
        Regedit4::Hive expectedHive = *hive;
        Regedit4::Key* key = Regedit4::FindKey(expectedHive, kHivePath);
        if (!key) key = &expectedHive.keys.emplace_back(Regedit4::Key{kHivePath, {}});
        Regedit4::SetValue(*key, "CTempLimit", REG_DWORD, {0x7d, 0, 0, 0});
        Check(SameHive(*saved, expectedHive), "a save keeps every other key and value");
    }
    return 0;
}
