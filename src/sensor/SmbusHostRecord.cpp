// SPDX-License-Identifier: GPL-2.0-or-later
#include "SmbusHostRecord.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "PortHelperProtocol.h"
#include "SMBus.h"

namespace {

// The record's fixed line texts. kBoot, kHost and kRefused end in a space, so a prefix match also
// consumes the separator and the operands start right after their size.
constexpr std::string_view kHeader = "calidor smbus-hosts 1";
constexpr std::string_view kBoot = "boot ";
constexpr std::string_view kHost = "host ";
constexpr std::string_view kRefused = "refused ";
constexpr std::string_view kEnd = "end";

// Returns false for a base of zero, SMBUS_NO_HOST or 0xFFFF even when the hex parses. A host line
// therefore never carries the value RecordedBase returns for "no host". The checks run on the WORD
// that is stored.
bool ParseBase(std::string_view text, WORD* base) {
    unsigned value = 0;
    if (!ParseHex(text, 4, &value)) return false;
    *base = static_cast<WORD>(value);
    return value != 0 && *base != SMBUS_NO_HOST && *base != 0xFFFF;
}

// True only for a non-empty run of bytes 0x20..0x7e. The boot id and refusal text are checked with
// it, so neither can hold a newline or control byte that would break the one-line-per-entry
// format.
bool Printable(std::string_view text) {
    for (char c : text)
        if (c < 0x20 || c > 0x7e) return false;
    return !text.empty();
}

// "<device> <rest>"
bool SplitDevice(std::string_view operands, int* device, std::string_view* rest) {
    // Splits at the first space only, so the rest (a refusal's text) may itself contain spaces.
    const size_t space = operands.find(' ');
    if (space == std::string_view::npos || !ParseDevice(operands.substr(0, space), device)) return false;
    *rest = operands.substr(space + 1);
    return true;
}

// A host line needs a base after its device, and a refused line needs printable text. A host
// entry's refusal stays empty, which is what marks it usable. Any other prefix is malformed.
bool ParseEntry(std::string_view line, SmbusHostEntry* entry) {
    std::string_view rest;
    if (line.starts_with(kHost))
        return SplitDevice(line.substr(kHost.size()), &entry->device, &rest) && ParseBase(rest, &entry->base);
    if (line.starts_with(kRefused)) {
        if (!SplitDevice(line.substr(kRefused.size()), &entry->device, &rest) || !Printable(rest)) return false;
        entry->refusal.assign(rest);
        return true;
    }
    return false;
}

// Stores the reason and returns false, so a caller can fail in one return statement.
bool Fail(std::string* why, std::string text) {
    *why = std::move(text);
    return false;
}

}  // namespace

// Writes header, boot line, one line per entry and the end line, each ending in a newline: the
// shape ParseSmbusHostRecord demands. An entry with a refusal is written as refused and its base
// is dropped.
std::string FormatSmbusHostRecord(const SmbusHostRecord& record) {
    std::string text = std::string(kHeader) + "\n" + std::string(kBoot) + record.bootId + "\n";
    for (const SmbusHostEntry& entry : record.hosts) {
        if (entry.refusal.empty()) {
            char base[8];
            // At least four lowercase digits: base 0x0B00 is written 0b00.
            std::snprintf(base, sizeof base, "%04x", entry.base);
            text += std::string(kHost) + std::to_string(entry.device) + " " + base + "\n";
        } else {
            // Control and non-ASCII bytes become spaces, so a refusal can never split into extra
            // lines.
            std::string refusal = entry.refusal;
            for (char& c : refusal)
                if (c < 0x20 || c > 0x7e) c = ' ';
            text += std::string(kRefused) + std::to_string(entry.device) + " " + refusal + "\n";
        }
    }
    return text + std::string(kEnd) + "\n";
}

