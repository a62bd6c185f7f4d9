#include "ide/inspector/CodeFigures.h"

#include "forms/model/FormCodeReader.h"
#include "language/values/UnicodeText.h"
#include "platform/Utf8.h"

#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <future>
#include <system_error>
#include <cmath>
#include <memory>
#include <optional>
#include <unordered_set>

namespace tolvarine {

namespace {

// The icon of the one module the primary text colour draws.
constexpr std::optional<NamedColor> kPrimaryTint = std::nullopt;

struct ModuleRow {
    const char* name; // the probe is the name in lower case followed by "."
    const char* icon;
    std::optional<NamedColor> color;
};

using C = NamedColor;
const ModuleRow kStdlibModuleTable[] = {
    {"Math", "function", C::blue},
    {"Console", "terminal", C::green},
    {"System", "gearshape", C::gray},
    {"FileAndFolder", "folder", C::orange},
    {"Network", "network", C::cyan},
    {"Database", "cylinder", C::brown},
    {"Form", "macwindow", C::purple},
    {"DateAndTime", "calendar", C::red},
    {"JSON", "curlybraces", C::yellow},
    {"RegEx", "textformat.abc", C::teal},
    {"Color", "paintpalette", C::pink},
    {"Graphics", "paintbrush", C::indigo},
    {"Crypto", "lock.shield", C::gray},
    {"AI", "brain", C::purple},
    {"XML", "chevron.left.forwardslash.chevron.right", C::orange},
    {"Audio", "speaker.wave.2", C::pink},
    {"Compression", "archivebox", C::brown},
    {"Speech", "waveform", C::teal},
    {"Clipboard", "doc.on.clipboard", C::blue},
    {"Notification", "bell", C::red},
    {"Shell", "terminal", C::gray},
    {"Storage", "tray", C::cyan},
    {"QRCode", "qrcode", kPrimaryTint},
    {"CSV", "tablecells", C::green},
    {"PDF", "doc.richtext", C::red},
    {"Synth", "pianokeys", C::purple},
    {"Chart", "chart.bar", C::blue},
    {"Translate", "globe", C::cyan},
    {"Encoding", "textformat.123", C::orange},
    {"Screen", "display", C::indigo},
    {"Location", "location", C::blue},
    {"Email", "envelope", C::blue},
    {"Calendar", "calendar.badge.clock", C::red},
    {"Contacts", "person.2", C::green},
    {"Hardware", "cpu", C::gray},
    {"Bluetooth", "antenna.radiowaves.left.and.right", C::blue},
};

struct FeatureProbe {
    const char* label;
    const char* probe;
    const char* fallbackProbe; // tried only when `probe` is absent
};

const FeatureProbe kFeatureProbeTable[] = {
    {"Variables", "var ", "const "},
    {"Functions", "function ", nullptr},
    {"Subs", "sub ", nullptr},
    {"Classes", "class ", nullptr},
    {"If/Else", "if ", nullptr},
    {"Loops", "for ", nullptr},
    {"Select Case", "select case", nullptr},
    {"Try/Catch", "try", nullptr},
    {"Enums", "enum ", nullptr},
    {"Imports", "import ", nullptr},
    {"Interpolation", "$\"", nullptr},
};

// The text with what a program does not run blanked out: the characters of every string literal between
// its quotes (which stay, so that an interpolated text still shows as one) and every comment. A literal
// ends at its closing quote or its line end, a backslash escaping the next character, as the lexer reads.
// The quotes and slashes that can begin either are found by the C library's search, many bytes a step.
// Blanked in place: a large text is not copied again.
std::string codeOnly(std::string text) {
    std::string out = std::move(text);
    char* const p = out.data();
    const std::size_t n = out.size();
    auto next = [&](char c, std::size_t from) {
        const void* found = from < n ? std::memchr(p + from, c, n - from) : nullptr;
        return found ? std::size_t(static_cast<const char*>(found) - p) : n;
    };
    std::size_t quote = next('"', 0), slash = next('/', 0);
    for (std::size_t i = 0;;) {
        if (quote < i) quote = next('"', i);
        if (slash < i) slash = next('/', i);
        i = std::min(quote, slash);
        if (i >= n) break;
        if (i == quote) {
            for (++i; i < n && p[i] != '"' && p[i] != '\n'; ++i) {
                if (p[i] == '\\' && i + 1 < n && p[i + 1] != '\n') p[i++] = ' ';
                p[i] = ' ';
            }
            if (i < n) ++i; // the closing quote or the line feed
        } else if (i + 1 < n && p[i + 1] == '/') {
            const std::size_t lineEnd = next('\n', i);
            std::memset(p + i, ' ', lineEnd - i);
            i = lineEnd;
        } else {
            ++i;
        }
    }
    return out;
}

// Whether `probe` occurs in `text`. The C library's search runs to each place where the probe's least
// common byte stands (letters by how often English uses them; a blank or a line break is commoner than
// any): a probe like "sub " is looked for at its "b"s, not at every byte.
bool contains(std::string_view text, std::string_view probe) {
    static constexpr std::string_view kCommonFirst = " \netaoinshrdlcumwfgypbvkjxqz";
    std::size_t anchor = 0, rarest = 0;
    for (std::size_t i = 0; i < probe.size(); ++i) {
        const std::size_t rank = kCommonFirst.find(probe[i]); // npos (rarest) for anything else
        if (i == 0 || rank > rarest) {
            anchor = i;
            rarest = rank;
        }
    }
    if (text.size() < probe.size()) return false;
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    for (const char* at = begin + anchor; at < end; ++at) {
        at = static_cast<const char*>(std::memchr(at, probe[anchor], std::size_t(end - at)));
        if (!at) return false;
        if (text.substr(std::size_t(at - begin) - anchor).starts_with(probe)) return true;
    }
    return false;
}

// The text in lower case as far as the feature and module probes can tell: they are ASCII, and a
// character's lower case is the same wherever it stands (only a final sigma looks at its neighbours, and
// both of its forms are beyond ASCII), so the stretches holding bytes beyond ASCII are lowered on their
// own and the ASCII between them byte by byte, without taking the whole text through UTF-16.
std::string loweredForProbes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const char* const p = text.data();
    const std::size_t n = text.size();
    auto lowerAscii = [&](std::size_t from, std::size_t to) {
        const std::size_t at = out.size();
        out.append(p + from, to - from);
        // Without branches, so that the compiler maps whole vectors of bytes at once.
        for (char* c = out.data() + at, *end = out.data() + out.size(); c < end; ++c) {
            const auto u = static_cast<unsigned char>(*c);
            *c = char(u ^ (static_cast<unsigned char>(u - 'A') < 26 ? 0x20 : 0));
        }
    };
    std::size_t done = 0;
    while (done < n) {
        const std::size_t high = firstHighByte(text, done);
        lowerAscii(done, high);
        if (high == n) break;
        // Runs a few ASCII bytes apart are lowered together: each call costs more than the bytes.
        constexpr std::size_t kJoin = 64;
        std::size_t end = high;
        while (true) {
            while (end < n && static_cast<unsigned char>(p[end]) >= 0x80)
                ++end;
            std::size_t next = end;
            const std::size_t limit = std::min(n, end + kJoin);
            while (next < limit && static_cast<unsigned char>(p[next]) < 0x80)
                ++next;
            if (next == limit) break;
            end = next;
        }
        out += toLowerFull(text.substr(high, end - high));
        done = end;
    }
    return out;
}

std::vector<std::string> featuresOfLowered(std::string loweredText) {
    // A word in a text or a comment ("class 7B") is no feature of the program.
    const std::string code = codeOnly(std::move(loweredText));
    std::vector<std::string> labels;
    for (const FeatureProbe& row : kFeatureProbeTable)
        if (contains(code, row.probe) || (row.fallbackProbe && contains(code, row.fallbackProbe)))
            labels.emplace_back(row.label);
    return labels;
}

std::vector<StdlibModule> modulesOfLowered(std::string_view lowered) {
    // A module is used where its name in lower case stands before a ".": one pass over the points of the
    // text, each compared with the names that end in the letter before it.
    constexpr std::size_t kModules = std::size(kStdlibModuleTable);
    struct Names {
        std::array<std::string, kModules> lower;
        std::array<std::vector<std::size_t>, 256> byLastByte;
        Names() {
            for (std::size_t i = 0; i < kModules; ++i) {
                lower[i] = toLowerFull(kStdlibModuleTable[i].name);
                byLastByte[static_cast<unsigned char>(lower[i].back())].push_back(i);
            }
        }
    };
    static const Names names;
    std::array<bool, kModules> used{};
    std::size_t left = kModules;
    for (std::size_t dot = lowered.find('.'); dot != std::string_view::npos && left > 0;
         dot = lowered.find('.', dot + 1)) {
        if (dot == 0) continue;
        const std::string_view before = lowered.substr(0, dot);
        for (std::size_t i : names.byLastByte[static_cast<unsigned char>(before.back())])
            if (!used[i] && before.ends_with(names.lower[i])) {
                used[i] = true;
                --left;
            }
    }
    std::vector<StdlibModule> modules;
    for (std::size_t i = 0; i < kModules; ++i)
        if (used[i]) modules.push_back({kStdlibModuleTable[i].name, kStdlibModuleTable[i].icon, kStdlibModuleTable[i].color});
    return modules;
}

// ---- File paths ----------------------------------------------------------------------------------------
//
// Three patterns, their finds listed in this order:
//   quoted path   "([^"]*(?:/|\\)[^"]*\.\w{1,5})"
//   base folder   (?:Home|Desktop|Documents|System\.TempDirectory|System\.HomeDirectory|
//                 System\.DesktopDirectory)\s*\+\s*"([^"]+)"                                (any letter case)
//   module call   (?:FileAndFolder|Database|PDF|CSV|Audio|Graphics)\.\w+\(\s*"([^"]*\.\w{1,5})"  (any letter case)
// with Unicode's word characters and white space for \w and \s. The UTF-8 text is read without a matcher:
// each pattern has a character that every match holds at a known place (a quote, a plus sign, the point
// after the module), found by the C library's search, and what stands around it decides the match in a
// single look. Letter case reaches beyond ASCII ("ſ" is an "s", "ﬁ" is "fi"): a name with such a
// character in it is left to ICU's matcher, on those few characters alone. The finds are those of a
// scan: leftmost first, the next search beginning where a find ends.

constexpr const char* kBaseFolderNames =
    R"re((?:Home|Desktop|Documents|System\.TempDirectory|System\.HomeDirectory|System\.DesktopDirectory))re";
constexpr const char* kModuleNames = R"re((?:FileAndFolder|Database|PDF|CSV|Audio|Graphics))re";

// The work one pattern has done on a text against what it may do, in the steps of PathSearchLimits: the
// characters (bytes) it reads around each candidate, kCharactersPerStep to a step. Counted, never timed:
// the same text gives the same finds however busy the machine.
constexpr std::int64_t kCharactersPerStep = 10000;

std::int64_t stepsFor(const PathSearchLimits& limits, std::int64_t length) {
    return limits.baseSteps + (limits.charactersPerStep > 0 ? length / limits.charactersPerStep : 0);
}

// A find's text: an ill-formed byte sequence shows as U+FFFD, as anywhere else the text is shown.
std::string findText(std::string_view bytes) {
    return isValidUtf8(bytes) ? std::string(bytes) : replacingInvalidUtf8(bytes);
}

// "Home  +\"x\"" becomes "Home + \"x\"": the base folder before the plus sign without the spaces and
// tabs around it, then exactly one space on each side of the plus sign.
std::string baseFolderEntry(std::string_view base, std::string_view literal) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!base.empty() && blank(base.front())) base.remove_prefix(1);
    while (!base.empty() && blank(base.back())) base.remove_suffix(1);
    std::string entry;
    entry.reserve(base.size() + literal.size() + 5);
    entry.append(findText(base)).append(" + \"").append(findText(literal)).append("\"");
    return entry;
}

