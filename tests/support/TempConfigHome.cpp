// SPDX-License-Identifier: GPL-2.0-or-later
#include "TempConfigHome.h"

#include <dirent.h>
#include <ftw.h>
#include <unistd.h>

#include <algorithm>

namespace {
constexpr uid_t kNobody = 65534;
}

// The temporary home is made before the host scope; TearDown undoes them in reverse order.
void TempConfigHome::SetUp() {
    home_ = std::make_unique<ScopedConfigHome>();
    scope_ = std::make_unique<ScopedWin32Host>(host_);
}

// The walk does not follow symlinks (FTW_PHYS) and opens at most 16 descriptors. Folders it could
// not read (FTW_DNR) are also made 0700, and returning 0 lets the walk go on.
void TempConfigHome::TearDown() {
    scope_.reset();
    // Tests take permissions away from folders; give them back before removing.
    ::nftw(
        Home().c_str(),
        [](const char* path, const struct stat*, int type, FTW*) {
            if (type == FTW_D || type == FTW_DNR) ::chmod(path, 0700);
            return 0;
        },
        16, FTW_PHYS);
    home_.reset();  // removes the folder and restores $XDG_CONFIG_HOME
}

std::string TempConfigHome::ReadFile(const std::string& path) { return ReadWholeFile(path); }

void TempConfigHome::WriteFile(const std::string& path, const std::string& content) { WriteWholeFile(path, content); }

// A folder that cannot be opened gives an empty list. Names are sorted, so tests do not depend on
// readdir order.
std::vector<std::string> TempConfigHome::ListFolder(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// If stat fails, st stays zeroed and the result is 0. The mask keeps the permission bits together
// with setuid, setgid and sticky, so a read-only folder gives 0500.
mode_t TempConfigHome::ModeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// As root, the home, the hive folder and any existing hive file pass to nobody, so once a child
// calls DropPrivileges it owns the folder but cannot write to it. A failed assertion returns from
// this function at once.
void TempConfigHome::MakeHiveFolderReadOnly() {
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(Home().c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(::chown(HiveFolder().c_str(), kNobody, kNobody), 0);
        if (::access(HivePath().c_str(), F_OK) == 0) {
            ASSERT_EQ(::chown(HivePath().c_str(), kNobody, kNobody), 0);
        }
    }
    ASSERT_EQ(::chmod(HiveFolder().c_str(), 0500), 0);
}

// A process that is not root keeps its ids. The group is dropped before the user, because after
// setuid the process can no longer change its group.
bool TempConfigHome::DropPrivileges() {
    if (::geteuid() != 0) return true;
    return ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
}
