// SPDX-License-Identifier: GPL-2.0-or-later
#include "RegistryStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>

#include "AtomicFile.h"
#include "Autostart.h"

namespace {

// The one root this store keeps: hive paths and the Run key path begin with it.
constexpr std::string_view kRoot = "HKEY_CURRENT_USER";
constexpr std::string_view kHiveFile = "user.reg";
// These are the only access bits checked: Query needs the first, and Set and Delete need the
// second.
constexpr DWORD KEY_QUERY_VALUE = 0x0001;
constexpr DWORD KEY_SET_VALUE = 0x0002;
// The predefined roots this store does not keep (HKEY_CLASSES_ROOT ..
// HKEY_DYN_DATA): they exist on Windows, so they are not invalid handles.
constexpr HKEY kFirstPredefinedKey{0x80000000u};
constexpr HKEY kLastPredefinedKey{0x80000006u};

// Shared by every store in the process. OpenOrCreate clears it, Fail sets it, and codes returned
// without Fail leave it as it was.
std::string lastFailure;

// Missing means no file; Parsed means read and parsed; Corrupt means read but not parsed;
// Unreadable means not read at all, such as a file that is too large or not a regular file.
enum class HiveState { Missing, Parsed, Corrupt, Unreadable };

// What the latest open of a key found in the hive, for SettingsNotLoaded,
// which must judge the hive the settings were read from, not a later one.
struct LastOpen {
    std::string hive;
    std::string key;
    HiveState state = HiveState::Missing;
    std::string detail;
    bool keyFound = false;
};
LastOpen lastOpen;

// A hive to keep before the next commit replaces it, and why.
struct PendingKeep {
    std::string hive;
    std::string why;
};
// Set by SettingsNotLoaded and used up by the next commit to the same hive path.
std::optional<PendingKeep> pendingKeep;

LONG Fail(LONG code, std::string why) {
    lastFailure = std::move(why);
    return code;
}

// For example, EROFS gives ERROR_ACCESS_DENIED, and any unlisted error gives ERROR_WRITE_FAULT.
LONG ErrorFromErrno(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case ENOTDIR:
            return ERROR_ACCESS_DENIED;
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case EINVAL:
            return ERROR_INVALID_PARAMETER;
        default:
            return ERROR_WRITE_FAULT;
    }
}

// A line break or NUL would end the name in the file.
bool WritableName(std::string_view name) { return name.find_first_of("\r\n") == std::string_view::npos; }

// base\subKey, or nothing when subKey is not a key path: empty components,
// a leading backslash, characters the file cannot hold. Trailing
// backslashes are dropped, as Windows does.
std::optional<std::string> JoinPath(const std::string& base, LPCSTR subKey) {
    // A null subKey counts as empty and names base itself. "Software\X\\" loses its trailing
    // backslashes and gives "HKEY_CURRENT_USER\Software\X".
    std::string_view sub = subKey ? subKey : "";
    while (!sub.empty() && sub.back() == '\\') sub.remove_suffix(1);
    if (sub.empty()) return base;
    if (sub.front() == '\\' || sub.find("\\\\") != std::string_view::npos) return std::nullopt;
    if (sub.find_first_of("\r\n[]") != std::string_view::npos) return std::nullopt;
    return base + "\\" + std::string(sub);
}

std::string RunKeyPath() { return std::string(kRoot) + "\\" + std::string(Autostart::kRunKeyPath); }

// Values of this key live in Autostart's entries, not in the hive.
bool IsRunKey(std::string_view path) { return Regedit4::NamesEqual(path, RunKeyPath()); }

bool KeyExists(const Regedit4::Hive& hive, std::string_view path) {
    // The root and the keys above the Run key exist on every Windows system.
    if (Regedit4::IsSameOrAncestor(path, RunKeyPath())) return true;
    for (const auto& key : hive.keys) {
        // A key exists when it or a key below it has a section, since ancestors need none:
        // "HKEY_CURRENT_USER\Software" exists once "HKEY_CURRENT_USER\Software\X" has a section.
        if (Regedit4::IsSameOrAncestor(path, key.path)) return true;
    }
    return false;
}

