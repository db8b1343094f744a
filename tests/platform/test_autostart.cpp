// SPDX-License-Identifier: GPL-2.0-or-later
// The Run key as the XDG autostart folder, through the registry wrapper, as
// the log-on entry uses it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "ChildProcess.h"
#include "TempConfigHome.h"
#include "TestTime.h"
#include "platform/rtl/Registry.h"
#include "platform/linux/Autostart.h"

namespace {

// The per-user Run key, which TRegistry serves from the autostart folder in these tests: each
// value name is one "<name>.desktop" entry there, as EntryPath below builds it.
constexpr const char* kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// A tool run to its end: its exit status, with what it said on stdout and
// stderr.
ProgramRun RunTool(const std::vector<std::string>& argv) {
    // Stderr is merged into the captured output, so a warning from desktop-file-validate shows up
    // in validation.output, which the round-trip test requires to be empty.
    return RunProgram(argv, std::chrono::seconds(30), {.err = ChildStream::Output});
}

// Opens the key with false as the second argument, and still every test opens it before the folder
// exists. EXPECT rather than ASSERT is used because gtest allows ASSERT only in functions that
// return void.
std::string ReadRunValue(const std::string& name) {
    TRegistry reg;
    EXPECT_TRUE(reg.OpenKey(kRunKey, false));
    return reg.ReadString(name);
}

// Uses a fresh TRegistry for each write and closes it afterwards, so nothing stays open between a
// write and the checks that follow it.
void WriteRunValue(const std::string& name, const std::string& value) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kRunKey, false));
    reg.WriteString(name, value);
    reg.CloseKey();
}

// The file's content once its writer has ended a line (the shell creates the
// file before it writes); empty when none came within 20 s (stretched).
std::string WaitForLine(const std::string& path) {
    // The 20 s bound goes through Stretched, as the other time bounds in these tests do.
    const auto deadline = std::chrono::steady_clock::now() + Stretched(std::chrono::seconds(20));
    while (std::chrono::steady_clock::now() < deadline) {
        // The file is reopened on each pass. If it does not exist yet, the read gives empty text
        // and the loop sleeps 50 ms and tries again.
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        // Only a text that ends in a newline counts. A file the shell has created but not yet
        // written, or has written only in part, keeps the loop waiting.
        if (!text.str().empty() && text.str().back() == '\n') return text.str();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
}

class AutostartRunKey : public TempConfigHome {
protected:
    // The default name matches the value name "Calidor" that the tests write, so EntryPath() is
    // that value's file.
    std::string EntryPath(const std::string& name = "Calidor") const {
        return AutostartFolder() + "/" + name + ".desktop";
    }
};

}  // namespace

TEST_F(AutostartRunKey, AnyPathRoundTripsExactlyInAValidDesktopEntry) {
    // These cover spaces, quotes, a Windows path, shell expansions, field codes and a literal %,
    // backquotes, UTF-8, control characters, edge spaces, group and key syntax, and the empty
    // string. Each one must survive Exec quoting and string escaping.
    const std::string paths[] = {
        "/opt/calidor/calidor",
        "/home/user/My Programs/calidor",
        "/a/\"quoted\"/it's",
        "C:\\Program Files\\Calidor\\Calidor.exe",
        "/a/$HOME/${x}/x",
        "/a/100%/%U %f",
        "/a/`date`/x",
        "/a/\xc3\xbcn\xc3\xaf"
        "c\xc3\xb6"
        "d\xc3\xa9/\xe3\x82\xab",
        "/a/line\nbreak/tab\there/cr\rend",
        " leading and trailing ",
        "/a/;#[Group]=value/\\s\\n",
        "",
    };
    // The same value name is overwritten each time, so each pass also checks that an existing
    // entry is rewritten correctly.
    for (const auto& path : paths) {
        WriteRunValue("Calidor", path);
        EXPECT_EQ(ReadRunValue("Calidor"), path);
        const ProgramRun validation = RunTool({"desktop-file-validate", EntryPath()});
        EXPECT_EQ(validation.exit, 0) << path << "\n" << validation.output;
        // An exit status of 0 is not enough here: desktop-file-validate also reports warnings and
        // hints on its output, and the test requires none.
        EXPECT_EQ(validation.output, "") << path;
    }
    // After all the rewrites, only the one entry is left, with no temporary file beside it.
    EXPECT_EQ(ListFolder(AutostartFolder()), std::vector<std::string>{"Calidor.desktop"}) << "no temporary files";
}