// The code point that begins at `at`, which moves past it; an ill-formed sequence gives a negative value,
// which is neither a word character nor white space, and moves past its bytes as a decoder takes them.
UChar32 nextCodePoint(std::string_view text, std::size_t& at) {
    const auto first = static_cast<unsigned char>(text[at]);
    if (first < 0x80) {
        ++at;
        return first;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data() + at);
    const auto length = int32_t(std::min<std::size_t>(U8_MAX_LENGTH, text.size() - at));
    int32_t i = 0;
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    at += std::size_t(i);
    return c;
}

// The code point that ends at `at`, which moves to its start (never before `floor`).
UChar32 previousCodePoint(std::string_view text, std::size_t& at, std::size_t floor) {
    const auto last = static_cast<unsigned char>(text[at - 1]);
    if (last < 0x80) {
        --at;
        return last;
    }
    const std::size_t base = std::max(floor, at >= U8_MAX_LENGTH ? at - U8_MAX_LENGTH : 0);
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data() + base);
    auto i = int32_t(at - base);
    UChar32 c = 0;
    U8_PREV(bytes, 0, i, c);
    at = base + std::size_t(i);
    return c;
}

// The characters the patterns' \w takes.
const icu::UnicodeSet& wordCharacters() {
    static const icu::UnicodeSet set = [] {
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeSet word(icu::UnicodeString(u"[\\p{Alphabetic}\\p{M}\\p{Nd}\\p{Pc}\\u200c\\u200d]"), status);
        word.freeze();
        return word;
    }();
    return set;
}

