// SPDX-License-Identifier: GPL-2.0-or-later
// The options the program answers before Qt: what each prints, where, and
// its exit status; Qt's own options pass through untouched.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Version.h"
#include "cli/CommandLine.h"

namespace {

// One run's result: status is empty when the arguments are left for the program to start with,
// otherwise it is the exit status; out and err hold what was written to each stream.
struct Answer {
    std::optional<int> status;
    std::string out;
    std::string err;
};

std::string ReadAll(std::FILE* file) {
    // The writer left the position at the end, so reading starts over from the beginning.
    std::rewind(file);
    std::string text;
    char buffer[512];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    // Closing here frees the temporary file, so each one can be read only once.
    std::fclose(file);
    return text;
}

Answer Answered(std::vector<const char*> arguments) {
    // The program name goes first, as argv[0] would, so the cases list only options.
    arguments.insert(arguments.begin(), "calidor");
    // Separate temporary files capture the two streams apart, which lets each test require one of
    // them to stay empty.
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    Answer answer;
    answer.status = AnswerCommandLine(static_cast<int>(arguments.size()), arguments.data(), out, err);
    answer.out = ReadAll(out);
    answer.err = ReadAll(err);
    return answer;
}

TEST(CommandLine, VersionAndHelpAnswerOnStandardOutput) {
    const std::string version = "Calidor " CALIDOR_VERSION "\n";
    struct Case {
        std::vector<const char*> arguments;
        std::string firstLine;
    };
    const Case cases[] = {
        {{"--version"}, version},
        {{"-v"}, version},
        {{"--help"}, "Usage: calidor"},
        {{"-h"}, "Usage: calidor"},
        // The first of the program's options wins; Qt's before it are skipped.
        {{"-platform", "offscreen", "--version", "--help"}, version},
        {{"--help", "--bogus"}, "Usage: calidor"},
    };
    for (const Case& c : cases) {
        const Answer answer = Answered(c.arguments);
        // Names the case by its first argument, so the Qt case reads -platform.
        SCOPED_TRACE(c.arguments.front());
        EXPECT_EQ(answer.status, 0);
        // Only the start is compared, leaving the rest of the help text free to change.
        EXPECT_EQ(answer.out.substr(0, c.firstLine.size()), c.firstLine);
        EXPECT_EQ(answer.err, "");
    }
}

TEST(CommandLine, HelpNamesEveryEnvironmentVariableTheProgramReads) {
    const Answer answer = Answered({"--help"});
    for (const char* name : {"CALIDOR_PORTS", "CALIDOR_SIM_TEMP", "CALIDOR_SYSROOT", "CALIDOR_WINVER", "CALIDOR_OPENER",
                             "XDG_CONFIG_HOME", "HOME", "DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE",
                             "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS", "DBUS_SYSTEM_BUS_ADDRESS", "PATH"}) {
        // A substring search: the name may appear anywhere in the help text.
        EXPECT_NE(answer.out.find(name), std::string::npos) << name;
    }
}

TEST(CommandLine, HelpNamesTheProbeAndTheManualPages) {
    const Answer answer = Answered({"--help"});
    for (const char* page : {"calidor-probe(8)", "calidor(1)"}) EXPECT_NE(answer.out.find(page), std::string::npos) << page;
}

TEST(CommandLine, UnknownOptionsAndArgumentsEndWithTwo) {
    const std::vector<const char*> cases[] = {
        {"--bogus"}, {"-x"}, {"--versions"}, {"-platform", "xcb", "extra"}, {"file.txt"}, {"-help"},
    };
    for (const auto& arguments : cases) {
        const Answer answer = Answered(arguments);
        // back() is the rejected argument in each case, such as extra after -platform xcb, and it
        // must be quoted on stderr.
        SCOPED_TRACE(arguments.back());
        EXPECT_EQ(answer.status, 2);
        EXPECT_EQ(answer.out, "");
        EXPECT_NE(answer.err.find(arguments.back()), std::string::npos) << answer.err;
        EXPECT_NE(answer.err.find("calidor --help"), std::string::npos) << answer.err;
    }
}

TEST(CommandLine, QtOptionsAndNoOptionsStartTheProgram) {
    const std::vector<const char*> cases[] = {
        {},
        {"-platform", "offscreen"},
        {"--platform=xcb"},
        {"-display", ":3", "-reverse", "-style", "Fusion"},
        {"-session", "1234_5", "-name", "calidor"},
        // A value that looks like an option is still the value.
        {"-qwindowtitle", "--version"},
    };
    for (const auto& arguments : cases) {
        const Answer answer = Answered(arguments);
        // No status means the arguments go on to start the program, and nothing may be printed on
        // either stream.
        EXPECT_FALSE(answer.status.has_value()) << (arguments.empty() ? "" : arguments.front());
        EXPECT_EQ(answer.out + answer.err, "");
    }
}

}  // namespace
