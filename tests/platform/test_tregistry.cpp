// SPDX-License-Identifier: GPL-2.0-or-later
// The framework's registry wrapper: which reads and writes succeed and which
// raise, on the real store.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <variant>

#include "TempConfigHome.h"
#include "platform/rtl/Registry.h"
#include "RecordingHost.h"

namespace {

// The same key the store tests use.
constexpr const char* kKey = "Software\\Vossmere\\Calidor";

// One value of each shape the typed reads must tell apart: full and short dwords, an eight-byte
// dword, a quad, four-byte binary, plain, expandable and multi strings, strings with an embedded
// or missing NUL, and empty binary data.
const std::string kHive =
    "REGEDIT4\r\n\r\n"
    "[HKEY_CURRENT_USER\\Software\\Vossmere\\Calidor]\r\n"
    "\"Limit\"=dword:0000007d\r\n"
    "\"Negative\"=dword:ffffffff\r\n"
    "\"Two\"=dword:00000002\r\n"
    "\"Zero\"=dword:00000000\r\n"
    "\"Short\"=hex(4):7d\r\n"
    "\"EightByteDword\"=hex(4):01,00,00,00,00,00,00,00\r\n"
    "\"Quad\"=hex(b):01,00,00,00,00,00,00,00\r\n"
    "\"FourByteBinary\"=hex:01,00,00,00\r\n"
    "\"Sound\"=\"/usr/share/sounds/alarm.wav\"\r\n"
    "\"Expand\"=hex(2):24,48,4f,4d,45,2f,61,2e,77,61,76,00\r\n"
    "\"EmbeddedNul\"=hex(1):61,62,00,63,00\r\n"
    "\"Unterminated\"=hex(1):61,62\r\n"
    "\"EmptyBinary\"=hex:\r\n"
    "\"Multi\"=hex(7):61,00,00\r\n\r\n";

using Expected = std::variant<int, std::string>;  // a result, or the message raised

struct ReadCase {
    const char* value;
    Expected integer;
    Expected string;
};

template <typename F>
Expected Outcome(F read) {
    try {
        return read();
    } catch (const ERegistryException& e) {
        return std::string("raises: ") + e.what();
    }
}

// For example, Raises(kType, "Limit") gives "raises: Invalid data type for 'Limit'".
std::string Raises(const char* what, const char* name) { return std::string("raises: ") + what + " '" + name + "'"; }

class RegistryWrapper : public TempConfigHome {
protected:
    void WriteHive(const std::string& text) {
        ::mkdir(HiveFolder().c_str(), 0700);
        WriteFile(HivePath(), text);
    }
};

}  // namespace

TEST_F(RegistryWrapper, TypedReadsAcceptOnlyTheirTypes) {
    WriteHive(kHive);
    const char* kGet = "Failed to get data for";
    const char* kType = "Invalid data type for";
    // ReadInteger reads dwords as signed (ffffffff gives -1) and accepts a one-byte dword.
    // ReadString returns plain and expandable strings without expanding them, stops at the first
    // NUL, accepts a missing NUL, and gives "" for a missing value instead of raising.
    const ReadCase cases[] = {
        {"Limit", 125, Raises(kType, "Limit")},
        {"Negative", -1, Raises(kType, "Negative")},
        {"Short", 125, Raises(kType, "Short")},
        {"EightByteDword", Raises(kGet, "EightByteDword"), Raises(kType, "EightByteDword")},
        {"Quad", Raises(kGet, "Quad"), Raises(kType, "Quad")},
        {"FourByteBinary", Raises(kType, "FourByteBinary"), Raises(kType, "FourByteBinary")},
        {"Sound", Raises(kGet, "Sound"), std::string("/usr/share/sounds/alarm.wav")},
        {"Expand", Raises(kGet, "Expand"), std::string("$HOME/a.wav")},
        {"EmbeddedNul", Raises(kGet, "EmbeddedNul"), std::string("ab")},
        {"Unterminated", Raises(kType, "Unterminated"), std::string("ab")},
        {"EmptyBinary", Raises(kType, "EmptyBinary"), Raises(kType, "EmptyBinary")},
        {"Multi", Raises(kType, "Multi"), Raises(kType, "Multi")},
        {"Missing", Raises(kGet, "Missing"), std::string("")},
    };
    TRegistry reg;
    // false opens without creating the key.
    ASSERT_TRUE(reg.OpenKey(kKey, false));
    for (const auto& c : cases) {
        EXPECT_EQ(Outcome([&] { return reg.ReadInteger(c.value); }), c.integer) << c.value;
        EXPECT_EQ(Outcome([&] { return reg.ReadString(c.value); }), c.string) << c.value;
    }
    // ReadBool treats a nonzero dword as true and zero as false, and raises on a string.
    EXPECT_TRUE(reg.ReadBool("Two"));
    EXPECT_FALSE(reg.ReadBool("Zero"));
    EXPECT_THROW(reg.ReadBool("Sound"), ERegistryException);
}

