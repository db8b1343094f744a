// SPDX-License-Identifier: GPL-2.0-or-later
// The REGEDIT4 text of the hive: what regedit writes reads back, and what we
// write reads back to the same types and bytes.
#include <gtest/gtest.h>

#include <chrono>

#include "TestTime.h"
#include "platform/linux/Regedit4.h"

using Regedit4::Hive;
using Regedit4::Key;
using Regedit4::Value;

namespace {

// Returns the string's bytes with a trailing NUL unless nul is false, matching how string data is
// stored.
std::vector<std::uint8_t> Bytes(std::string_view s, bool nul = true) {
    std::vector<std::uint8_t> v(s.begin(), s.end());
    if (nul) v.push_back(0);
    return v;
}

// If the key or value is missing, the failure is recorded and a static empty Value is returned, so
// callers keep a valid reference and go on checking.
const Value& ValueOf(const Hive& hive, std::string_view key, std::string_view name) {
    const Key* k = Regedit4::FindKey(hive, key);
    EXPECT_NE(k, nullptr) << key;
    static const Value missing{};
    if (!k) return missing;
    const Value* v = Regedit4::FindValue(*k, name);
    EXPECT_NE(v, nullptr) << name;
    return v ? *v : missing;
}

constexpr const char* kCalidor = "HKEY_CURRENT_USER\\Software\\Vossmere\\Calidor";

}  // namespace

TEST(Regedit4Format, EveryTypeRoundTripsWithItsBytes) {
    std::vector<std::uint8_t> longBinary;
    // i * 7 wraps into a byte. With 300 bytes the data needs several continuation lines.
    for (int i = 0; i < 300; ++i) longBinary.push_back(static_cast<std::uint8_t>(i * 7));
    // These include a one-byte DWORD, a string without a terminator, one with an embedded NUL, a
    // non-UTF-8 byte, a name with quotes and a backslash, an unknown type, and empty binary data.
    const std::vector<Value> values = {
        {"CTempLimit", REG_DWORD, {0x7d, 0, 0, 0}},
        {"BusAddress", REG_DWORD, {0xff, 0xff, 0xff, 0xff}},
        {"SoundFile1", REG_SZ, Bytes("C:\\Sounds\\\"alarm\" \xc3\xa9t\xc3\xa9 \xe9.wav")},
        {"Expand", REG_EXPAND_SZ, Bytes("%SystemRoot%\\Media\\ding.wav")},
        {"Blob", REG_BINARY, longBinary},
        {"Empty", REG_BINARY, {}},
        {"Multi", REG_MULTI_SZ, {'a', 0, 'b', 0, 0}},
        {"Quad", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"ShortDword", REG_DWORD, {0x7d}},
        {"NoTerminator", REG_SZ, Bytes("abc", false)},
        {"TwoLines", REG_SZ, Bytes("one\r\ntwo")},
        {"EmbeddedNul", REG_SZ, {'a', 0, 'b', 0}},
        {"", REG_SZ, Bytes("default value")},
        {"Odd \"name\" \\ here", REG_DWORD, {1, 0, 0, 0}},
        {"Type 0x20000", 0x20000, {9}},
    };
    // The second key shows that values stay with their own section.
    Hive hive{{Key{kCalidor, values}, Key{"HKEY_CURRENT_USER\\Software\\Other", {{"x", REG_DWORD, {2, 0, 0, 0}}}}}};

    const std::string text = Regedit4::Format(hive);
    Regedit4::ParseError error{};
    const auto back = Regedit4::Parse(text, &error);
    // On failure, Parse fills error with a line and a reason, which the message prints together
    // with the text.
    ASSERT_TRUE(back) << "line " << error.line << ": " << error.what << "\n" << text;
    ASSERT_EQ(back->keys.size(), 2u);
    for (const auto& v : values) {
        // Each value must come back with its name, type and bytes unchanged.
        const Value& r = ValueOf(*back, kCalidor, v.name);
        EXPECT_EQ(r.name, v.name);
        EXPECT_EQ(r.type, v.type) << v.name;
        EXPECT_EQ(r.data, v.data) << v.name;
    }
    EXPECT_EQ(ValueOf(*back, "HKEY_CURRENT_USER\\Software\\Other", "x").data, (std::vector<std::uint8_t>{2, 0, 0, 0}));
}

