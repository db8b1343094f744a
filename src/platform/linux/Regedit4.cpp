// SPDX-License-Identifier: GPL-2.0-or-later
#include "Regedit4.h"

#include <cstdio>
#include <unordered_map>

namespace Regedit4 {

namespace {

constexpr std::string_view kHeader = "REGEDIT4";
constexpr std::string_view kCrLf = "\r\n";
// regedit breaks a hex line once it passes this column, so lines stay under 80.
constexpr std::size_t kHexLineBreakColumn = 76;

// Only ASCII a to z fold; every other byte, including those above 127, compares as itself.
char FoldCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string_view TrimLeft(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
}

std::string_view TrimRight(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::string_view Trim(std::string_view s) { return TrimRight(TrimLeft(s)); }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// 1 to maxDigits hex digits and nothing else.
std::optional<std::uint32_t> ParseHexNumber(std::string_view s, std::size_t maxDigits) {
    if (s.empty() || s.size() > maxDigits) return std::nullopt;
    std::uint32_t n = 0;
    for (char c : s) {
        const int d = HexDigit(c);
        if (d < 0) return std::nullopt;
        // At most 8 digits fit in 32 bits; "1F" gives 1*16+15 = 31. A sign, a 0x prefix or a blank
        // inside fails.
        n = n << 4 | static_cast<std::uint32_t>(d);
    }
    return n;
}

// Refuses an empty component (a leading, trailing or doubled backslash) and needs a root beginning
// HKEY_ in any case with more after it: "HKEY_CURRENT_USER\Software" passes, while "HKEY_" and
// "Software\X" fail.
bool ValidKeyPath(std::string_view path) {
    if (path.empty() || path.front() == '\\' || path.back() == '\\') return false;
    if (path.find("\\\\") != std::string_view::npos) return false;
    return path.size() > 5 && NamesEqual(path.substr(0, 5), "HKEY_");
}

// A quoted string at the start of s, with regedit's two escapes (\\ and \").
// On success s is left just after the closing quote.
std::optional<std::string> TakeQuoted(std::string_view& s) {
    if (s.empty() || s.front() != '"') return std::nullopt;
    std::string out;
    for (std::size_t i = 1; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"') {
            s.remove_prefix(i + 1);
            return out;
        }
        if (c == '\\') {
            // Any other escape fails; "a\\b" reads as a\b.
            if (i + 1 >= s.size() || (s[i + 1] != '\\' && s[i + 1] != '"')) return std::nullopt;
            out += s[++i];
        } else {
            out += c;
        }
    }
    // With no closing quote, s is left untouched.
    return std::nullopt;
}

// LF and CRLF read alike. A final line end adds no empty line, and empty text gives none, so
// "A\r\nB\n" gives "A" and "B".
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

// next_ is shared by Run and ParseHexBytes, so lines taken as hex continuations are skipped by the
// main loop.
class Parser {
public:
    Parser(std::string_view text, ParseError* error) : lines_(SplitLines(text)), error_(error) {}

    std::optional<Hive> Run() {
        if (lines_.empty() || TrimRight(lines_[0]) != kHeader) return Fail(1, "missing REGEDIT4 header");
        Hive hive;
        std::optional<std::size_t> current;
        for (next_ = 1; next_ < lines_.size();) {
            // Taken before next_ moves on, so it is the 1-based number of this line.
            const int lineNo = static_cast<int>(next_) + 1;
            const std::string_view line = Trim(lines_[next_++]);
            // ';' starts a comment only as the first non-blank character.
            if (line.empty() || line.front() == ';') continue;
            if (line.front() == '[') {
                if (line.back() != ']') return Fail(lineNo, "unterminated key name");
                const std::string_view path = line.substr(1, line.size() - 2);
                // The "[-key]" form deletes keys on import; a hive lists only what exists.
                if (!path.empty() && path.front() == '-') return Fail(lineNo, "key deletion in a hive");
                if (!ValidKeyPath(path)) return Fail(lineNo, "invalid key name");
                // A section repeated later, in any case, merges into the first key of that name
                // and keeps its spelling.
                current = KeyIndex(hive, path);
                continue;
            }
            if (line.front() != '"' && line.front() != '@') return Fail(lineNo, "neither a key nor a value");
            if (!current) return Fail(lineNo, "value outside a key");
            if (!ParseValue(line, lineNo, hive.keys[*current], valueIndex_[*current])) return std::nullopt;
        }
        return hive;
    }

private:
    // Returns nullopt so that optional-returning steps can return it directly. Parsing stops at
    // the first failure, which error_ then describes.
    std::nullopt_t Fail(int line, std::string what) {
        if (error_) *error_ = ParseError{line, std::move(what)};
        return std::nullopt;
    }

    bool Reject(int line, std::string what) {
        Fail(line, std::move(what));
        return false;
    }

    // Files of many keys or values (a large export) take linear time: each
    // name is looked up by its case-folded spelling.
    using Index = std::unordered_map<std::string, std::size_t>;

    static std::string Folded(std::string_view s) {
        std::string out(s);
        for (char& c : out) c = FoldCase(c);
        return out;
    }

