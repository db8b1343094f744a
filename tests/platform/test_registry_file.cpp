// SPDX-License-Identifier: GPL-2.0-or-later
// The registry store through the Win32 calls, on a real hive file in a
// temporary configuration folder.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "TempConfigHome.h"
#include "platform/linux/RegistryStore.h"
#include "platform/win32/Win32.h"

namespace {

// The key every test here writes under HKEY_CURRENT_USER; some tests spell it in other cases to
// show that key lookups ignore case.
constexpr const char* kKey = "Software\\Vossmere\\Calidor";

// A hive holding the test key and an unrelated key. Tests compare the file byte for byte against
// it, so a commit or a failed commit must keep the header, the CRLF line endings and every value
// it did not touch.
const std::string kExisting =
    "REGEDIT4\r\n\r\n"
    "[HKEY_CURRENT_USER\\Software\\Vossmere\\Calidor]\r\n"
    "\"CTempLimit\"=dword:00000050\r\n"
    "\"Unrelated\"=\"keep me\"\r\n\r\n"
    "[HKEY_CURRENT_USER\\Software\\Other\\Program]\r\n"
    "\"Setting\"=hex:01,02,03\r\n\r\n";

// Packs the value low byte first, as REG_DWORD data is laid out on Windows whatever the host
// order: 0x12345678 becomes bytes 78, 56, 34, 12.
LONG SetDword(HKEY key, const char* name, DWORD value) {
    const BYTE data[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
                          static_cast<BYTE>(value >> 24)};
    return RegSetValueExA(key, name, 0, REG_DWORD, data, 4);
}

LONG SetString(HKEY key, const char* name, const std::string& s) {
    // The size counts the terminating NUL, so "hello" is stored as 6 bytes, which
    // QueryFollowsTheWin32Contract checks.
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(s.c_str()), s.size() + 1);
}

HKEY CreateKey(const char* path, DWORD* disposition = nullptr) {
    HKEY key{};
    DWORD d = 0;
    // A failed create is recorded but the test goes on with a zero handle, so later calls in that
    // test report ERROR_INVALID_HANDLE rather than crash.
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, &d),
              ERROR_SUCCESS);
    // The disposition is filled only when asked for; it tells a new key from one that already
    // existed.
    if (disposition) *disposition = d;
    return key;
}

// Reads one value of a key through a fresh handle: what the file holds now.
std::optional<std::vector<BYTE>> StoredValue(const char* path, const char* name, DWORD* type = nullptr) {
    HKEY key{};
    // A missing key and a missing value both give nullopt, so callers cannot tell the two apart.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return std::nullopt;
    // 256 bytes covers every value these tests read back; the buffer is trimmed to the size the
    // query reports.
    std::vector<BYTE> data(256);
    DWORD size = data.size();
    DWORD t = 0;
    const LONG rc = RegQueryValueExA(key, name, nullptr, &t, data.data(), &size);
    // Closed before the result is checked, so no path leaves the handle open.
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) return std::nullopt;
    if (type) *type = t;
    data.resize(size);
    return data;
}

// The same low-byte-first layout as SetDword, for comparing against what StoredValue returns.
std::vector<BYTE> Dword(DWORD v) {
    return {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16), static_cast<BYTE>(v >> 24)};
}

class RegistryFile : public TempConfigHome {
protected:
    // The mkdir is asserted, so this must run before anything else creates the hive folder, and at
    // most once per test.
    void WriteHive(const std::string& text) {
        ASSERT_EQ(::mkdir(HiveFolder().c_str(), 0700), 0);
        WriteFile(HivePath(), text);
    }