TEST(Regedit4Format, WritesAsRegeditDoes) {
    std::vector<std::uint8_t> blob(40, 0xab);
    Hive hive{{Key{kCalidor,
                   {{"CTempLimit", REG_DWORD, {0x7d, 0, 0, 0}},
                    {"BusAddress", REG_DWORD, {0xff, 0xff, 0xff, 0xff}},
                    {"SoundFile1", REG_SZ, Bytes("C:\\a \"b\".wav")},
                    {"", REG_SZ, Bytes("d")},
                    {"Blob", REG_BINARY, blob}}}}};
    const std::string text = Regedit4::Format(hive);
    // The header is "REGEDIT4", CRLF, then an empty line: 8 + 2 + 2 = 12 characters.
    EXPECT_EQ(text.substr(0, 12), "REGEDIT4\r\n\r\n");
    EXPECT_NE(text.find("\r\n[HKEY_CURRENT_USER\\Software\\Vossmere\\Calidor]\r\n"), std::string::npos);
    // The four little-endian bytes 7d,0,0,0 are written as eight lower-case hex digits, 0000007d.
    EXPECT_NE(text.find("\r\n\"CTempLimit\"=dword:0000007d\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\n\"BusAddress\"=dword:ffffffff\r\n"), std::string::npos);
    // Backslashes and double quotes in a string are escaped with a backslash.
    EXPECT_NE(text.find("\r\n\"SoundFile1\"=\"C:\\\\a \\\"b\\\".wav\"\r\n"), std::string::npos);
    // The default value, with an empty name, is written as @.
    EXPECT_NE(text.find("\r\n@=\"d\"\r\n"), std::string::npos);
    EXPECT_NE(text.find("\"Blob\"=hex:ab,ab,"), std::string::npos);
    // No bare LF, and long hex data is continued on indented lines under 80 columns.
    std::size_t lineStart = 0, continued = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n') continue;
        ASSERT_GT(i, 0u);
        EXPECT_EQ(text[i - 1], '\r');
        // The line is taken without its CR, so the limit of under 80 columns applies to the
        // visible text.
        const std::string line = text.substr(lineStart, i - 1 - lineStart);
        EXPECT_LT(line.size(), 80u) << line;
        // Continuation lines begin with two spaces. The 40-byte blob needs at least one.
        if (line.starts_with("  ")) ++continued;
        lineStart = i + 1;
    }
    EXPECT_GE(continued, 1u);
    // The text ends with an empty line after the last value.
    EXPECT_TRUE(text.ends_with("\r\n\r\n"));
}

TEST(Regedit4Parse, ReadsAFileAsRegeditExportsIt) {
    // CRLF, a comment, continuation lines with regedit's two-space indent,
    // upper-case hex, an ancestor section, the default value.
    const std::string text =
        "REGEDIT4\r\n"
        "\r\n"
        "[HKEY_CURRENT_USER\\Software\\Vossmere]\r\n"
        "\r\n"
        "[HKEY_CURRENT_USER\\Software\\Vossmere\\Calidor]\r\n"
        "; written by hand\r\n"
        "\"ErrAct1Switch\"=dword:00000001\r\n"
        "\"CTempAdj\"=dword:FFFFFFF6\r\n"
        "\"SoundFile1\"=\"C:\\\\WINDOWS\\\\MEDIA\\\\The Microsoft Sound.wav\"\r\n"
        "\"Expanded\"=hex(2):25,53,79,73,74,65,6d,52,6f,6f,74,25,5c,61,2e,77,61,76,00\r\n"
        "\"Blob\"=hex:00,01,02,03,04,05,06,07,08,09,0A,0B,0C,0D,0E,0F,10,11,12,13,14,15,\\\r\n"
        "  16,17,18,19\r\n"
        "@=\"default\"\r\n"
        "\r\n";
    Regedit4::ParseError error{};
    const auto hive = Regedit4::Parse(text, &error);
    ASSERT_TRUE(hive) << "line " << error.line << ": " << error.what;
    EXPECT_EQ(ValueOf(*hive, kCalidor, "ErrAct1Switch").data, (std::vector<std::uint8_t>{1, 0, 0, 0}));
    // FFFFFFF6 reads as the little-endian bytes f6,ff,ff,ff, and upper-case hex is accepted.
    EXPECT_EQ(ValueOf(*hive, kCalidor, "CTempAdj").data, (std::vector<std::uint8_t>{0xf6, 0xff, 0xff, 0xff}));
    // Escaped backslashes are undone, and the string gains its NUL.
    EXPECT_EQ(ValueOf(*hive, kCalidor, "SoundFile1").data, Bytes("C:\\WINDOWS\\MEDIA\\The Microsoft Sound.wav"));
    EXPECT_EQ(ValueOf(*hive, kCalidor, "Expanded").type, REG_EXPAND_SZ);
    // hex(2) gives REG_EXPAND_SZ, with its bytes taken as written, NUL included.
    EXPECT_EQ(ValueOf(*hive, kCalidor, "Expanded").data, Bytes("%SystemRoot%\\a.wav"));
    const auto& blob = ValueOf(*hive, kCalidor, "Blob");
    // 22 bytes (00 to 15) come from the first line and 4 from the continuation line, so 26 in all,
    // the last being 0x19.
    ASSERT_EQ(blob.data.size(), 26u);
    EXPECT_EQ(blob.data[25], 0x19);
    EXPECT_EQ(ValueOf(*hive, kCalidor, "").data, Bytes("default"));
    // The same file with LF line ends reads the same.
    std::string lf;
    // Every CR is stripped to build the same file with LF line ends.
    for (char c : text) {
        if (c != '\r') lf += c;
    }
    const auto hiveLf = Regedit4::Parse(lf);
    ASSERT_TRUE(hiveLf);
    EXPECT_EQ(ValueOf(*hiveLf, kCalidor, "Blob").data, blob.data);
}