TEST_F(AutostartRunKey, TheEntryStartsTheStoredProgramThroughADesktopLauncher) {
    // gio reads the entry as every desktop does and runs its Exec line.
    for (const std::string folder : {"/plain", "/with space/and 'quote'"}) {
        const std::string dir = Home() + folder;
        ASSERT_EQ(RunTool({"mkdir", "-p", dir}).exit, 0);
        const std::string marker = Home() + "/marker";
        const std::string program = dir + "/calidor";
        // The script writes its argument count to the marker. Any extra word split off the path,
        // or any field code left in the Exec line, would show up as a count other than 0.
        WriteFile(program, "#!/bin/sh\necho \"$#\" > '" + marker + "'\n");
        ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
        ::unlink(marker.c_str());

        WriteRunValue("Calidor", program);
        // gio may return before the started script has written anything, so the marker is waited
        // on rather than read at once.
        const ProgramRun launch = RunTool({"gio", "launch", EntryPath()});
        ASSERT_EQ(launch.exit, 0) << launch.output;
        const std::string line = WaitForLine(marker);
        ASSERT_FALSE(line.empty()) << folder;
        EXPECT_EQ(line, "0\n") << "started without arguments";
    }
}

TEST_F(AutostartRunKey, OtherProgramsEntriesAreValuesAndAreNeverTouched) {
    ASSERT_EQ(::mkdir(AutostartFolder().c_str(), 0700), 0);
    // A foreign entry with no X-Calidor-RunValue key, a field code in its Exec line, and a
    // localized Name.
    const std::string foreign =
        "[Desktop Entry]\nType=Application\nName=Other\nExec=/usr/bin/other --tray %U\nName[de]=Andere\n";
    WriteFile(EntryPath("other"), foreign);
    struct stat before {};
    ::stat(EntryPath("other").c_str(), &before);

    // Without a stored run value, the value is the Exec line exactly as written, %U included.
    EXPECT_EQ(ReadRunValue("other"), "/usr/bin/other --tray %U");
    WriteRunValue("Calidor", "/opt/calidor");
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kRunKey, false));
        // The first delete reports that it removed something. The second finds nothing and returns
        // false.
        EXPECT_TRUE(reg.DeleteValue("Calidor"));
        EXPECT_FALSE(reg.DeleteValue("Calidor"));
        // Value names match without regard to case, so "OTHER" finds other.desktop.
        EXPECT_TRUE(reg.ValueExists("OTHER"));
    }
    // Deleting the value removed Calidor.desktop and left only the foreign entry.
    EXPECT_EQ(ListFolder(AutostartFolder()), std::vector<std::string>{"other.desktop"});
    const auto other = Autostart::Read("other");
    ASSERT_TRUE(other.has_value());
    EXPECT_EQ(other->name, "other");
    // A foreign entry reads as a string value named after its file stem.
    EXPECT_EQ(other->type, REG_SZ);

    struct stat after {};
    ::stat(EntryPath("other").c_str(), &after);
    EXPECT_EQ(ReadFile(EntryPath("other")), foreign);
    EXPECT_EQ(before.st_ino, after.st_ino);
    // The same inode and nanosecond mtime show the foreign file was neither replaced by a rename
    // nor written in place.
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
}