bool ParseSmbusHostRecord(std::string_view text, std::string_view bootId, SmbusHostRecord* record, std::string* why) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        // Every line, the last included, must end in '\n', so text cut off mid-line is refused
        // rather than half-read.
        if (end == std::string_view::npos) return Fail(why, "it is cut short (a line without its end)");
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    if (lines.empty() || lines[0] != kHeader) return Fail(why, "it is not a record of SMBus hosts");
    // Header, boot and end are the minimum; a record with no entries is valid.
    if (lines.size() < 3 || lines.back() != kEnd) return Fail(why, "it is cut short (no end line)");
    if (!lines[1].starts_with(kBoot) || !Printable(lines[1].substr(kBoot.size())))
        return Fail(why, "it names no boot");
    SmbusHostRecord parsed;
    parsed.bootId.assign(lines[1].substr(kBoot.size()));
    // An empty bootId (CurrentBootId's failure) never matches, so a record is refused whenever the
    // current boot cannot be named.
    if (bootId.empty() || parsed.bootId != bootId)
        return Fail(why, "it was made in an earlier boot (boot id " + parsed.bootId + ")");
    // The entries are the lines strictly between the boot line and the end line; i + 1 is the
    // line's 1-based number in the message.
    for (size_t i = 2; i + 1 < lines.size(); ++i) {
        SmbusHostEntry entry;
        if (!ParseEntry(lines[i], &entry)) return Fail(why, "line " + std::to_string(i + 1) + " is malformed");
        // A device named twice, whether as host or refused, rejects the whole record.
        for (const SmbusHostEntry& seen : parsed.hosts)
            if (seen.device == entry.device)
                return Fail(why, "device " + std::to_string(entry.device) + " is named twice");
        parsed.hosts.push_back(std::move(entry));
    }
    *record = std::move(parsed);
    return true;
}

// The owner's own write bit is allowed; only group and other write bits fail.
bool IsRootsAlone(int fd, const std::string& what, std::string* why) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return Fail(why, what + ": " + std::strerror(errno));
    if (st.st_uid != 0) return Fail(why, what + " is not root's (owner uid " + std::to_string(st.st_uid) + ")");
    if (st.st_mode & (S_IWGRP | S_IWOTH)) return Fail(why, what + " is writable by others than root");
    return true;
}

bool ReadSmbusHostRecord(const std::string& dir, const std::string& name, std::string_view bootId,
                         SmbusHostRecord* record, std::string* why) {
    const std::string path = dir + "/" + name;
    const std::string what = "the SMBus host record " + path;
    // The folder is opened without following a link and checked through its descriptor. The file
    // is then opened relative to that same descriptor, so it is looked up in the folder that was
    // checked.
    const int folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) return Fail(why, "cannot open the folder " + dir + ": " + std::strerror(errno));
    std::string folderWhy;
    if (!IsRootsAlone(folder, "the folder " + dir, &folderWhy)) {
        ::close(folder);
        return Fail(why, folderWhy);
    }
    // O_NOFOLLOW makes a link in the file's place fail with ELOOP. O_NONBLOCK keeps a fifo there
    // from blocking the open. errno is saved before close can change it.
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    const int openError = errno;
    ::close(folder);
    if (fd < 0) {
        if (openError == ELOOP) return Fail(why, what + " is a symbolic link");
        return Fail(why, "cannot open " + what + ": " + std::strerror(openError));
    }
    struct stat st;
    std::string text;
    // fstat on the open descriptor checks the very file that will be read.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!ok) {
        *why = what + " is not a regular file";
    } else if ((ok = IsRootsAlone(fd, what, why))) {
        // The buffer is one byte over the limit, and the loop stops once text exceeds it. A file
        // of exactly SMBUS_HOST_RECORD_MAX bytes passes; a longer one is refused without being
        // read whole.
        char buffer[SMBUS_HOST_RECORD_MAX + 1];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() <= SMBUS_HOST_RECORD_MAX)
            text.append(buffer, static_cast<size_t>(n));
        if (n < 0) ok = Fail(why, "cannot read " + what + ": " + std::strerror(errno));
        else if (text.size() > SMBUS_HOST_RECORD_MAX) ok = Fail(why, what + " is too long");
    }
    ::close(fd);
    if (!ok) return false;
    std::string parseWhy;
    if (!ParseSmbusHostRecord(text, bootId, record, &parseWhy)) return Fail(why, what + " is refused: " + parseWhy);
    return true;
}

// One read of at most 64 bytes, with trailing newlines and spaces stripped. Any failure gives an
// empty id.
std::string CurrentBootId() {
    const int fd = ::open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "";
    char buffer[64];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (n <= 0) return "";
    std::string id(buffer, static_cast<size_t>(n));
    while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
    return id;
}

// Only an entry without a refusal counts; a refused or absent device yields SMBUS_NO_HOST.
WORD RecordedBase(const SmbusHostRecord& record, int device) {
    for (const SmbusHostEntry& entry : record.hosts)
        if (entry.device == device && entry.refusal.empty()) return entry.base;
    return SMBUS_NO_HOST;
}