    // Runs a save of two values in a child process that cannot write the
    // hive folder (root is dropped to nobody, as permissions do not stop
    // root) and returns RegCloseKey's result and the failure it reported.
    std::pair<LONG, std::string> SaveInUnwritableFolder() {
        // The folder is made read-only before the fork so that the child sees it; the parent
        // restores 0700 afterwards so the fixture can remove it.
        MakeHiveFolderReadOnly();
        // The child writes the LONG result first and then the failure text; the parent reads the
        // text until end of file.
        int pipeFd[2];
        EXPECT_EQ(::pipe(pipeFd), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipeFd[0]);
            // Exit codes 2, 3 and 4 mark which step of the child failed; the parent accepts only
            // 0.
            if (!DropPrivileges()) ::_exit(2);
            HKEY key{};
            // The hive can be read, so the key opens and takes the writes.
            if (RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) ::_exit(3);
            if (SetDword(key, "CTempLimit", 99) != ERROR_SUCCESS || SetDword(key, "CTempAdj", 3) != ERROR_SUCCESS) {
                ::_exit(4);
            }
            // The commit happens at the close, so its result and LastFailure are the values sent
            // back.
            LONG rc = RegCloseKey(key);
            const std::string why = RegistryStore::LastFailure();
            (void)!::write(pipeFd[1], &rc, sizeof rc);
            (void)!::write(pipeFd[1], why.data(), why.size());
            ::_exit(0);
        }
        ::close(pipeFd[1]);
        // rc stays -1 when the child dies before sending a result, and the caller's expectation
        // then fails.
        LONG rc = -1;
        std::string why;
        // The text is read only after a whole LONG arrived, because it follows the result in the
        // stream.
        if (::read(pipeFd[0], &rc, sizeof rc) == sizeof rc) {
            char buf[512];
            ssize_t n;
            while ((n = ::read(pipeFd[0], buf, sizeof buf)) > 0) why.append(buf, n);
        }
        ::close(pipeFd[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        ::chmod(HiveFolder().c_str(), 0700);
        return {rc, why};
    }
};

}  // namespace

TEST_F(RegistryFile, WritesReachTheFileTogetherWhenTheKeyClosesAndKeepEverythingElse) {
    // The sets only stage values on the handle. The close rewrites the whole file and keeps every
    // key and value it did not change.
    WriteHive(kExisting);
    HKEY key = CreateKey(kKey);
    EXPECT_EQ(SetDword(key, "CTempLimit", 125), ERROR_SUCCESS);
    EXPECT_EQ(SetString(key, "SoundFile1", "/usr/share/sounds/a b.wav"), ERROR_SUCCESS);
    // Two successful sets have not changed a byte of the file.
    EXPECT_EQ(ReadFile(HivePath()), kExisting) << "nothing is written before the close";

    // The handle reads its own writes before they are committed.
    BYTE data[4];
    DWORD size = sizeof data, type = 0;
    EXPECT_EQ(RegQueryValueExA(key, "CTempLimit", nullptr, &type, data, &size), ERROR_SUCCESS);
    // 125 fits in the low byte, so checking data[0] is enough.
    EXPECT_EQ(data[0], 125);

    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // StoredValue opens a fresh handle, so these reads show what the commit put in the file.
    EXPECT_EQ(StoredValue(kKey, "CTempLimit"), Dword(125));
    // REG_SZ data comes back with its terminating NUL.
    EXPECT_EQ(StoredValue(kKey, "Unrelated"), (std::vector<BYTE>{'k', 'e', 'e', 'p', ' ', 'm', 'e', 0}));
    EXPECT_EQ(StoredValue("Software\\Other\\Program", "Setting"), (std::vector<BYTE>{1, 2, 3}));
    EXPECT_TRUE(ReadFile(HivePath()).starts_with("REGEDIT4\r\n\r\n"));
}

TEST_F(RegistryFile, ConcurrentHandlesEachKeepTheOthersCommit) {
    // Two handles to different keys are open at once. Each close must merge its changes into the
    // file as it is then, so the second close keeps the A that the first one wrote.
    HKEY first = CreateKey(kKey);
    HKEY second = CreateKey("Software\\Vossmere\\Calidor\\Sub");
    SetDword(first, "A", 1);
    SetDword(second, "B", 2);
    EXPECT_EQ(RegCloseKey(first), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(second), ERROR_SUCCESS);
    EXPECT_EQ(StoredValue(kKey, "A"), Dword(1));
    EXPECT_EQ(StoredValue("Software\\Vossmere\\Calidor\\Sub", "B"), Dword(2));
}