// A desktop takes an entry with Hidden=true as deleted (that is how a user's
// entry switches off a system one): it starts nothing, so it is no value, and
// writing the value makes an entry the desktop starts.
TEST_F(AutostartRunKey, HiddenEntriesAreNoValues) {
    ASSERT_EQ(::mkdir(AutostartFolder().c_str(), 0700), 0);
    // The second form checks that spaces around the key and the "=" are accepted.
    for (const char* hidden : {"Hidden=true", " Hidden = true "}) {
        // The entry carries its own run value, yet Hidden still makes it count as absent.
        WriteFile(EntryPath(), std::string("[Desktop Entry]\nType=Application\nName=Calidor\nExec=/opt/calidor\n") +
                                   "X-Calidor-RunValue=/opt/calidor\n" + hidden + "\n");
        {
            TRegistry reg;
            ASSERT_TRUE(reg.OpenKey(kRunKey, false));
            EXPECT_FALSE(reg.ValueExists("Calidor")) << hidden;
            EXPECT_EQ(reg.ReadString("Calidor"), "") << hidden;
            EXPECT_FALSE(reg.DeleteValue("Calidor")) << "a deleted value is not deleted again";
        }
        EXPECT_FALSE(Autostart::Read("Calidor").has_value()) << hidden;
        EXPECT_EQ(ListFolder(AutostartFolder()), std::vector<std::string>{"Calidor.desktop"});
    }
    // Hidden=false, and a Hidden key outside the entry's group, hide nothing.
    WriteFile(EntryPath(), "[Desktop Entry]\nExec=/opt/calidor\nHidden=false\n[Desktop Action x]\nHidden=true\n");
    // The Hidden key of the Desktop Action group is ignored, because only keys in the [Desktop
    // Entry] group count.
    EXPECT_EQ(ReadRunValue("Calidor"), "/opt/calidor");

    WriteFile(EntryPath(), "[Desktop Entry]\nType=Application\nName=Calidor\nExec=/opt/calidor\nHidden=true\n");
    WriteRunValue("Calidor", "/opt/calidor");
    // Writing the value over a hidden entry drops the Hidden line, so the desktop starts the new
    // entry.
    EXPECT_EQ(ReadFile(EntryPath()).find("Hidden"), std::string::npos) << ReadFile(EntryPath());
    EXPECT_EQ(ReadRunValue("Calidor"), "/opt/calidor");
}

TEST_F(AutostartRunKey, TheValueNameIsFoundInAnyCaseAndKeepsItsFile) {
    ASSERT_EQ(::mkdir(AutostartFolder().c_str(), 0700), 0);
    // The file name is lower-case while the lookups below use "Calidor" and "CALIDOR".
    WriteFile(EntryPath("calidor"), "[Desktop Entry]\nType=Application\nName=calidor\nExec=/old/calidor\n");
    EXPECT_EQ(ReadRunValue("Calidor"), "/old/calidor");
    WriteRunValue("Calidor", "/new/calidor");
    // The write reuses the file found in another case rather than creating Calidor.desktop beside
    // it.
    EXPECT_EQ(ListFolder(AutostartFolder()), std::vector<std::string>{"calidor.desktop"});
    EXPECT_EQ(ReadRunValue("CALIDOR"), "/new/calidor");
}

TEST_F(AutostartRunKey, ValuesThatAreNotStringsFailTheStringRead) {
    ASSERT_EQ(::mkdir(AutostartFolder().c_str(), 0700), 0);
    // A folder where the entry should be, and an entry recording a number.
    ASSERT_EQ(::mkdir(EntryPath().c_str(), 0700), 0);
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kRunKey, false));
        // An integer value is written as an entry of its own, whose text records the value's type.
        reg.WriteInteger("Number", 42);
    }
    EXPECT_NE(ReadFile(EntryPath("Number")).find("X-Calidor-RunType=4\n"), std::string::npos);
    // Even a non-string value's entry passes desktop-file-validate.
    EXPECT_EQ(RunTool({"desktop-file-validate", EntryPath("Number")}).exit, 0);

    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kRunKey, false));
    EXPECT_TRUE(reg.ValueExists("Calidor"));
    EXPECT_THROW(reg.ReadString("Calidor"), ERegistryException);
    EXPECT_FALSE(reg.DeleteValue("Calidor"));
    EXPECT_THROW(reg.ReadString("Number"), ERegistryException);
    // The integer value still reads back through ReadInteger, even though ReadString rejects it.
    EXPECT_EQ(reg.ReadInteger("Number"), 42);
    struct stat st {};
    EXPECT_EQ(::stat(EntryPath().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(AutostartRunKey, TheKeyAlwaysOpensAndItsFolderIsMadeOnTheFirstWrite) {
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kRunKey, false));
        EXPECT_FALSE(reg.ValueExists("Calidor"));
        EXPECT_EQ(reg.ReadString("Calidor"), "");
        EXPECT_FALSE(reg.DeleteValue("Calidor"));
    }
    // Opening, reading and deleting created nothing under the home folder.
    EXPECT_TRUE(ListFolder(Home()).empty());
    WriteRunValue("Calidor", "/opt/calidor");
    // The first write creates the autostart folder with mode 0700.
    EXPECT_EQ(ModeOf(AutostartFolder()), 0700u);
    EXPECT_EQ(ReadRunValue("Calidor"), "/opt/calidor");
}

