// SPDX-License-Identifier: GPL-2.0-or-later
#include "SmbusHostSurvey.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "Piix4Config.h"
#include "SMBus.h"
#include "SysRoot.h"

namespace {

// The full 256-byte configuration space; a shorter read is taken as not read by root.
constexpr size_t kConfigSize = 256;
constexpr WORD SMBIOSIZE = 8;  // the ports i2c-piix4 requests for the host

// i2c-piix4's piix4_dmi_blacklist, matched as DMI_MATCH does (the string
// contains the value), and its IBM entry, checked on Intel's chips.
struct BoardMatch {
    // ident only names the board in the refusal; matching uses the vendor and name fields.
    const char* ident;
    const char* boardVendor;
    const char* boardName;
};
constexpr BoardMatch kUnsafeBoards[] = {
    {"Sapphire AM2RD790", "SAPPHIRE Inc.", "PC-AM2RD790"},
    {"DFI Lanparty UT 790FX", "DFI Inc.", "LP UT 790FX"},
};

bool Contains(const std::string& field, const char* value) { return field.find(value) != std::string::npos; }

// Little-endian: bytes 01 02 03 04 at offset give 0x04030201. The caller must ensure offset + 4
// fits in config.
DWORD DwordAt(std::string_view config, size_t offset) {
    DWORD value = 0;
    for (size_t i = 0; i < 4; ++i) value |= DWORD(static_cast<unsigned char>(config[offset + i])) << (8 * i);
    return value;
}

// Device 7 gives "0000:00:07.3", device 31 gives "0000:00:1f.3".
std::string FunctionName(int device) {
    char name[16];
    std::snprintf(name, sizeof name, "0000:00:%02x.3", device);
    return name;
}

// The whole configuration space through sysfs; what a user may read of it
// is the first 64 bytes.
std::string ReadConfig(const std::string& path) {
    // pread from offset 0 of up to 256 bytes. An error or zero bytes give an empty string, which
    // JudgeSmbusHost reads as no PIIX4.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return "";
    char buffer[kConfigSize];
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
    ::close(fd);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "";
}

std::string DriverName(const std::string& functionPath) {
    char target[256];
    // One byte is kept for the terminator. The driver's name is the link target's last component;
    // no link (no driver bound) gives empty.
    const ssize_t n = ::readlink((functionPath + "/driver").c_str(), target, sizeof target - 1);
    if (n < 0) return "";
    target[n] = '\0';
    const char* slash = std::strrchr(target, '/');
    return slash ? slash + 1 : target;
}

std::string Hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", value);
    return text;
}

}  // namespace

BoardIdentity ReadBoardIdentity(const std::string& sysfsRoot) {
    // A DMI attribute that cannot be read becomes empty, which no non-empty match value is
    // contained in.
    const auto field = [&](const char* name) {
        return ReadAttribute(sysfsRoot + "/class/dmi/id/" + name).value_or("");
    };
    return {field("sys_vendor"), field("board_vendor"), field("board_name")};
}

// The listed boards are matched first, each needing both vendor and name as substrings; the IBM
// check on the system vendor comes after.
std::string BoardRefusal(const BoardIdentity& board) {
    for (const BoardMatch& match : kUnsafeBoards)
        if (Contains(board.boardVendor, match.boardVendor) && Contains(board.boardName, match.boardName))
            return std::string("i2c-piix4 refuses this board (") + match.ident + "): accessing its SMBus is unsafe";
    if (Contains(board.sysVendor, "IBM"))
        return "i2c-piix4 refuses IBM systems: their SMBus access may corrupt a serial EEPROM";
    return "";
}

