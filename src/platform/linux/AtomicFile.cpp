// SPDX-License-Identifier: GPL-2.0-or-later
#include "AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace AtomicFile {

namespace {

// A leading dot keeps the temporary file out of listings (an autostart
// folder reads every *.desktop it finds); mkostemp fills in the six X.
std::string TempPrefix(const std::string& fileName) { return "." + fileName + "."; }
constexpr std::string_view kTempSuffix = "XXXXXX";

// Accepts exactly prefix plus six letters or digits: for prefix ".a.desktop.", ".a.desktop.Ab3xZ9"
// passes, while ".a.desktop.Ab3xZ" (five) and ".a.desktop.Ab3-Z9" do not.
bool IsTempName(std::string_view name, const std::string& prefix) {
    if (name.size() != prefix.size() + kTempSuffix.size() || !name.starts_with(prefix)) return false;
    for (const char c : name.substr(prefix.size())) {
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// Failure text: the path that failed, then the system's message for error.
std::string Describe(const std::string& path, int error) { return path + ": " + std::strerror(error); }

// Owns one descriptor and closes it when it leaves scope; a negative value from a failed open is
// held but never closed, and copying is forbidden so the descriptor is closed once.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Closes now, so that a failing close (a delayed write error) is seen.
    int Close() {
        const int rc = ::close(fd_);
        // Marked gone whether close succeeded or not, so the destructor never closes it a second
        // time.
        fd_ = -1;
        return rc;
    }

private:
    int fd_;
};

}  // namespace

// Falls back from XDG_CONFIG_HOME to HOME, then to the password database entry, then to "/", so
// without XDG_CONFIG_HOME the result ends in "/.config".
std::string ConfigHome() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg) return xdg;
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        const passwd* pw = ::getpwuid(::getuid());
        home = pw ? pw->pw_dir : "/";
    }
    return std::string(home) + "/.config";
}

int MakeDirs(const std::string& dir, unsigned mode) {
    // Stops at each slash after the first character and at the end, creating each prefix in turn:
    // "/a/b" tries "/a" then "/a/b". Starting at 1 skips the empty prefix of an absolute path; a
    // prefix that exists is passed over, whatever it is.
    for (std::size_t pos = 1; pos <= dir.size(); ++pos) {
        if (pos != dir.size() && dir[pos] != '/') continue;
        const std::string prefix = dir.substr(0, pos);
        if (::mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST) return errno;
    }
    struct stat st;
    // Reached once every mkdir succeeded or found the name taken; ENOTDIR when the last name is
    // held by something that is not a folder.
    if (::stat(dir.c_str(), &st) != 0) return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

ReadResult ReadRegularFile(const std::string& path, std::string& content, int* error) {
    content.clear();
    // Opening a device can act on it (a tape rewinds): look before opening,
    // and check again what was opened.
    struct stat before;
    // A failing stat is ignored here; the open below reports the real error, with ENOENT becoming
    // Missing.
    if (::stat(path.c_str(), &before) == 0 && !S_ISREG(before.st_mode)) return ReadResult::NotRegular;
    // O_NONBLOCK keeps a FIFO swapped in after the stat from blocking the open; O_NOCTTY keeps a
    // terminal from becoming the controlling one.
    const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) {
        if (error) *error = errno;
        return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) {
        if (error) *error = errno;
        return ReadResult::Failed;
    }
    // This fstat on the open descriptor is the check that counts, as the name may have changed
    // since the first stat.
    if (!S_ISREG(st.st_mode)) return ReadResult::NotRegular;
    // st_size can lag behind a file that is still growing, so the loop checks the size again as
    // bytes arrive.
    if (st.st_size > kMaxFileSize) {
        if (error) *error = EFBIG;
        return ReadResult::Failed;
    }
    char buf[8192];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            if (error) *error = errno;
            return ReadResult::Failed;
        }
        content.append(buf, static_cast<std::size_t>(n));
        // Stops once the text passes kMaxFileSize, so a file growing during the read cannot fill
        // memory; content keeps what was read but the result is Failed.
        if (static_cast<off_t>(content.size()) > kMaxFileSize) {
            if (error) *error = EFBIG;
            return ReadResult::Failed;
        }
    }
    return ReadResult::Ok;
}

