// SPDX-License-Identifier: GPL-2.0-or-later
#include "Autostart.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "AtomicFile.h"
#include "Regedit4.h"

namespace Autostart {

namespace {

constexpr std::string_view kSuffix = ".desktop";
// Only keys under this exact header are read; keys of every other group are skipped by ParseEntry.
constexpr std::string_view kGroup = "[Desktop Entry]";
// Our own keys: the exact stored string, and the type and bytes of a value
// that is not a string (such an entry is hidden, so nothing starts it).
constexpr std::string_view kValueKey = "X-Calidor-RunValue";
constexpr std::string_view kTypeKey = "X-Calidor-RunType";
constexpr std::string_view kDataKey = "X-Calidor-RunData";

// Only these two types are strings; every other type is written hidden with its bytes in hex.
bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ; }

// Only spaces and tabs are blanks here, so an escaped \s at either end survives the trim.
std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The string up to its first NUL: what a string value means.
std::string StringOf(const std::vector<std::uint8_t>& data) {
    // Bytes after the first NUL are dropped: {'a','b',0,'c'} reads as "ab"; data without a NUL is
    // taken whole.
    std::string s(data.begin(), data.end());
    const std::size_t nul = s.find('\0');
    if (nul != std::string::npos) s.resize(nul);
    return s;
}

// Adds the NUL a stored string carries: "ab" becomes {'a','b',0}, which StringOf turns back into
// "ab".
std::vector<std::uint8_t> StringData(std::string_view s) {
    std::vector<std::uint8_t> data(s.begin(), s.end());
    data.push_back(0);
    return data;
}

// Two lowercase digits per byte: {0x01, 0xab} gives "01ab"; empty data gives an empty string.
std::string Hex(const std::vector<std::uint8_t>& data) {
    std::string out;
    char buf[3];
    for (std::uint8_t b : data) {
        std::snprintf(buf, sizeof buf, "%02x", b);
        out += buf;
    }
    return out;
}

std::vector<std::uint8_t> FromHex(std::string_view s) {
    std::vector<std::uint8_t> data;
    // Reads whole pairs only: an odd last digit is ignored and any pair that is not hex empties
    // the result, so "01a" gives {0x01} and "01zz" gives {}.
    for (std::size_t i = 0; i + 1 < s.size(); i += 2) {
        unsigned byte = 0;
        const auto [end, ec] = std::from_chars(s.data() + i, s.data() + i + 2, byte, 16);
        if (ec != std::errc() || end != s.data() + i + 2) return {};
        data.push_back(static_cast<std::uint8_t>(byte));
    }
    return data;
}

// exact tells whether the stem equals the name byte for byte or matched only under
// Regedit4::NamesEqual.
struct Located {
    std::string fileName;
    bool exact;
};

// The file that holds name, preferring the exact spelling.
std::optional<Located> Locate(std::string_view name) {
    DIR* dir = ::opendir(Folder().c_str());
    if (!dir) return std::nullopt;
    std::optional<Located> found;
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view file = e->d_name;
        // A file named just ".desktop" has an empty stem and is skipped.
        if (file.size() <= kSuffix.size() || !file.ends_with(kSuffix)) continue;
        const std::string_view stem = file.substr(0, file.size() - kSuffix.size());
        if (stem == name) {
            found = Located{std::string(file), true};
            break;
        }
        // Without an exact match the first NamesEqual match in readdir order is kept, so among
        // several such files the folder's order decides.
        if (!found && Regedit4::NamesEqual(stem, name)) found = Located{std::string(file), false};
    }
    ::closedir(dir);
    return found;
}

Entry ReadFile(const std::string& fileName) {
    // Only Locate's names come here, and each ends in ".desktop"; the stem is the entry's name.
    const std::string name = fileName.substr(0, fileName.size() - kSuffix.size());
    std::string text;
    // Anything unreadable (missing, no regular file, too large) becomes a REG_NONE entry, not
    // hidden, so Read returns it as a value rather than nothing.
    if (AtomicFile::ReadRegularFile(Folder() + "/" + fileName, text) != AtomicFile::ReadResult::Ok) {
        return Entry{name, REG_NONE, {}};
    }
    return ParseEntry(name, text);
}

// A slash would turn the name into a path; an empty name has no file.
bool ValidName(std::string_view name) { return !name.empty() && name.find('/') == std::string_view::npos; }

}  // namespace

std::string Folder() { return AtomicFile::ConfigHome() + "/autostart"; }

std::optional<Entry> Read(std::string_view name) {
    if (!ValidName(name)) return std::nullopt;
    const auto located = Locate(name);
    if (!located) return std::nullopt;
    Entry entry = ReadFile(located->fileName);
    // A hidden string entry only switches off a system entry of the same name, so it reads as
    // absent.
    if (entry.Deleted()) return std::nullopt;
    return entry;
}

int Write(std::string_view name, DWORD type, const std::vector<std::uint8_t>& data, std::string* failure) {
    if (!ValidName(name)) {
        if (failure) *failure = "invalid value name for an autostart entry";
        return EINVAL;
    }
    const std::string folder = Folder();
    // With 0700 the folder and any parents made here are this user's alone.
    if (const int rc = AtomicFile::MakeDirs(folder, 0700)) {
        if (failure) *failure = folder + ": " + std::strerror(rc);
        return rc;
    }
    const auto located = Locate(name);
    // An existing file keeps its spelling: writing a name that only NamesEqual matches to a file
    // replaces that file rather than adding a second one.
    const std::string path = folder + "/" + (located ? located->fileName : std::string(name) + std::string(kSuffix));
    // An entry kept as a link (a dotfile manager's) is replaced where the
    // link points, so the link stays.
    std::string file;
    if (const int rc = AtomicFile::FollowLinks(path, file)) {
        if (failure) *failure = path + ": " + std::strerror(rc);
        return rc;
    }
    const auto [fileFolder, fileName] = AtomicFile::SplitPath(file);
    // The temporary file goes beside the file the link points to, so the rename stays within one
    // folder.
    return AtomicFile::Replace(fileFolder, fileName, FormatEntry(name, type, data), failure);
}