bool isWordByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool isWordCharacter(UChar32 c) {
    if (c < 0) return false;
    return c < 0x80 ? isWordByte(char(c)) : wordCharacters().contains(c);
}
bool isSpaceCharacter(UChar32 c) {
    if (c < 0) return false;
    return c < 0x80 ? c == ' ' || (c >= '\t' && c <= '\r') : bool(u_isUWhiteSpace(c));
}

// Where the white space that begins at `at` ends.
std::size_t pastSpace(std::string_view text, std::size_t at) {
    while (at < text.size()) {
        std::size_t next = at;
        if (!isSpaceCharacter(nextCodePoint(text, next))) break;
        at = next;
    }
    return at;
}

// Whether a literal's contents end in a point and one to five word characters; `point` is where that
// point stands.
bool endsInExtension(std::string_view contents, std::size_t& point) {
    std::size_t at = contents.size();
    int words = 0;
    while (at > 0 && words <= 5) {
        std::size_t before = at;
        if (!isWordCharacter(previousCodePoint(contents, before, 0))) break;
        at = before;
        ++words;
    }
    if (words < 1 || words > 5 || at == 0 || contents[at - 1] != '.') return false;
    point = at - 1;
    return true;
}

// The finds of the quoted-path pattern: its literal runs from a quote to the next one, and a scan goes on
// after the closing quote of a find (which then opens no literal).
std::vector<std::string> quotedPaths(std::string_view text) {
    std::vector<std::string> finds;
    std::size_t open = std::string_view::npos;
    for (std::size_t quote = text.find('"'); quote != std::string_view::npos; quote = text.find('"', quote + 1)) {
        if (open != std::string_view::npos) {
            const std::string_view contents = text.substr(open + 1, quote - open - 1);
            // A slash or backslash before the point of the extension.
            std::size_t point = 0;
            if (endsInExtension(contents, point) &&
                (std::memchr(contents.data(), '/', point) || std::memchr(contents.data(), '\\', point))) {
                finds.push_back(findText(contents));
                open = std::string_view::npos;
                continue;
            }
        }
        open = quote;
    }
    return finds;
}