TEST(Regedit4Parse, NamesAreFoundWithoutRegardToCaseAndKeptAsWritten) {
    const auto hive = Regedit4::Parse(
        "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Vossmere\\Calidor]\n\"CTempLimit\"=dword:00000050\n"
        "[hkey_current_user\\SOFTWARE\\vossmere\\calidor]\n\"ctemplimit\"=dword:00000046\n");
    ASSERT_TRUE(hive);
    // Two sections that differ only in case merge into one key, which keeps the first spelling.
    ASSERT_EQ(hive->keys.size(), 1u);
    EXPECT_EQ(hive->keys[0].path, kCalidor);
    const Value& v = ValueOf(*hive, "HKEY_CURRENT_USER\\SOFTWARE\\VOSSMERE\\CALIDOR", "CTEMPLIMIT");
    // The value keeps the name as first written, but takes the later line's data, 0x46.
    EXPECT_EQ(v.name, "CTempLimit");
    EXPECT_EQ(v.data[0], 0x46);  // a later line for the same value wins, as on import
}

TEST(Regedit4Parse, DamagedFilesDoNotParse) {
    const std::string header = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Vossmere\\Calidor]\r\n";
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty file", ""},
        {"no header", "[HKEY_CURRENT_USER\\Software\\Vossmere\\Calidor]\r\n\"A\"=dword:00000001\r\n"},
        {"version-5 header", "Windows Registry Editor Version 5.00\r\n"},
        {"truncated in a string", header + "\"SoundFile1\"=\"C:\\\\Sou"},
        {"truncated in a name", header + "\"CTempLi"},
        {"truncated after a continuation", header + "\"B\"=hex:01,02,\\\r\n"},
        {"missing bracket", "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\r\n"},
        {"value before any key", "REGEDIT4\r\n\r\n\"A\"=dword:00000001\r\n"},
        {"dword too long", header + "\"A\"=dword:000000001\r\n"},
        {"dword not hex", header + "\"A\"=dword:0000007g\r\n"},
        {"hex byte too long", header + "\"A\"=hex:001\r\n"},
        {"trailing comma", header + "\"A\"=hex:01,\r\n"},
        {"unknown value kind", header + "\"A\"=qword:1\r\n"},
        {"value deletion", header + "\"A\"=-\r\n"},
        {"key deletion", "REGEDIT4\r\n\r\n[-HKEY_CURRENT_USER\\Software]\r\n"},
        {"garbage line", header + "garbage\r\n"},
        {"unknown escape", header + "\"A\"=\"a\\nb\"\r\n"},
        {"text after a string", header + "\"A\"=\"a\" b\r\n"},
        {"empty key component", "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\\\Software]\r\n"},
        {"not a hive root", "REGEDIT4\r\n\r\n[Software\\Vossmere]\r\n"},
    };
    for (const auto& c : cases) {
        Regedit4::ParseError error{};
        EXPECT_FALSE(Regedit4::Parse(c.text, &error)) << c.what;
        // Every failure, even on an empty file, reports a line number above 0.
        EXPECT_GT(error.line, 0) << c.what;
    }
}

TEST(Regedit4Parse, ShortDwordIsKeptAsStored) {
    const auto hive = Regedit4::Parse("REGEDIT4\n\n[HKEY_CURRENT_USER\\X]\n\"A\"=hex(4):7d\n\"B\"=dword:7d\n");
    ASSERT_TRUE(hive);
    // hex(4) data of a single byte stays one byte long.
    EXPECT_EQ(ValueOf(*hive, "HKEY_CURRENT_USER\\X", "A").data, (std::vector<std::uint8_t>{0x7d}));
    // Unlike the nine-digit case that fails, a short dword: is accepted and widened to four
    // little-endian bytes.
    EXPECT_EQ(ValueOf(*hive, "HKEY_CURRENT_USER\\X", "B").data, (std::vector<std::uint8_t>{0x7d, 0, 0, 0}));
}

TEST(Regedit4Parse, ALargeExportReadsInLinearTime) {
    // 100 000 values and 10 000 keys: a lookup per line that scans what was
    // read so far would take minutes here; a linear parse takes well under a
    // second, so the bound leaves a busy or slow build room and still tells
    // the two apart.
    std::string text = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Big]\r\n";
    for (int i = 0; i < 100000; ++i) text += "\"Value" + std::to_string(i) + "\"=dword:00000001\r\n";
    for (int i = 0; i < 10000; ++i) text += "[HKEY_CURRENT_USER\\Big\\Key" + std::to_string(i) + "]\r\n";
    const auto start = std::chrono::steady_clock::now();
    const auto hive = Regedit4::Parse(text);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(hive);
    // The count is the Big key plus its 10 000 subkeys.
    EXPECT_EQ(hive->keys.size(), 10001u);
    EXPECT_EQ(hive->keys[0].values.size(), 100000u);
    // The 15 s bound is stretched like the other time bounds in these tests.
    EXPECT_LT(took, Stretched(std::chrono::seconds(15)));
}