int RemoveUnfinishedWrites() {
    return AtomicFile::RemoveUnfinishedOf(Folder(), kSuffix, [](std::string_view content) {
        // FormatEntry writes kValueKey for strings and kTypeKey otherwise, so each file it makes
        // has one of them.
        return content.find(kValueKey) != std::string_view::npos || content.find(kTypeKey) != std::string_view::npos;
    });
}

int Delete(std::string_view name, std::string* failure) {
    const auto located = ValidName(name) ? Locate(name) : std::nullopt;
    // A hidden entry is there to switch off an entry of the same name in the
    // system's autostart folders: removing it would switch that one on.
    if (!located || ReadFile(located->fileName).Deleted()) return ENOENT;
    // Located files sit in the folder itself, so a link there is removed, not what it points to.
    const std::string path = Folder() + "/" + located->fileName;
    if (::unlink(path.c_str()) != 0) {
        const int error = errno;
        if (failure) *failure = path + ": " + std::strerror(error);
        return error;
    }
    return 0;
}

std::string FormatEntry(std::string_view name, DWORD type, const std::vector<std::uint8_t>& data) {
    std::string out;
    out += kGroup;
    // Type=Application is what makes a launcher run Exec; Name carries the value's name, escaped.
    out += "\nType=Application\nName=" + EscapeString(name) + "\n";
    if (IsStringType(type)) {
        const std::string value = StringOf(data);
        // Quoted as one argument, then escaped as a string: the value C:\a b becomes Exec="C:\\\\a
        // b".
        out += "Exec=" + EscapeString(QuoteExecArgument(value)) + "\n";
        // ParseEntry does not undo the Exec quoting, so this key is what gives the string back
        // unchanged.
        out += std::string(kValueKey) + "=" + EscapeString(value) + "\n";
        // Without kTypeKey a string reads as REG_SZ, so only other string types record it.
        if (type != REG_SZ) out += std::string(kTypeKey) + "=" + std::to_string(type) + "\n";
    } else {
        // true is a command that does nothing, and Hidden=true keeps the desktop from running even
        // that.
        out += "Exec=true\nHidden=true\n";
        out += std::string(kTypeKey) + "=" + std::to_string(type) + "\n";
        out += std::string(kDataKey) + "=" + Hex(data) + "\n";
    }
    return out;
}

Entry ParseEntry(std::string_view name, std::string_view text) {
    std::optional<std::string> exec, value, data;
    std::optional<DWORD> type;
    bool hidden = false;
    bool inGroup = false;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        // A last line without a newline is taken whole; otherwise nl + 1 also drops the newline.
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = TrimBlanks(line);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            // Every header opens or closes the group: keys count only between "[Desktop Entry]"
            // and the next header.
            inGroup = line == kGroup;
            continue;
        }
        if (!inGroup) continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = TrimBlanks(line.substr(0, eq));
        const std::string_view raw = TrimBlanks(line.substr(eq + 1));
        if (key == "Exec") {
            exec = UnescapeString(raw);
        } else if (key == "Hidden") {
            // Only the exact word true hides; as for every key here, a later line overrides an
            // earlier one.
            hidden = raw == "true";
        } else if (key == kValueKey) {
            value = UnescapeString(raw);
        } else if (key == kDataKey) {
            data = std::string(raw);
        } else if (key == kTypeKey) {
            DWORD n = 0;
            const auto [end, ec] = std::from_chars(raw.data(), raw.data() + raw.size(), n);
            // A type we cannot read is still not a string.
            type = ec == std::errc() && end == raw.data() + raw.size() ? n : REG_NONE;
        }
    }

    // No kTypeKey means REG_SZ, so another program's entry reads as a string.
    Entry entry{std::string(name), type.value_or(REG_SZ), {}, hidden};
    if (IsStringType(entry.type)) {
        // Our own key wins over Exec; a file with neither gives an empty string, stored as a lone
        // NUL.
        entry.data = StringData(value ? *value : exec.value_or(""));
    } else if (data) {
        // A non-string type without kDataKey keeps empty data.
        entry.data = FromHex(*data);
    }
    return entry;
}

std::string QuoteExecArgument(std::string_view argument) {
    std::string out = "\"";
    for (char c : argument) {
        switch (c) {
            case '"':
            case '`':
            case '$':
            case '\\':
                out += '\\';
                out += c;
                break;
            case '%':
                out += "%%";
                break;
            default:
                out += c;
        }
    }
    out += '"';
    return out;
}

// Backslash, newline, tab and carriage return always escape; a space only as the first or last
// character, so " a b " becomes "\sa b\s".
std::string EscapeString(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case ' ':
                // Readers drop blanks around a value; escaped, they stay.
                if (i == 0 || i + 1 == s.size()) {
                    out += "\\s";
                    break;
                }
                [[fallthrough]];
            default:
                out += c;
        }
    }
    return out;
}

std::string UnescapeString(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A lone backslash at the very end is kept as it is.
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        switch (s[i + 1]) {
            case 's':
                out += ' ';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case '\\':
                out += '\\';
                break;
            default:
                // Not a string escape (a list's "\;", say): kept as written.
                out += s[i];
                continue;
        }
        // Skips the escape's second character, already turned into output above.
        ++i;
    }
    return out;
}

}  // namespace Autostart