struct LoadedHive {
    HiveState state = HiveState::Missing;
    Regedit4::Hive hive;
    std::string detail;
};

// Reads and parses the file afresh on every call; nothing is cached between opens and commits.
LoadedHive LoadHive() {
    const std::string path = RegistryStore::HivePath();
    std::string text;
    int error = 0;
    switch (AtomicFile::ReadRegularFile(path, text, &error)) {
        case AtomicFile::ReadResult::Missing:
            return {};
        case AtomicFile::ReadResult::NotRegular:
            return {HiveState::Unreadable, {}, path + ": not a regular file"};
        case AtomicFile::ReadResult::Failed:
            if (error == EFBIG) {
                return {HiveState::Unreadable, {}, path + ": larger than " +
                                                       std::to_string(AtomicFile::kMaxFileSize / (1024 * 1024)) +
                                                       " MiB, not a settings file"};
            }
            return {HiveState::Unreadable, {}, path + ": " + std::strerror(error)};
        case AtomicFile::ReadResult::Ok:
            break;
    }
    Regedit4::ParseError parseError{};
    auto hive = Regedit4::Parse(text, &parseError);
    if (!hive) {
        // Corrupt keeps an empty hive and says where parsing stopped, as "path, line N: reason".
        return {HiveState::Corrupt, {}, path + ", line " + std::to_string(parseError.line) + ": " + parseError.what};
    }
    return {HiveState::Parsed, std::move(*hive), {}};
}

// Keeps the hive file beside itself under a name that says why, before a
// commit replaces it, so that whoever damaged it (or a disk that did) can
// still recover the values. The hive stays in place meanwhile.
int KeepAside(const std::string& file, const char* why, std::string& keptAs) {
    // Named file.why-stamp in local time, adding -2, -3 and so on while the name is taken. Returns
    // KeepCopy's result, which is nonzero on failure.
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%S", &tm);
    const std::string base = file + "." + why + "-" + stamp;
    keptAs = base;
    struct stat st;
    // lstat counts any entry at the name as taken, a dangling link included.
    for (int n = 2; ::lstat(keptAs.c_str(), &st) == 0; ++n) keptAs = base + "-" + std::to_string(n);
    return AtomicFile::KeepCopy(file, keptAs);
}

// Serialises commits of several processes (two programs saving at once):
// each reads, changes and replaces the file while holding it.
class FolderLock {
public:
    // Takes an exclusive flock on the folder, retried when a signal interrupts and released when
    // the destructor closes the descriptor. Without the folder, no lock is held.
    explicit FolderLock(const std::string& folder) : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_ >= 0) {
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_;
};

}  // namespace

std::string RegistryStore::HiveFolder() { return AtomicFile::ConfigHome() + "/calidor"; }

std::string RegistryStore::HivePath() { return HiveFolder() + "/" + std::string(kHiveFile); }

std::string RegistryStore::LastFailure() { return lastFailure; }

RegistryStore::OpenKey* RegistryStore::Find(HKEY key) {
    auto it = keys_.find(key);
    return it == keys_.end() ? nullptr : &it->second;
}

LONG RegistryStore::Open(HKEY root, LPCSTR subKey, DWORD access, PHKEY result) {
    return OpenOrCreate(root, subKey, access, false, result, nullptr);
}

LONG RegistryStore::Create(HKEY root, LPCSTR subKey, DWORD access, PHKEY result, LPDWORD disposition) {
    return OpenOrCreate(root, subKey, access, true, result, disposition);
}