// The characters beyond ASCII whose case folding is ASCII throughout ("ſ" folds to "s", "K" to "k", "ß"
// to "ss", "ﬁ" to "fi"), with that folding: the only ones that can stand in a name the patterns match in
// any letter case. A handful, in code point order.
const std::vector<std::pair<UChar32, std::string>>& foldingsToAscii() {
    static const std::vector<std::pair<UChar32, std::string>> foldings = [] {
        std::vector<std::pair<UChar32, std::string>> found;
        for (UChar32 c = 0x80; c <= 0xFFFF; ++c) { // no supplementary character folds to ASCII
            if (U_IS_SURROGATE(c)) continue;
            const char16_t one = char16_t(c);
            char16_t folded[8];
            UErrorCode status = U_ZERO_ERROR;
            const int32_t length = u_strFoldCase(folded, 8, &one, 1, U_FOLD_CASE_DEFAULT, &status);
            if (U_FAILURE(status) || length <= 0 ||
                !std::all_of(folded, folded + length, [](char16_t u) { return u < 0x80; }))
                continue;
            found.emplace_back(c, std::string(folded, folded + length));
        }
        return found;
    }();
    return foldings;
}

// The ASCII case folding of `c`, or none.
const std::string* asciiFolding(UChar32 c) {
    const auto& foldings = foldingsToAscii();
    const auto it = std::lower_bound(foldings.begin(), foldings.end(), c,
                                     [](const std::pair<UChar32, std::string>& f, UChar32 x) { return f.first < x; });
    return it != foldings.end() && it->first == c ? &it->second : nullptr;
}