    std::size_t KeyIndex(Hive& hive, std::string_view path) {
        // try_emplace stores the next index only for a new folded path.
        const auto [it, added] = keyIndex_.try_emplace(Folded(path), hive.keys.size());
        if (added) {
            hive.keys.push_back(Key{std::string(path), {}});
            // Grows with hive.keys, so valueIndex_[i] serves key i.
            valueIndex_.emplace_back();
        }
        return it->second;
    }

    // A name repeated in a key replaces the type and data but keeps the first spelling and place,
    // as SetValue does.
    static void Upsert(Key& key, Index& index, std::string name, DWORD type, std::vector<std::uint8_t> data) {
        const auto [it, added] = index.try_emplace(Folded(name), key.values.size());
        if (added) {
            key.values.push_back(Value{std::move(name), type, std::move(data)});
        } else {
            key.values[it->second].type = type;
            key.values[it->second].data = std::move(data);
        }
    }

    bool ParseValue(std::string_view line, int lineNo, Key& key, Index& index) {
        std::string name;
        if (line.front() == '@') {
            line.remove_prefix(1);
        } else {
            auto quoted = TakeQuoted(line);
            if (!quoted) return Reject(lineNo, "malformed value name");
            name = std::move(*quoted);
        }
        line = TrimLeft(line);
        if (line.empty() || line.front() != '=') return Reject(lineNo, "missing '='");
        line = TrimLeft(line.substr(1));

        if (!line.empty() && line.front() == '"') {
            auto text = TakeQuoted(line);
            // Only blanks may follow the closing quote. The NUL appended here makes "ab" the bytes
            // 61 62 00.
            if (!text || !Trim(line).empty()) return Reject(lineNo, "malformed string");
            std::vector<std::uint8_t> data(text->begin(), text->end());
            data.push_back(0);
            Upsert(key, index, std::move(name), REG_SZ, std::move(data));
            return true;
        }
        if (line.starts_with("dword:")) {
            // Up to 8 digits, stored least significant byte first: dword:00000102 gives 02 01 00
            // 00.
            const auto n = ParseHexNumber(Trim(line.substr(6)), 8);
            if (!n) return Reject(lineNo, "malformed dword");
            Upsert(key, index, std::move(name), REG_DWORD,
                   {static_cast<std::uint8_t>(*n), static_cast<std::uint8_t>(*n >> 8),
                    static_cast<std::uint8_t>(*n >> 16), static_cast<std::uint8_t>(*n >> 24)});
            return true;
        }
        // hex: is REG_BINARY; in hex(N): the type is N read in hex, so hex(2): gives type 2.
        DWORD type = REG_BINARY;
        if (line.starts_with("hex(")) {
            const std::size_t close = line.find(')');
            const auto n =
                close == std::string_view::npos ? std::nullopt : ParseHexNumber(line.substr(4, close - 4), 8);
            if (!n) return Reject(lineNo, "malformed hex type");
            type = *n;
            line.remove_prefix(close + 1);
        } else if (line.starts_with("hex")) {
            line.remove_prefix(3);
        } else {
            return Reject(lineNo, "unknown value kind");
        }
        if (line.empty() || line.front() != ':') return Reject(lineNo, "missing ':' after hex");
        auto data = ParseHexBytes(line.substr(1), lineNo);
        if (!data) return false;
        Upsert(key, index, std::move(name), type, std::move(*data));
        return true;
    }

    // Comma-separated bytes; a line ending in a backslash continues on the next.
    std::optional<std::vector<std::uint8_t>> ParseHexBytes(std::string_view rest, int lineNo) {
        std::string joined;
        for (;;) {
            std::string_view part = Trim(rest);
            // Only a backslash as the last non-blank character continues the data; the next line's
            // indent is trimmed on the next pass.
            if (part.empty() || part.back() != '\\') {
                joined += part;
                break;
            }
            part.remove_suffix(1);
            joined += part;
            // The error names the value's first line.
            if (next_ >= lines_.size()) return Fail(lineNo, "hex data continued past the end");
            rest = lines_[next_++];
        }
        std::vector<std::uint8_t> data;
        std::string_view s = Trim(joined);
        // hex: alone gives no bytes.
        if (s.empty()) return data;
        for (;;) {
            const std::size_t comma = s.find(',');
            // Each byte is one or two digits, with blanks allowed around it. An empty item, as in
            // "01,,02" or after a trailing comma, fails.
            const auto byte = ParseHexNumber(Trim(s.substr(0, comma)), 2);
            if (!byte) return Fail(lineNo, "malformed hex byte");
            data.push_back(static_cast<std::uint8_t>(*byte));
            if (comma == std::string_view::npos) return data;
            s.remove_prefix(comma + 1);
        }
    }