LONG RegistryStore::OpenOrCreate(HKEY root, LPCSTR subKey, DWORD access, bool create, PHKEY result,
                                 LPDWORD disposition) {
    // Cleared first, so every failure below leaves the caller a null handle.
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = HKEY{};
    // Cleared so that LastFailure tells only of this call.
    lastFailure.clear();
    std::string base;
    if (root == HKEY_CURRENT_USER) {
        base = kRoot;
    } else if (const OpenKey* parent = Find(root)) {
        base = parent->path;
    } else if (root >= kFirstPredefinedKey && root <= kLastPredefinedKey) {
        // These roots exist on Windows but are not kept here: reading finds nothing, and creating
        // is refused.
        return create ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
    } else {
        return ERROR_INVALID_HANDLE;
    }
    const auto path = JoinPath(base, subKey);
    // A bad path is a parameter error when creating and simply absent when opening.
    if (!path) return create ? ERROR_INVALID_PARAMETER : ERROR_FILE_NOT_FOUND;

    OpenKey key{*path, access, IsRunKey(*path), create, Regedit4::Key{*path, {}}, {}};
    bool existed = true;
    // The Run key is never looked up in the hive; its values come from Autostart as they are asked
    // for.
    if (!key.autostart) {
        LoadedHive loaded = LoadHive();
        const Regedit4::Key* found = Regedit4::FindKey(loaded.hive, *path);
        // Recorded before any return below, so SettingsNotLoaded can judge even an open that then
        // fails.
        lastOpen = {HivePath(), *path, loaded.state, loaded.detail, found != nullptr};
        // Creating in a hive that cannot be read would lose its contents at
        // the commit; an open for reading just finds nothing there.
        if (create && loaded.state == HiveState::Unreadable) return Fail(ERROR_ACCESS_DENIED, loaded.detail);
        // The handle reads from this copy, so values saved later by another process are not seen
        // through it.
        if (found) key.view = *found;
        // Unlike found, this also counts keys known only from keys below them, and the keys above
        // the Run key.
        existed = KeyExists(loaded.hive, *path);
        if (!existed && !create) return ERROR_FILE_NOT_FOUND;
    }
    const HKEY handle{nextKey_};
    // Handles go up by 4 from nextKey_ and are not reused by this store.
    nextKey_ += 4;
    keys_.emplace(handle, std::move(key));
    *result = handle;
    if (disposition) *disposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    return ERROR_SUCCESS;
}

// An unknown handle in the predefined range closes without error; any other unknown handle is
// invalid.
LONG RegistryStore::Close(HKEY key) {
    auto it = keys_.find(key);
    if (it == keys_.end()) {
        return key >= kFirstPredefinedKey && key <= kLastPredefinedKey ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
    }
    // The handle is gone whether or not its changes reach the file.
    const OpenKey closing = std::move(it->second);
    keys_.erase(it);
    return Commit(closing);
}