// The names one pattern begins with, in lower case, and its matcher for names in any letter case.
class NameSet {
public:
    NameSet(std::initializer_list<std::string_view> names, const char* pattern) : lower(names) {
        for (std::string_view name : lower) {
            longest = std::max(longest, name.size());
            reversed.emplace_back(name.rbegin(), name.rend());
            const auto last = static_cast<unsigned char>(name.back());
            endsAName[last] = true;
            if (last >= 'a' && last <= 'z') endsAName[last - 'a' + 'A'] = true;
        }
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError;
        compiled.reset(icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), UREGEX_CASE_INSENSITIVE,
                                                  parseError, status));
        if (U_FAILURE(status)) compiled.reset();
    }

    // Where the name that ends at `end` begins, not before `floor`; npos for none. (No two names end
    // alike, even folded, so one start at most can hold a name.)
    std::size_t startBefore(std::string_view text, std::size_t floor, std::size_t end) const {
        constexpr std::size_t npos = std::string_view::npos;
        // Most places end in an ASCII letter no name ends in (a character beyond ASCII may fold to one).
        if (end == floor) return npos;
        const auto last = static_cast<unsigned char>(text[end - 1]);
        if (last < 0x80 && !endsAName[last]) return npos;
        // A name's character is at most three bytes: with none beyond ASCII so far back, the names are
        // compared where they would begin.
        const std::size_t reach = end - std::min(end - floor, longest * 3);
        std::uint64_t high = 0; // the bytes ORed together, eight at a time
        std::size_t i = reach;
        for (; i + 8 <= end; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + i, 8);
            high |= word;
        }
        for (; i < end; ++i)
            high |= static_cast<unsigned char>(text[i]);
        if (!(high & 0x8080808080808080ull)) {
            for (std::string_view name : lower)
                if (end - floor >= name.size() && equalsLower(text.substr(end - name.size(), name.size()), name))
                    return end - name.size();
            return npos;
        }
        // Back a character at a time, folding each: where the folded characters spell a name, that is
        // the start; a name holding a character beyond ASCII is left to ICU's matcher to confirm.
        std::string folded; // backwards
        bool wide = false;
        for (std::size_t at = end; at > floor && folded.size() < longest;) {
            const UChar32 c = previousCodePoint(text, at, floor);
            if (c < 0) break;
            if (c < 0x80) {
                folded += char(c >= 'A' && c <= 'Z' ? c | 0x20 : c);
            } else if (const std::string* folding = asciiFolding(c)) {
                folded.append(folding->rbegin(), folding->rend());
                wide = true;
            } else {
                break;
            }
            if (std::find(reversed.begin(), reversed.end(), folded) == reversed.end()) continue;
            if (!wide) return at;
            return compiled && matchesName(text.substr(at, end - at)) ? at : npos;
        }
        return npos;
    }