// Each line is "from-to : name", indented when nested. Leading spaces are dropped, and lines that
// do not parse are skipped. Example: base 0x0b00 spans 0b00-0b07. A line "0b04-0b05 : foo"
// overlaps it and returns "foo"; the function's own name and "PCI Bus " windows are passed over.
std::string RegionHolder(std::string_view ioports, WORD base, std::string_view ownName) {
    // Computed as unsigned, so a base near 0xFFFF does not wrap back below first.
    const unsigned first = base, last = base + SMBIOSIZE - 1u;
    while (!ioports.empty()) {
        const size_t end = ioports.find('\n');
        std::string_view line = ioports.substr(0, end);
        // A final line without '\n' is still taken, and the loop then ends.
        ioports.remove_prefix(end == std::string_view::npos ? ioports.size() : end + 1);
        const size_t start = line.find_first_not_of(' ');
        if (start == std::string_view::npos) continue;
        line.remove_prefix(start);
        unsigned from = 0, to = 0;
        char name[128] = "";
        const std::string text(line);
        if (std::sscanf(text.c_str(), "%x-%x : %127[^\n]", &from, &to, name) != 3) continue;
        if (to < first || from > last) continue;
        const std::string_view holder = name;
        if (holder == ownName || holder.starts_with("PCI Bus ")) continue;
        return std::string(holder);
    }
    return "";
}

std::string ReadIoPortClaims() {
    std::ifstream file("/proc/ioports");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The first failing check, in i2c-piix4's order, sets the refusal and returns. Only a host that
// passes all of them gets a base; every refused entry keeps base 0.
SmbusHostEntry JudgeSmbusHost(int device, std::string_view config, const BoardIdentity& board,
                              std::string_view ioports, const std::string& driver, bool* isPiix4) {
    SmbusHostEntry entry;
    entry.device = device;
    *isPiix4 = config.size() >= 4 && DwordAt(config, PCI_VENDOR_DEVICE_ID) == PIIX4_PM_ID;
    if (!*isPiix4) return entry;
    // Fewer than 256 bytes means the caller could read only the part open to all users.
    if (config.size() < kConfigSize) {
        entry.refusal = "its configuration space past the first " + std::to_string(config.size()) +
                        " bytes could not be read (root's alone)";
        return entry;
    }
    // In i2c-piix4's order.
    if (std::string refusal = BoardRefusal(board); !refusal.empty()) {
        entry.refusal = refusal;
        return entry;
    }
    const WORD base = SmbusBaseOf(DwordAt(config, PIIX4_SMBBA));
    if (base == SMBUS_NO_HOST) {
        entry.refusal = "the firmware never set up its SMBus base";
        return entry;
    }
    if (!driver.empty()) {
        entry.refusal = "the kernel's driver " + driver + " drives it";
        return entry;
    }
    if (std::string holder = RegionHolder(ioports, base, FunctionName(device)); !holder.empty()) {
        entry.refusal = "its SMBus ports " + Hex4(base) + "-" + Hex4(base + SMBIOSIZE - 1) + " are held by " + holder;
        return entry;
    }
    const BYTE hostConfig = static_cast<BYTE>(config[PIIX4_SMBHSTCFG]);
    if (!(hostConfig & SMBHSTCFG_HST_EN)) {
        entry.refusal = "the firmware left its SMBus host disabled (SMBHSTCFG bit 0 clear)";
        return entry;
    }
    entry.base = base;
    return entry;
}

// Tries function 3 of devices 0..31 on bus 0. Functions that are not PIIX4s, including those whose
// config could not be read at all, are left out of the record.
SmbusHostRecord SurveySmbusHosts(const std::string& sysfsRoot, std::string_view ioports, std::string bootId) {
    SmbusHostRecord record;
    record.bootId = std::move(bootId);
    const BoardIdentity board = ReadBoardIdentity(sysfsRoot);
    for (int device = 0; device < 32; ++device) {
        const std::string function = sysfsRoot + "/bus/pci/devices/" + FunctionName(device);
        const std::string config = ReadConfig(function + "/config");
        bool isPiix4 = false;
        SmbusHostEntry entry = JudgeSmbusHost(device, config, board, ioports, DriverName(function), &isPiix4);
        if (isPiix4) record.hosts.push_back(std::move(entry));
    }
    return record;
}