// A failing mkostemp reports dir; every later failure goes through discard, which removes the
// temporary file and reports target. On success the rename has consumed the temporary name.
int Replace(const std::string& dir, const std::string& fileName, const std::string& content, std::string* failure) {
    const std::string target = dir + "/" + fileName;
    std::string temp = dir + "/" + TempPrefix(fileName) + std::string(kTempSuffix);
    auto fail = [&](const std::string& what, int error) {
        if (failure) *failure = Describe(what, error);
        return error;
    };

    // temp.data() is rewritten in place: mkostemp replaces the six X with the chosen name, which
    // unlink and rename later use.
    Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() < 0) return fail(dir, errno);
    auto discard = [&](int error) {
        ::unlink(temp.c_str());
        return fail(target, error);
    };

    const char* p = content.data();
    std::size_t left = content.size();
    // write may take fewer bytes than asked, so the loop advances by what was taken; empty content
    // writes nothing and yields an empty file.
    while (left > 0) {
        const ssize_t n = ::write(fd.get(), p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return discard(errno);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // Flushed before the rename, so a crash cannot leave the target name on a file whose data
    // never reached the disk.
    if (::fsync(fd.get()) != 0) return discard(errno);
    if (fd.Close() != 0) return discard(errno);
    // rename swaps the target in one step, so readers see the old file or the new one; if it fails
    // the target is as it was.
    if (::rename(temp.c_str(), target.c_str()) != 0) return discard(errno);

    // The rename is durable only once the folder itself is on disk.
    const Fd folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A folder that cannot be opened or flushed does not fail the call: the new content is already
    // in place, only the rename's durability is at stake.
    if (folder.get() >= 0) ::fsync(folder.get());
    return 0;
}

// readlink gives EINVAL on a name that is no link and ENOENT on a missing one; both end the walk
// with file as it stands. A relative link is joined to the link's folder: "/h/x.desktop" pointing
// to "../d/x.desktop" becomes "/h/../d/x.desktop", and that is read next.
int FollowLinks(const std::string& path, std::string& file) {
    file = path;
    // As many links as the kernel follows in one path before it gives ELOOP.
    for (int hop = 0; hop < 40; ++hop) {
        char target[PATH_MAX];
        const ssize_t n = ::readlink(file.c_str(), target, sizeof target);
        if (n < 0) return errno == EINVAL || errno == ENOENT ? 0 : errno;
        // readlink adds no NUL and cuts silently, so a result filling the whole buffer may be cut
        // and is refused.
        if (n == sizeof target) return ENAMETOOLONG;
        const std::string link(target, static_cast<std::size_t>(n));
        file = link.front() == '/' ? link : SplitPath(file).first + "/" + link;
    }
    return ELOOP;
}

// "a" gives {".", "a"}, "/a" gives {"/", "a"}, "/x/a" gives {"/x", "a"}; a trailing slash gives an
// empty last part.
std::pair<std::string, std::string> SplitPath(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

int KeepCopy(const std::string& path, const std::string& copy) {
    // A hard link keeps the current inode under copy; Replace renames a new file over path, so the
    // link goes on holding the old content.
    if (::link(path.c_str(), copy.c_str()) == 0) return 0;
    // EEXIST or ENOENT would fail a copy just the same.
    if (errno == EEXIST || errno == ENOENT) return errno;
    std::string content;
    int error = 0;
    // Other link errors, such as a file system without hard links or another device, fall back to
    // a real copy; a read failing without an errno, like a path that is no regular file, gives
    // EINVAL.
    if (ReadRegularFile(path, content, &error) != ReadResult::Ok) return error ? error : EINVAL;
    const auto [dir, name] = SplitPath(copy);
    // The copy is itself written through Replace, so a half-written copy never appears under its
    // name.
    return Replace(dir, name, content, nullptr);
}

namespace {

// Removes the regular files of this user in dir whose name isTemp accepts and
// whose content ours accepts (every one without ours).
template <typename NameTest>
int RemoveTemporaries(const std::string& dir, NameTest isTemp, bool (*ours)(std::string_view content)) {
    DIR* folder = ::opendir(dir.c_str());
    // A folder that cannot be opened counts as nothing removed, not as an error.
    if (!folder) return 0;
    const uid_t me = ::geteuid();
    int removed = 0;
    while (const dirent* entry = ::readdir(folder)) {
        if (!isTemp(std::string_view(entry->d_name))) continue;
        // Never what someone else put there, a link or a folder of that name.
        struct stat st;
        // fstatat with AT_SYMLINK_NOFOLLOW looks at the entry itself, so a link named like a
        // temporary file is never followed or removed, and the owner check keeps other users'
        // files.
        if (::fstatat(::dirfd(folder), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) || st.st_uid != me) continue;
        if (ours) {
            std::string content;
            // Read again through the path, which checks again that it is a regular file; a file
            // that cannot be read stays.
            if (ReadRegularFile(dir + "/" + entry->d_name, content) != ReadResult::Ok || !ours(content)) continue;
        }
        // Only successful unlinks are counted; the result is a count, never an errno.
        if (::unlinkat(::dirfd(folder), entry->d_name, 0) == 0) ++removed;
    }
    ::closedir(folder);
    return removed;
}

}  // namespace

int RemoveUnfinished(const std::string& dir, const std::string& fileName) {
    const std::string prefix = TempPrefix(fileName);
    // Only the names Replace makes for this fileName match: "." + fileName + "." + six letters or
    // digits.
    return RemoveTemporaries(dir, [&](std::string_view name) { return IsTempName(name, prefix); }, nullptr);
}

int RemoveUnfinishedOf(const std::string& dir, std::string_view targetSuffix, bool (*ours)(std::string_view content)) {
    return RemoveTemporaries(
        dir,
        [&](std::string_view name) {
            // "." + a target name ending in targetSuffix + "." + six letters or digits
            if (name.size() < 1 + targetSuffix.size() + 1 + kTempSuffix.size() || name.front() != '.') return false;
            // Drops the leading dot and the trailing "." plus six characters: ".x.desktop.Ab3xZ9"
            // (17) gives "x.desktop" (9); rebuilding the prefix from it then checks the dot before
            // the tail and the six characters.
            const std::string_view target = name.substr(1, name.size() - 1 - 1 - kTempSuffix.size());
            // The size test rejects a target that is only the suffix, with nothing before it.
            return target.size() > targetSuffix.size() && target.ends_with(targetSuffix) &&
                   IsTempName(name, TempPrefix(std::string(target)));
        },
        ours);
}

}  // namespace AtomicFile