private:
    // `text` is `lower` ignoring ASCII letter case.
    static bool equalsLower(std::string_view text, std::string_view lower) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (char(c >= 'A' && c <= 'Z' ? c | 0x20 : c) != lower[i]) return false;
        }
        return true;
    }
    bool matchesName(std::string_view bytes) const {
        UErrorCode status = U_ZERO_ERROR;
        const icu::UnicodeString text =
            icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), int32_t(bytes.size())));
        std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(text, status));
        return U_SUCCESS(status) && matcher->matches(status) && U_SUCCESS(status);
    }

    std::vector<std::string_view> lower;
    std::vector<std::string> reversed;
    std::array<bool, 128> endsAName{};
    std::size_t longest = 0;
    std::unique_ptr<icu::RegexPattern> compiled;
};

const NameSet& baseFolderNames() {
    static const NameSet names({"home", "desktop", "documents", "system.tempdirectory", "system.homedirectory",
                                "system.desktopdirectory"},
                               kBaseFolderNames);
    return names;
}
const NameSet& moduleNames() {
    static const NameSet names({"fileandfolder", "database", "pdf", "csv", "audio", "graphics"}, kModuleNames);
    return names;
}

// Base folders, at each plus sign: the folder's name ends where the white space before the plus sign
// begins. None when the search runs out of characters.
std::optional<std::vector<std::string>> baseFolders(std::string_view text, std::int64_t characters) {
    constexpr std::size_t npos = std::string_view::npos;
    std::vector<std::string> finds;
    std::size_t searchedTo = 0; // a find ends here; the next begins at or after it
    for (std::size_t plus = text.find('+'); plus != npos; plus = text.find('+', plus + 1)) {
        if (plus < searchedTo) continue;
        std::size_t nameEnd = plus;
        while (nameEnd > searchedTo) {
            std::size_t before = nameEnd;
            if (!isSpaceCharacter(previousCodePoint(text, before, searchedTo))) break;
            nameEnd = before;
        }
        const std::size_t start = baseFolderNames().startBefore(text, searchedTo, nameEnd);
        // What was read: from the name (or the blanks) to the opening quote, on to the closing one.
        std::size_t readTo = plus + 1, open = npos, close = npos;
        if (start != npos) {
            readTo = pastSpace(text, plus + 1);
            if (readTo < text.size() && text[readTo] == '"') {
                open = readTo;
                close = text.find('"', open + 1);
                readTo = close != npos ? close + 1 : text.size();
            }
        }
        characters -= std::int64_t(readTo - (start != npos ? start : nameEnd));
        if (characters < 0) return std::nullopt;
        if (close == npos || close == open + 1) continue; // no literal, or an empty one
        finds.push_back(baseFolderEntry(text.substr(start, plus - start), text.substr(open + 1, close - open - 1)));
        searchedTo = close + 1;
    }
    return finds;
}

// Module calls, at each point after a module's name. None when the search runs out of characters.
std::optional<std::vector<std::string>> moduleCalls(std::string_view text, std::int64_t characters) {
    constexpr std::size_t npos = std::string_view::npos;
    std::vector<std::string> finds;
    std::size_t searchedTo = 0;
    for (std::size_t dot = text.find('.'); dot != npos; dot = text.find('.', dot + 1)) {
        if (dot < searchedTo) continue;
        const std::size_t start = moduleNames().startBefore(text, searchedTo, dot);
        if (start == npos) continue;
        // ".name(", white space, the opening quote, the closing one.
        std::size_t readTo = dot + 1, open = npos, close = npos;
        while (readTo < text.size()) {
            std::size_t next = readTo;
            if (!isWordCharacter(nextCodePoint(text, next))) break;
            readTo = next;
        }
        if (readTo > dot + 1 && readTo < text.size() && text[readTo] == '(') {
            readTo = pastSpace(text, readTo + 1);
            if (readTo < text.size() && text[readTo] == '"') {
                open = readTo;
                close = text.find('"', open + 1);
                readTo = close != npos ? close + 1 : text.size();
            }
        }
        characters -= std::int64_t(readTo - start);
        if (characters < 0) return std::nullopt;
        if (close == npos) continue;
        const std::string_view contents = text.substr(open + 1, close - open - 1);
        std::size_t point = 0;
        if (!endsInExtension(contents, point)) continue;
        finds.push_back(findText(contents));
        searchedTo = close + 1;
    }
    return finds;
}