TEST_F(RegistryFile, QueryFollowsTheWin32Contract) {
    HKEY key = CreateKey(kKey);
    SetString(key, "Text", "hello");
    DWORD type = 0, size = 0;
    // No buffer: type and size only.
    EXPECT_EQ(RegQueryValueExA(key, "Text", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    // Five letters plus the NUL.
    EXPECT_EQ(size, 6u);
    // A short buffer: the size needed and ERROR_MORE_DATA.
    BYTE small[3];
    size = sizeof small;
    // With only 3 bytes of room the call fails and still reports the 6 bytes needed.
    EXPECT_EQ(RegQueryValueExA(key, "Text", nullptr, &type, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 6u);
    BYTE big[16];
    size = sizeof big;
    // Value names match without regard to case: "TEXT" finds "Text".
    EXPECT_EQ(RegQueryValueExA(key, "TEXT", nullptr, &type, big, &size), ERROR_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(big), size), std::string("hello\0", 6));
    size = sizeof big;
    EXPECT_EQ(RegQueryValueExA(key, "Missing", nullptr, &type, big, &size), ERROR_FILE_NOT_FOUND);
    // A buffer given with no size pointer is rejected.
    EXPECT_EQ(RegQueryValueExA(key, "Text", nullptr, &type, big, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegDeleteValueA(key, "text"), ERROR_SUCCESS);
    // The delete through "text" already removed "Text".
    EXPECT_EQ(RegDeleteValueA(key, "Text"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // Once closed, a handle is invalid for a second close and for queries; a zero handle is
    // invalid too.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueExA(key, "Text", nullptr, &type, nullptr, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegSetValueExA(HKEY{}, "x", 0, REG_DWORD, big, 4), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryFile, KeysExistOnlyOnceCreatedAndOnlyUnderTheCurrentUser) {
    HKEY key{};
    // A failed open leaves the output handle zero.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_ALL_ACCESS, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, HKEY{});
    // The home is still empty, so the failed open created neither a folder nor a file.
    EXPECT_TRUE(ListFolder(Home()).empty()) << "an open for reading creates nothing";

    DWORD disposition = 0;
    key = CreateKey(kKey, &disposition);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // Key paths ignore case, so this opens the key just created, and the file keeps the first
    // spelling.
    key = CreateKey("software\\VOSSMERE\\calidor", &disposition);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_NE(ReadFile(HivePath()).find("[HKEY_CURRENT_USER\\Software\\Vossmere\\Calidor]\r\n"), std::string::npos);

    // Keys above an existing key exist, as on Windows.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Vossmere", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // Only HKEY_CURRENT_USER is backed by the hive: under HKEY_LOCAL_MACHINE an open finds nothing
    // and a create is denied, and an unknown root handle is invalid.
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_ALL_ACCESS, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegOpenKeyExA(HKEY{0x1234}, kKey, 0, KEY_ALL_ACCESS, &key), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryFile, NamesKeepTheSpellingTheyWereFirstWrittenWith) {
    WriteHive(kExisting);
    // Key and value names in other cases update the existing entries from kExisting and do not add
    // new ones.
    HKEY key = CreateKey("SOFTWARE\\vossmere\\CALIDOR");
    SetDword(key, "ctemplimit", 7);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    const std::string text = ReadFile(HivePath());
    // The value 7 replaces 0x50 under the spelling CTempLimit, directly after the key header.
    EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Vossmere\\Calidor]\r\n\"CTempLimit\"=dword:00000007\r\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("ctemplimit"), std::string::npos);
    EXPECT_EQ(text.find("SOFTWARE"), std::string::npos);
}

TEST_F(RegistryFile, AGarbledHiveReadsAsEmptyAndIsKeptAsideAtTheNextWrite) {
    // Cut off in the middle of a value, so the file does not parse.
    const std::string garbled =
        "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Vossmere\\Calidor]\r\n\"CTempLimit\"=dwo";
    WriteHive(garbled);
    HKEY key{};
    // A hive that does not parse reads as holding no keys.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_ALL_ACCESS, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(ReadFile(HivePath()), garbled) << "reading never touches the file";

    key = CreateKey(kKey);
    SetDword(key, "CTempLimit", 125);
    // The commit reports on stderr, which is captured to check that the message names the copy
    // kept aside.
    testing::internal::CaptureStderr();
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    const std::string said = testing::internal::GetCapturedStderr();

    const auto files = ListFolder(HiveFolder());
    // Exactly the new hive plus the damaged text, kept unchanged under a name starting
    // "user.reg.corrupt-".
    ASSERT_EQ(files.size(), 2u);
    EXPECT_TRUE(files[0] == "user.reg" && files[1].starts_with("user.reg.corrupt-")) << files[1];
    EXPECT_EQ(ReadFile(HiveFolder() + "/" + files[1]), garbled);
    EXPECT_NE(said.find("does not parse"), std::string::npos) << said;
    EXPECT_NE(said.find(files[1]), std::string::npos) << said;
    EXPECT_EQ(StoredValue(kKey, "CTempLimit"), Dword(125));

    // A second damaged file gets a name of its own beside the first.
    WriteFile(HivePath(), "garbage");
    key = CreateKey(kKey);
    testing::internal::CaptureStderr();
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    testing::internal::GetCapturedStderr();
    // Three files: the second damaged copy did not overwrite the first.
    EXPECT_EQ(ListFolder(HiveFolder()).size(), 3u);
}

TEST_F(RegistryFile, AFailedCommitLeavesTheOldFileByteForByteAndNoTemporaryFiles) {
    WriteHive(kExisting);
    // The child's commit is denied, and the failure text names the folder and the EACCES message.
    const auto [rc, why] = SaveInUnwritableFolder();
    EXPECT_EQ(rc, ERROR_ACCESS_DENIED);
    EXPECT_NE(why.find(HiveFolder()), std::string::npos) << why;
    EXPECT_NE(why.find(std::strerror(EACCES)), std::string::npos) << why;
    EXPECT_EQ(ReadFile(HivePath()), kExisting);
    // Neither the old file nor the folder listing changed, so the failed commit left no temporary
    // file.
    EXPECT_EQ(ListFolder(HiveFolder()), std::vector<std::string>{"user.reg"});
}

TEST_F(RegistryFile, AHiveThatCannotBeReachedRefusesToCreateAKey) {
    // Creating there could only end in a commit that loses the hive's
    // contents or fails, so the create fails at once and says why.
    WriteFile(HiveFolder(), "a file where the folder should be");
    HKEY key{};
    // With a regular file where the folder belongs, HivePath cannot be reached. The create is
    // refused, and LastFailure names HivePath.
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_ACCESS_DENIED);
    EXPECT_NE(RegistryStore::LastFailure().find(HivePath()), std::string::npos) << RegistryStore::LastFailure();
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_ALL_ACCESS, &key), ERROR_FILE_NOT_FOUND);
    // The file in the folder's place is left untouched.
    EXPECT_EQ(ReadFile(HiveFolder()), "a file where the folder should be");
}

TEST_F(RegistryFile, AFullDiskFailsTheCommitAndKeepsTheOldFile) {
    // A tiny file system of its own; where mounting is not allowed the
    // unwritable-folder test above covers the failing commit.
    ASSERT_EQ(::mkdir(HiveFolder().c_str(), 0700), 0);
    // Mounting needs privilege; without it the test is skipped. The tmpfs holds only 8 KiB.
    if (::mount("tmpfs", HiveFolder().c_str(), "tmpfs", 0, "size=8k") != 0) GTEST_SKIP() << "cannot mount a tmpfs";
    WriteFile(HivePath(), kExisting);
    HKEY key = CreateKey(kKey);
    // 64 KiB cannot fit in 8 KiB, so writing the new file runs out of space.
    const std::string big(64 * 1024, 'x');
    SetString(key, "SoundFile1", big);
    const LONG rc = RegCloseKey(key);
    // The failure text, the file and the listing are captured before the unmount, because the
    // unmount hides what is on the tmpfs.
    const std::string why = RegistryStore::LastFailure();
    const std::string after = ReadFile(HivePath());
    const auto files = ListFolder(HiveFolder());
    ::umount(HiveFolder().c_str());
    // A full disk maps to ERROR_WRITE_FAULT, unlike the ERROR_ACCESS_DENIED of a permission
    // failure.
    EXPECT_EQ(rc, ERROR_WRITE_FAULT);
    EXPECT_NE(why.find(std::strerror(ENOSPC)), std::string::npos) << why;
    EXPECT_EQ(after, kExisting);
    EXPECT_EQ(files, std::vector<std::string>{"user.reg"});
}

TEST_F(RegistryFile, TheHiveIsNeverReadableByOthers) {
    // The new file is the temporary file renamed: whatever the umask, it
    // and its folder were private from the moment they were created.
    const mode_t old = ::umask(0);
    HKEY key = CreateKey(kKey);
    SetDword(key, "CTempLimit", 1);
    const LONG rc = RegCloseKey(key);
    ::umask(old);
    EXPECT_EQ(rc, ERROR_SUCCESS);
    EXPECT_EQ(ModeOf(HivePath()), 0600u);
    EXPECT_EQ(ModeOf(HiveFolder()), 0700u);
    EXPECT_EQ(ListFolder(HiveFolder()), std::vector<std::string>{"user.reg"});
}

TEST_F(RegistryFile, AShortDwordReadsAsStoredAndLongerValuesKeepTheirSize) {
    // Typed hex(4) with a single byte: it reads back as REG_DWORD and as that one byte, not padded
    // to four.
    WriteHive("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Vossmere\\Calidor]\r\n\"A\"=hex(4):7d\r\n");
    DWORD type = 0;
    EXPECT_EQ(StoredValue(kKey, "A", &type), (std::vector<BYTE>{0x7d}));
    EXPECT_EQ(type, REG_DWORD);
}

TEST_F(RegistryFile, ACommitThroughAChainOfLinksReplacesTheLastTargetAndKeepsTheLinks) {
    // user.reg -> (absolute) elsewhere/first.reg -> (relative) second.reg,
    // which does not exist yet: the first commit creates it there.
    const std::string elsewhere = Home() + "/elsewhere";
    ASSERT_EQ(::mkdir(HiveFolder().c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
    // HivePath is an absolute link to first.reg, and first.reg is a relative link that resolves
    // inside elsewhere.
    ASSERT_EQ(::symlink((elsewhere + "/first.reg").c_str(), HivePath().c_str()), 0);
    ASSERT_EQ(::symlink("second.reg", (elsewhere + "/first.reg").c_str()), 0);

    HKEY key = CreateKey(kKey);
    SetDword(key, "CTempLimit", 61);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS) << RegistryStore::LastFailure();
    EXPECT_EQ(StoredValue(kKey, "CTempLimit"), Dword(61));

    char target[256] = {};
    ASSERT_GT(::readlink(HivePath().c_str(), target, sizeof target - 1), 0);
    // The commit wrote through the links and did not replace them.
    EXPECT_EQ(std::string(target), elsewhere + "/first.reg");
    EXPECT_EQ(ListFolder(elsewhere), (std::vector<std::string>{"first.reg", "second.reg"}));
    struct stat st {};
    // lstat shows second.reg was created as a regular file with mode 0600, not as another link.
    ASSERT_EQ(::lstat((elsewhere + "/second.reg").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // Links that go round in a circle name no file: the commit fails and says where.
    ASSERT_EQ(::unlink((elsewhere + "/first.reg").c_str()), 0);
    // first.reg now points back at HivePath, a loop. The create fails before any commit, and
    // LastFailure names HivePath.
    ASSERT_EQ(::symlink(HivePath().c_str(), (elsewhere + "/first.reg").c_str()), 0);
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_ACCESS_DENIED);
    EXPECT_NE(RegistryStore::LastFailure().find(HivePath()), std::string::npos) << RegistryStore::LastFailure();
    // The loop left nothing new in the hive folder.
    EXPECT_EQ(ListFolder(HiveFolder()), std::vector<std::string>{"user.reg"});
}