LONG RegistryStore::Commit(const OpenKey& key) {
    // The Run key's changes already went to Autostart, and an open that changed nothing has
    // nothing to write. A create goes on so that the new key reaches the file.
    if (key.autostart || (!key.create && key.changes.empty())) return ERROR_SUCCESS;

    const std::string folder = HiveFolder();
    // The folder is made with mode 0700 before locking, since the lock is taken on the folder
    // itself.
    if (const int rc = AtomicFile::MakeDirs(folder, 0700)) {
        return Fail(ErrorFromErrno(rc), folder + ": " + std::strerror(rc));
    }
    // Held from reading to replacing. Only this handle's changes are replayed on what is read
    // here, so another process's saved values are kept.
    const FolderLock lock(folder);
    LoadedHive loaded = LoadHive();
    // Replacing a file that could not be read would lose its contents.
    if (loaded.state == HiveState::Unreadable) return Fail(ERROR_ACCESS_DENIED, loaded.detail);

    Regedit4::Key* target = Regedit4::FindKey(loaded.hive, key.path);
    // A created key that is already in the file needs no write.
    if (target && key.changes.empty()) return ERROR_SUCCESS;

    // A hive kept as a link (a dotfile manager's) is replaced where the link
    // points, so the link stays.
    const std::string hivePath = HivePath();
    std::string hiveFile;
    if (const int rc = AtomicFile::FollowLinks(hivePath, hiveFile)) {
        return Fail(ErrorFromErrno(rc), hivePath + ": " + std::strerror(rc));
    }
    // The pending keep applies only to the hive it was judged against.
    const bool keepUnloaded = pendingKeep && pendingKeep->hive == hivePath;
    if (loaded.state == HiveState::Corrupt) {
        std::string keptAs;
        if (const int rc = KeepAside(hiveFile, "corrupt", keptAs)) {
            return Fail(ErrorFromErrno(rc), hiveFile + ": cannot keep the damaged file: " + std::strerror(rc));
        }
        std::fprintf(stderr, "calidor: the registry file %s does not parse; kept it as %s and started a new one\n",
                     loaded.detail.c_str(), keptAs.c_str());
        // LoadHive gave an empty hive for the corrupt file, so the new file holds only this key.
        target = nullptr;
    } else if (keepUnloaded && loaded.state == HiveState::Parsed) {
        std::string keptAs;
        if (const int rc = KeepAside(hiveFile, "not-loaded", keptAs)) {
            return Fail(ErrorFromErrno(rc), hiveFile + ": cannot keep the file before saving over it: " +
                                                std::strerror(rc));
        }
        std::fprintf(stderr,
                     "calidor: the settings in %s were not loaded (%s), so the defaults were in use; "
                     "kept the file as %s before saving over it\n",
                     hivePath.c_str(), pendingKeep->why.c_str(), keptAs.c_str());
    }
    // Kept now, or gone, or damaged and kept as such: once is enough.
    if (keepUnloaded) pendingKeep.reset();
    if (!target) target = &loaded.hive.keys.emplace_back(Regedit4::Key{key.path, {}});
    // Changes are replayed in order, so a set followed by a delete of the same name leaves it
    // deleted.
    for (const auto& change : key.changes) {
        if (change.set) {
            Regedit4::SetValue(*target, change.name, change.type, change.data);
        } else {
            Regedit4::DeleteValue(*target, change.name);
        }
    }
    std::string failure;
    const auto [fileFolder, fileName] = AtomicFile::SplitPath(hiveFile);
    // The whole hive is formatted and replaces the file in the file's own folder, which is the
    // link's target when the hive is a link.
    if (const int rc = AtomicFile::Replace(fileFolder, fileName, Regedit4::Format(loaded.hive), &failure)) {
        return Fail(ErrorFromErrno(rc), failure);
    }
    return ERROR_SUCCESS;
}

// Acts only when the last open was of this subKey in the current hive path.
void RegistryStore::SettingsNotLoaded(LPCSTR subKey, const std::string& why) {
    const auto path = JoinPath(std::string(kRoot), subKey);
    if (!path || lastOpen.hive != HivePath() || !Regedit4::NamesEqual(lastOpen.key, *path)) return;
    switch (lastOpen.state) {
        case HiveState::Missing:
        case HiveState::Corrupt:  // the next commit keeps it as damaged
            return;
        case HiveState::Unreadable:
            std::fprintf(stderr, "calidor: the settings cannot be read, the defaults are in use: %s\n",
                         lastOpen.detail.c_str());
            return;
        case HiveState::Parsed:
            // Without the key (a first run) there is nothing of the user's to lose.
            if (lastOpen.keyFound) pendingKeep = PendingKeep{lastOpen.hive, why};
            return;
    }
}

void RegistryStore::RemoveUnfinishedCommits() {
    // Without the folder there is nothing to remove and nothing to lock.
    const std::string folder = HiveFolder();
    const FolderLock lock(folder);
    // Temporaries are looked for beside the hive path and, when the hive is a link, beside the
    // file it leads to.
    int removed = AtomicFile::RemoveUnfinished(folder, std::string(kHiveFile));
    std::string hiveFile;
    if (AtomicFile::FollowLinks(HivePath(), hiveFile) == 0 && hiveFile != HivePath()) {
        const auto [fileFolder, fileName] = AtomicFile::SplitPath(hiveFile);
        removed += AtomicFile::RemoveUnfinished(fileFolder, fileName);
    }
    if (removed > 0) {
        std::fprintf(stderr, "calidor: removed %d temporary file%s of saves that were cut short, beside %s\n",
                     removed, removed == 1 ? "" : "s", HivePath().c_str());
    }
    if (const int entries = Autostart::RemoveUnfinishedWrites(); entries > 0) {
        std::fprintf(stderr, "calidor: removed %d temporary file%s of log-on entries that were cut short, in %s\n",
                     entries, entries == 1 ? "" : "s", Autostart::Folder().c_str());
    }
}