std::vector<std::string> pathsOf(std::string_view text, const PathSearchLimits& limits) {
    std::vector<std::string> paths;
    std::unordered_set<std::string> taken;
    auto add = [&](std::vector<std::string>& finds) {
        for (std::string& found : finds)
            if (taken.insert(found).second) paths.push_back(std::move(found));
    };
    const std::int64_t characters = stepsFor(limits, std::int64_t(text.size())) * kCharactersPerStep;
    std::vector<std::string> quoted = quotedPaths(text);
    add(quoted);
    if (auto finds = baseFolders(text, characters)) add(*finds);
    if (auto finds = moduleCalls(text, characters)) add(*finds);
    return paths;
}

std::string wholeNumberText(double value) {
    // Truncated toward zero; a size that is no number or lies beyond the 64-bit range has no decimal text.
    if (!std::isfinite(value)) return "—";
    const double truncated = std::trunc(value);
    if (truncated < -9223372036854775808.0 || truncated >= 9223372036854775808.0) return "—";
    return std::to_string(static_cast<std::int64_t>(truncated));
}

} // namespace

std::vector<std::string> detectedFeatures(std::string_view text) {
    return featuresOfLowered(loweredForProbes(text));
}

std::vector<StdlibModule> detectedModules(std::string_view text) {
    return modulesOfLowered(loweredForProbes(text));
}

std::vector<std::string> detectedFilePaths(std::string_view text, const PathSearchLimits& limits) {
    return pathsOf(text, limits);
}

DetectedForm makeDetectedForm(const FormDefinition& form) {
    return {form.name, form.title, wholeNumberText(form.formWidth), wholeNumberText(form.formHeight),
            std::int64_t(form.controls.size())};
}

std::vector<DetectedForm> detectedForms(std::string_view text) {
    std::vector<DetectedForm> forms;
    // Every window statement the reader takes names it so; a text without it is not read at all.
    if (text.find("Form.Window") == std::string_view::npos) return forms;
    for (const auto& form : FormCodeReader::parseForms(text)) forms.push_back(makeDetectedForm(*form));
    return forms;
}

std::int64_t overviewLineCount(std::string_view text) {
    std::int64_t lines = 1;
    for (const char *p = text.data(), *end = p + text.size();
         (p = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)))); ++p)
        ++lines;
    return lines;
}

CodeFigures analyseCode(std::string_view text, const PathSearchLimits& limits) {
    CodeFigures figures;
    // The form reader takes longest on a large text: it reads beside the rest.
    std::future<std::vector<DetectedForm>> forms;
    if (text.find("Form.Window") != std::string_view::npos) {
        try {
            forms = std::async(std::launch::async, [text] { return detectedForms(text); });
        } catch (const std::system_error&) {
            // No thread to be had: read them here.
        }
    }
    figures.lines = overviewLineCount(text);
    figures.characters = characterCount(text);
    std::string lowered = loweredForProbes(text);
    figures.modules = modulesOfLowered(lowered);
    figures.filePaths = pathsOf(text, limits);
    figures.features = featuresOfLowered(std::move(lowered)); // last: it blanks the text in place

    figures.forms = forms.valid() ? forms.get() : detectedForms(text);
    return figures;
}

} // namespace tolvarine