    // Views into the constructor's text, which Parse keeps alive for the Parser's whole life.
    std::vector<std::string_view> lines_;
    Index keyIndex_;
    std::vector<Index> valueIndex_;  // one per key, in the order of hive.keys
    std::size_t next_ = 0;
    // May be null; failures are then not described.
    ParseError* error_;
};

// Escapes exactly what TakeQuoted unescapes, so the text reads back byte for byte.
void AppendQuoted(std::string& out, std::string_view s) {
    out += '"';
    for (char c : s) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    out += '"';
}

// A REG_SZ is written as a quoted string when that reads back to the same
// bytes: one terminating NUL and no NUL or line break inside.
bool FitsQuotedString(const Value& v) {
    // 61 62 00 qualifies; 61 00 62 00, or an unterminated 61 62, is written as hex(1).
    if (v.type != REG_SZ || v.data.empty() || v.data.back() != 0) return false;
    for (std::size_t i = 0; i + 1 < v.data.size(); ++i) {
        const std::uint8_t c = v.data[i];
        if (c == 0 || c == '\r' || c == '\n') return false;
    }
    return true;
}

void AppendValue(std::string& out, const Value& v) {
    const std::size_t lineStart = out.size();
    if (v.name.empty()) {
        out += '@';
    } else {
        AppendQuoted(out, v.name);
    }
    out += '=';
    if (FitsQuotedString(v)) {
        // The NUL is left out; ParseValue appends it again.
        AppendQuoted(out, std::string_view(reinterpret_cast<const char*>(v.data.data()), v.data.size() - 1));
        return;
    }
    char buf[32];
    // Only a four-byte REG_DWORD uses dword:. Other sizes become hex(4): so the exact bytes
    // survive.
    if (v.type == REG_DWORD && v.data.size() == 4) {
        const std::uint32_t n =
            v.data[0] | v.data[1] << 8 | v.data[2] << 16 | static_cast<std::uint32_t>(v.data[3]) << 24;
        std::snprintf(buf, sizeof buf, "dword:%08x", n);
        out += buf;
        return;
    }
    if (v.type == REG_BINARY) {
        out += "hex:";
    } else {
        // Lower-case hex without padding: type 7 gives hex(7):.
        std::snprintf(buf, sizeof buf, "hex(%x):", static_cast<unsigned>(v.type));
        out += buf;
    }
    // Counts from this value's own line start, which lineStart holds.
    std::size_t column = out.size() - lineStart;
    for (std::size_t i = 0; i < v.data.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%02x", v.data[i]);
        out += buf;
        column += 2;
        // No comma follows the last byte.
        if (i + 1 == v.data.size()) break;
        out += ',';
        ++column;
        // Each byte with its comma takes three columns. After "@=hex:" (6 columns) the break comes
        // after 24 bytes, at column 78; indented continuation lines hold 25 bytes (column 77).
        if (column > kHexLineBreakColumn) {
            // ParseHexBytes trims the two-space indent.
            out += "\\\r\n  ";
            column = 2;
        }
    }
}

}  // namespace

bool NamesEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldCase(a[i]) != FoldCase(b[i])) return false;
    }
    return true;
}

bool IsSameOrAncestor(std::string_view path, std::string_view key) {
    if (path.size() > key.size()) return false;
    if (!NamesEqual(path, key.substr(0, path.size()))) return false;
    // The boundary check keeps "A\B" from matching "A\BC".
    return path.size() == key.size() || key[path.size()] == '\\';
}

Key* FindKey(Hive& hive, std::string_view path) {
    for (auto& k : hive.keys) {
        if (NamesEqual(k.path, path)) return &k;
    }
    return nullptr;
}

// Reuses the non-const search and hands the key back as const.
const Key* FindKey(const Hive& hive, std::string_view path) { return FindKey(const_cast<Hive&>(hive), path); }

Value* FindValue(Key& key, std::string_view name) {
    for (auto& v : key.values) {
        if (NamesEqual(v.name, name)) return &v;
    }
    return nullptr;
}

const Value* FindValue(const Key& key, std::string_view name) { return FindValue(const_cast<Key&>(key), name); }

// A match in any case is overwritten in place; otherwise the value goes last.
void SetValue(Key& key, std::string_view name, DWORD type, std::vector<std::uint8_t> data) {
    if (Value* v = FindValue(key, name)) {
        v->type = type;
        v->data = std::move(data);
        return;
    }
    key.values.push_back(Value{std::string(name), type, std::move(data)});
}

// Removes the first match in any case; false when nothing matches.
bool DeleteValue(Key& key, std::string_view name) {
    for (auto it = key.values.begin(); it != key.values.end(); ++it) {
        if (NamesEqual(it->name, name)) {
            key.values.erase(it);
            return true;
        }
    }
    return false;
}

std::optional<Hive> Parse(std::string_view text, ParseError* error) { return Parser(text, error).Run(); }

// A key without values still gets its section; an empty hive gives the header and a blank line.
std::string Format(const Hive& hive) {
    std::string out;
    out += kHeader;
    out += kCrLf;
    out += kCrLf;
    for (const auto& key : hive.keys) {
        out += '[';
        out += key.path;
        out += ']';
        out += kCrLf;
        for (const auto& v : key.values) {
            AppendValue(out, v);
            out += kCrLf;
        }
        out += kCrLf;
    }
    return out;
}

}  // namespace Regedit4