// Without data, only the size is told. A buffer that is too small gets ERROR_MORE_DATA and the
// size needed; for example, a four-byte DWORD asked with size 2 gives size 4.
LONG RegistryStore::Query(HKEY key, LPCSTR name, LPDWORD type, LPBYTE data, LPDWORD size) {
    const OpenKey* open = Find(key);
    if (!open) return ERROR_INVALID_HANDLE;
    if (!(open->access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    if (data && !size) return ERROR_INVALID_PARAMETER;
    const std::string_view valueName = name ? name : "";

    DWORD foundType = REG_NONE;
    std::vector<std::uint8_t> foundData;
    if (open->autostart) {
        // Run key values are read from Autostart at each query.
        auto entry = Autostart::Read(valueName);
        if (!entry) return ERROR_FILE_NOT_FOUND;
        foundType = entry->type;
        foundData = std::move(entry->data);
    } else {
        // The view includes this handle's own unsaved sets and deletes.
        const Regedit4::Value* value = Regedit4::FindValue(open->view, valueName);
        if (!value) return ERROR_FILE_NOT_FOUND;
        foundType = value->type;
        foundData = value->data;
    }

    if (type) *type = foundType;
    const DWORD needed = static_cast<DWORD>(foundData.size());
    if (!data) {
        if (size) *size = needed;
        return ERROR_SUCCESS;
    }
    if (*size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (needed) std::memcpy(data, foundData.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

// Outside the Run key, a set only changes the view and queues the change; the file is written when
// the handle is closed.
LONG RegistryStore::Set(HKEY key, LPCSTR name, DWORD type, const BYTE* data, DWORD size) {
    OpenKey* open = Find(key);
    if (!open) return ERROR_INVALID_HANDLE;
    if (!(open->access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    const std::string valueName = name ? name : "";
    // Null data is allowed only with size 0, which gives an empty value.
    if ((!data && size) || !WritableName(valueName)) return ERROR_INVALID_PARAMETER;
    std::vector<std::uint8_t> bytes(data, data + size);

    if (open->autostart) {
        std::string failure;
        const int rc = Autostart::Write(valueName, type, bytes, &failure);
        // A Run key value is written at once, so a failure is reported here, not at Close.
        return rc ? Fail(ErrorFromErrno(rc), failure) : ERROR_SUCCESS;
    }
    Regedit4::SetValue(open->view, valueName, type, bytes);
    open->changes.push_back(Change{true, valueName, type, std::move(bytes)});
    return ERROR_SUCCESS;
}

// A name not in the view is not found and queues nothing.
LONG RegistryStore::Delete(HKEY key, LPCSTR name) {
    OpenKey* open = Find(key);
    if (!open) return ERROR_INVALID_HANDLE;
    if (!(open->access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    const std::string valueName = name ? name : "";

    if (open->autostart) {
        std::string failure;
        const int rc = Autostart::Delete(valueName, &failure);
        // A missing entry is reported as not found without recording a failure text.
        if (rc == ENOENT) return ERROR_FILE_NOT_FOUND;
        return rc ? Fail(ErrorFromErrno(rc), failure) : ERROR_SUCCESS;
    }
    if (!Regedit4::DeleteValue(open->view, valueName)) return ERROR_FILE_NOT_FOUND;
    open->changes.push_back(Change{false, valueName, REG_NONE, {}});
    return ERROR_SUCCESS;
}