TEST_F(RegistryWrapper, WithoutAnOpenKeyReadsAndWritesFail) {
    WriteHive(kHive);
    TRegistry reg;
    // The failed open leaves no key. After it, reads and writes raise except ReadString, which
    // gives "", while ValueExists and DeleteValue return false and CloseKey does nothing.
    EXPECT_FALSE(reg.OpenKey("Software\\Vossmere\\Missing", false));
    EXPECT_FALSE(reg.HasOpenKey());
    EXPECT_THROW(reg.ReadInteger("Limit"), ERegistryException);
    EXPECT_THROW(reg.ReadBool("Limit"), ERegistryException);
    EXPECT_EQ(reg.ReadString("Sound"), "");
    EXPECT_THROW(reg.WriteInteger("Limit", 1), ERegistryException);
    EXPECT_THROW(reg.WriteBool("Limit", true), ERegistryException);
    EXPECT_THROW(reg.WriteString("Sound", "x"), ERegistryException);
    EXPECT_FALSE(reg.ValueExists("Limit"));
    EXPECT_FALSE(reg.DeleteValue("Limit"));
    EXPECT_NO_THROW(reg.CloseKey());
    EXPECT_EQ(ReadFile(HivePath()), kHive);
}

TEST_F(RegistryWrapper, WritesStoreTypedValuesAtTheClose) {
    {
        TRegistry reg;
        // true creates the key, as no hive exists yet.
        ASSERT_TRUE(reg.OpenKey(kKey, true));
        reg.WriteInteger("CTempAdj", -10);
        reg.WriteBool("ErrAct1Switch", true);
        reg.WriteBool("ErrAct2Switch", false);
        reg.WriteString("SoundFile1", "C:\\a \"b\".wav");
        // ValueExists ignores case and sees writes that are not yet committed.
        EXPECT_TRUE(reg.ValueExists("soundfile1"));
        EXPECT_FALSE(::access(HivePath().c_str(), F_OK) == 0) << "committed only at the close";
        reg.CloseKey();
        EXPECT_FALSE(reg.HasOpenKey());
    }
    const std::string text = ReadFile(HivePath());
    // -10 is stored as its 32-bit two's complement, fffffff6.
    EXPECT_NE(text.find("\"CTempAdj\"=dword:fffffff6\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"ErrAct1Switch\"=dword:00000001\r\n"), std::string::npos);
    EXPECT_NE(text.find("\"ErrAct2Switch\"=dword:00000000\r\n"), std::string::npos);
    // The backslash and the quotes are escaped in the file.
    EXPECT_NE(text.find("\"SoundFile1\"=\"C:\\\\a \\\"b\\\".wav\"\r\n"), std::string::npos);

    TRegistry reg;
    // A leading backslash and a different case open the same key.
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\Vossmere\\Calidor", false));
    EXPECT_EQ(reg.ReadInteger("ctempadj"), -10);
    EXPECT_TRUE(reg.DeleteValue("CTempAdj"));
    EXPECT_FALSE(reg.ValueExists("CTempAdj"));
    reg.CloseKey();
    // The delete reaches the file only at the close.
    EXPECT_EQ(ReadFile(HivePath()).find("CTempAdj"), std::string::npos);
}

TEST_F(RegistryWrapper, AFailingCommitRaisesFromCloseKeyAndNeverFromTheDestructor) {
    WriteHive(kHive);
    // Run in a child, because permissions do not stop root. Exit codes 10 to 13 mark the failing
    // step.
    MakeHiveFolderReadOnly();
    const pid_t child = ::fork();
    if (child == 0) {
        if (!DropPrivileges()) ::_exit(10);
        int failures = 0;
        {
            TRegistry reg;
            if (!reg.OpenKey(kKey, true)) ::_exit(11);
            reg.WriteInteger("Limit", 1);
            try {
                reg.CloseKey();
            } catch (const ERegistryException& e) {
                const std::string m = e.what();
                // The message must name the key and the EACCES text, and exactly one such failure
                // must occur.
                if (m.find("Calidor") != std::string::npos && m.find(::strerror(EACCES)) != std::string::npos) {
                    ++failures;
                }
            }
            // Left open at the end of its life: the destructor reports, never throws.
            if (!reg.OpenKey(kKey, true)) ::_exit(12);
            // The destructor commits this write and fails; if it threw, the child would not reach
            // its exit.
            reg.WriteInteger("Limit", 2);
        }
        ::_exit(failures == 1 ? 0 : 13);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ::chmod(HiveFolder().c_str(), 0700);
    // Neither commit changed the file.
    EXPECT_EQ(ReadFile(HivePath()), kHive);
    EXPECT_EQ(ListFolder(HiveFolder()), std::vector<std::string>{"user.reg"});
}

TEST_F(RegistryWrapper, EveryOperationGoesThroughTheWin32Calls) {
    RecordingHost recorder;
    // For the life of the scope, Win32 calls go to the recorder instead of the store.
    ScopedWin32Host scope(recorder);
    {
        TRegistry reg;
        reg.OpenKey(kKey, true);
        reg.WriteInteger("CTempLimit", 125);
        reg.WriteString("SoundFile1", "a");
        reg.ReadString("SoundFile1");
        reg.DeleteValue("SoundFile1");
    }
    // Each set is logged with its type and size: REG_DWORD with 4 bytes, REG_SZ "a" with 2 bytes
    // counting the NUL. The close comes from the destructor, as reg is never closed explicitly.
    EXPECT_EQ(recorder.Calls(), (std::vector<std::string>{
                                    "RegCreateKeyExA(0x80000001, \"Software\\Vossmere\\Calidor\") = 0",
                                    "RegSetValueExA(\"CTempLimit\", 4, 4) = 0",
                                    "RegSetValueExA(\"SoundFile1\", 1, 2) = 0",
                                    "RegQueryValueExA(\"SoundFile1\") = 0",
                                    "RegDeleteValueA(\"SoundFile1\") = 0",
                                    "RegCloseKey() = 0",
                                }));
}