TEST_F(AutostartRunKey, AnUnwritableFolderFailsTheWrite) {
    ASSERT_EQ(::mkdir(AutostartFolder().c_str(), 0700), 0);
    const std::string old = "[Desktop Entry]\nType=Application\nName=Calidor\nExec=/old\n";
    WriteFile(EntryPath(), old);
    // When run as root, ownership of the home and the folder is changed before the folder is made
    // read-only.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(Home().c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chown(AutostartFolder().c_str(), 65534, 65534), 0);
    }
    // Mode 0500 allows listing and reading but no new files, renames or removals in the folder.
    ASSERT_EQ(::chmod(AutostartFolder().c_str(), 0500), 0);
    // The registry calls run in a forked child so that its privileges can be dropped without
    // affecting the test process. Each exit code from 10 to 14 names the step that went wrong.
    const pid_t child = ::fork();
    if (child == 0) {
        if (!DropPrivileges()) ::_exit(10);
        TRegistry reg;
        if (!reg.OpenKey(kRunKey, false)) ::_exit(11);
        try {
            reg.WriteString("Calidor", "/new");
            ::_exit(12);
        } catch (const ERegistryException& e) {
            // The failed write must raise ERegistryException with exactly this message.
            if (std::string(e.what()) != "Failed to set data for 'Calidor'") ::_exit(13);
        }
        if (reg.DeleteValue("Calidor")) ::_exit(14);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The failed write left the old entry unchanged and left no temporary file behind.
    EXPECT_EQ(ReadFile(EntryPath()), old);
    EXPECT_EQ(ListFolder(AutostartFolder()), std::vector<std::string>{"Calidor.desktop"});
}

TEST_F(AutostartRunKey, AnEntryKeptAsALinkIsWrittenWhereTheLinkPoints) {
    // A dotfile manager keeps the entry elsewhere and links it in; a relative
    // link and a chain of two are followed alike.
    const std::string dotfiles = Home() + "/dotfiles";
    ASSERT_EQ(::mkdir(dotfiles.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(AutostartFolder().c_str(), 0700), 0);
    WriteFile(dotfiles + "/calidor.desktop", "[Desktop Entry]\nType=Application\nName=Calidor\nExec=/old\n");
    // This is a relative link inside dotfiles, so current.desktop resolves to
    // dotfiles/calidor.desktop.
    ASSERT_EQ(::symlink("calidor.desktop", (dotfiles + "/current.desktop").c_str()), 0);
    // The chain runs from Calidor.desktop to ../dotfiles/current.desktop and then to
    // calidor.desktop. The write must follow both links.
    ASSERT_EQ(::symlink("../dotfiles/current.desktop", EntryPath().c_str()), 0);

    WriteRunValue("Calidor", "/opt/calidor");
    struct stat st {};
    ASSERT_EQ(::lstat(EntryPath().c_str(), &st), 0);
    // The write must go through the link, not replace it with a regular file.
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced by a file";
    ASSERT_EQ(::lstat((dotfiles + "/current.desktop").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // The new value landed in the file at the end of the chain.
    EXPECT_NE(ReadFile(dotfiles + "/calidor.desktop").find("X-Calidor-RunValue=/opt/calidor\n"), std::string::npos);
    EXPECT_EQ(ReadRunValue("Calidor"), "/opt/calidor");
    EXPECT_EQ(ListFolder(dotfiles), (std::vector<std::string>{"calidor.desktop", "current.desktop"}));
    EXPECT_EQ(ListFolder(AutostartFolder()), std::vector<std::string>{"Calidor.desktop"});
}

TEST_F(AutostartRunKey, OnlyOurOwnUnfinishedWritesAreRemoved) {
    ASSERT_EQ(::mkdir(AutostartFolder().c_str(), 0700), 0);
    // This is an entry as the program writes it, for the string "/x" with its NUL.
    const std::string ours = Autostart::FormatEntry("Calidor", REG_SZ, {'/', 'x', 0});
    // A DWORD of 42 as four little-endian bytes. Its entry is also one the program writes.
    const std::string hidden = Autostart::FormatEntry("Number", REG_DWORD, {42, 0, 0, 0});
    const std::string theirs = "[Desktop Entry]\nType=Application\nName=Other\nExec=/usr/bin/other\n";
    struct Case {
        const char* name;
        std::string content;  // empty: a folder
        bool removed;
    };
    // Only names of the form ".<name>.desktop." followed by six letters or digits, and holding an
    // entry the program would write, count as unfinished writes. Each other case breaks exactly
    // one of these conditions.
    const Case cases[] = {
        {".Calidor.desktop.a1B2c3", ours, true},  {".Number.desktop.Zz9yX8", hidden, true},
        {".Other.desktop.q1w2e3", theirs, false},  // another program's, same shape
        {".Calidor.desktop.ab-cd!", ours, false},  // not six letters or digits
        {".Calidor.desktop.short", ours, false},  {".Calidor.conf.a1B2c3", ours, false},  // not an entry's
        {"Calidor.desktop.a1B2c3", ours, false},                                          // no leading dot
        {".Calidor.desktop.F0lder", "", false},   {"Calidor.desktop", ours, false},
    };
    for (const Case& c : cases) {
        const std::string path = AutostartFolder() + "/" + c.name;
        if (c.content.empty())
            ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
        else
            WriteFile(path, c.content);
    }
    // A link with a matching name is kept, even though it points at a real entry.
    ASSERT_EQ(::symlink("Calidor.desktop", (AutostartFolder() + "/.Calidor.desktop.L1nk00").c_str()), 0);

    // Returns the number removed: the first two cases.
    EXPECT_EQ(Autostart::RemoveUnfinishedWrites(), 2);
    std::vector<std::string> expected{".Calidor.desktop.L1nk00"};
    for (const Case& c : cases)
        if (!c.removed) expected.push_back(c.name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ListFolder(AutostartFolder()), expected);
    // The finished entry Calidor.desktop survives and still reads "/x".
    EXPECT_EQ(ReadRunValue("Calidor"), "/x");
}

TEST(AutostartEntryText, ExecQuotingFollowsTheDesktopEntryRules) {
    // An argument with a space is wrapped in double quotes.
    EXPECT_EQ(Autostart::QuoteExecArgument("/opt/a b/c"), "\"/opt/a b/c\"");
    EXPECT_EQ(Autostart::QuoteExecArgument("a\"b`c$d\\e%f"), "\"a\\\"b\\`c\\$d\\\\e%%f\"");
    // Only the edge spaces become \s. Backslash, newline, tab and CR get their two-character
    // escapes.
    EXPECT_EQ(Autostart::EscapeString(" a\\b\nc\td\re "), "\\sa\\\\b\\nc\\td\\re\\s");
    // An unknown escape such as \; and a trailing lone backslash are kept as written.
    EXPECT_EQ(Autostart::UnescapeString("\\sa\\\\b\\nc\\td\\re\\s\\;x\\"), " a\\b\nc\td\re \\;x\\");
}
