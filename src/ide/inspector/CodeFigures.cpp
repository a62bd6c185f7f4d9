#include "ide/inspector/CodeFigures.h"

#include "forms/model/FormCodeReader.h"
#include "language/UnicodeText.h"

#include <unicode/regex.h>
#include <unicode/uniset.h>
#include <unicode/utf16.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <climits>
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
// An ASCII text is read without a matcher: each pattern has a character that every match holds at a known
// place (a quote, a plus sign, the point after the module), found by the C library's search, and what
// stands around it decides the match in a single look. Other texts go to ICU's matcher, where letter case
// reaches beyond ASCII ("ſ" is an "s"). The finds are those of a scan: leftmost first, the next search
// beginning where a find ends.

constexpr const char* kBaseFolderPattern =
    R"re((?:Home|Desktop|Documents|System\.TempDirectory|System\.HomeDirectory|)re"
    R"re(System\.DesktopDirectory)\s*\+\s*"([^"]+)")re";
constexpr const char* kModuleCallPattern =
    R"re((?:FileAndFolder|Database|PDF|CSV|Audio|Graphics)\.\w+\(\s*"([^"]*\.\w{1,5})")re";

// The work one pattern has done on a text against what it may do, in the steps of PathSearchLimits. The
// matcher counts its own steps; the single-look search counts the characters it reads around each
// candidate, kCharactersPerStep to a step. Counted, never timed: the same text gives the same finds
// however busy the machine.
constexpr std::int64_t kCharactersPerStep = 10000;

std::int64_t stepsFor(const PathSearchLimits& limits, std::int64_t length) {
    return limits.baseSteps + (limits.charactersPerStep > 0 ? length / limits.charactersPerStep : 0);
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// "Home  +\"x\"" becomes "Home + \"x\"": the base folder before the plus sign without the spaces and
// tabs around it, then exactly one space on each side of the plus sign.
std::string baseFolderEntry(std::string_view base, std::string_view literal) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!base.empty() && blank(base.front())) base.remove_prefix(1);
    while (!base.empty() && blank(base.back())) base.remove_suffix(1);
    std::string entry;
    entry.reserve(base.size() + literal.size() + 5);
    entry.append(base).append(" + \"").append(literal).append("\"");
    return entry;
}

// ---- ASCII texts

// The patterns' \w and \s on ASCII.
bool isWordByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool isSpaceByte(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Whether a literal's contents end in a point and one to five word characters.
bool endsInExtension(std::string_view contents) {
    std::size_t word = 0;
    while (word < contents.size() && word <= 5 && isWordByte(contents[contents.size() - 1 - word]))
        ++word;
    return word >= 1 && word <= 5 && word < contents.size() && contents[contents.size() - 1 - word] == '.';
}

// The finds of the quoted-path pattern: its literal runs from a quote to the next one, and a scan goes on
// after the closing quote of a find (which then opens no literal).
std::vector<std::string_view> asciiQuotedPaths(std::string_view text) {
    std::vector<std::string_view> finds;
    std::size_t open = std::string_view::npos;
    for (std::size_t quote = text.find('"'); quote != std::string_view::npos; quote = text.find('"', quote + 1)) {
        if (open != std::string_view::npos) {
            const std::string_view contents = text.substr(open + 1, quote - open - 1);
            // A slash or backslash before the point of the extension (the last point).
            const std::size_t point = contents.rfind('.');
            if (endsInExtension(contents) && (std::memchr(contents.data(), '/', point) ||
                                              std::memchr(contents.data(), '\\', point))) {
                finds.push_back(contents);
                open = std::string_view::npos;
                continue;
            }
        }
        open = quote;
    }
    return finds;
}

// Where the white space that begins at `at` ends.
std::size_t pastSpace(std::string_view text, std::size_t at) {
    while (at < text.size() && isSpaceByte(text[at]))
        ++at;
    return at;
}

// The quote that closes a literal opened at `open`, or npos.
std::size_t closingQuote(std::string_view text, std::size_t open) {
    return text.find('"', open + 1);
}

// Base folders, at each plus sign: the folder's name ends where the white space before the plus sign
// begins. None when the search runs out of characters.
std::optional<std::vector<std::string>> asciiBaseFolders(std::string_view text, std::string_view lowered,
                                                         std::int64_t characters) {
    static constexpr std::string_view kFolders[] = {"home",
                                                    "desktop",
                                                    "documents",
                                                    "system.tempdirectory",
                                                    "system.homedirectory",
                                                    "system.desktopdirectory"};
    constexpr std::size_t npos = std::string_view::npos;
    std::vector<std::string> finds;
    std::size_t searchedTo = 0; // a find ends here; the next begins at or after it
    for (std::size_t plus = text.find('+'); plus != npos; plus = text.find('+', plus + 1)) {
        if (plus < searchedTo) continue;
        std::size_t nameEnd = plus;
        while (nameEnd > searchedTo && isSpaceByte(text[nameEnd - 1]))
            --nameEnd;
        std::size_t start = npos; // no two names end alike
        for (std::string_view folder : kFolders)
            if (nameEnd >= searchedTo + folder.size() && lowered.substr(nameEnd - folder.size(), folder.size()) == folder)
                start = nameEnd - folder.size();
        // What was read: from the name (or the blanks) to the opening quote, on to the closing one.
        std::size_t readTo = plus + 1, open = npos, close = npos;
        if (start != npos) {
            readTo = pastSpace(text, plus + 1);
            if (readTo < text.size() && text[readTo] == '"') {
                open = readTo;
                close = closingQuote(text, open);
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
std::optional<std::vector<std::string_view>> asciiModuleCalls(std::string_view text, std::string_view lowered,
                                                              std::int64_t characters) {
    static constexpr std::string_view kModules[] = {"fileandfolder", "database", "pdf", "csv", "audio", "graphics"};
    constexpr std::size_t npos = std::string_view::npos;
    std::vector<std::string_view> finds;
    std::size_t searchedTo = 0;
    for (std::size_t dot = text.find('.'); dot != npos; dot = text.find('.', dot + 1)) {
        std::size_t start = npos; // no name ends another
        for (std::string_view module : kModules)
            if (dot >= searchedTo + module.size() && lowered.substr(dot - module.size(), module.size()) == module)
                start = dot - module.size();
        if (start == npos) continue;
        // ".name(", white space, the opening quote, the closing one.
        std::size_t readTo = dot + 1, open = npos, close = npos;
        while (readTo < text.size() && isWordByte(text[readTo]))
            ++readTo;
        if (readTo > dot + 1 && readTo < text.size() && text[readTo] == '(') {
            readTo = pastSpace(text, readTo + 1);
            if (readTo < text.size() && text[readTo] == '"') {
                open = readTo;
                close = closingQuote(text, open);
                readTo = close != npos ? close + 1 : text.size();
            }
        }
        characters -= std::int64_t(readTo - start);
        if (characters < 0) return std::nullopt;
        if (close == npos) continue;
        const std::string_view contents = text.substr(open + 1, close - open - 1);
        if (!endsInExtension(contents)) continue;
        finds.push_back(contents);
        searchedTo = close + 1;
    }
    return finds;
}

// ---- Other texts: ICU's matcher on the UTF-16 text

std::unique_ptr<icu::RegexPattern> compile(const char* source, uint32_t flags) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    std::unique_ptr<icu::RegexPattern> pattern(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(source), flags, parseError, status));
    if (U_FAILURE(status)) return nullptr;
    return pattern;
}

// Compiled once (none when it did not compile); a compiled pattern serves matchers on any thread.
const icu::RegexPattern* baseFolderPattern() {
    static const std::unique_ptr<icu::RegexPattern> pattern = compile(kBaseFolderPattern, UREGEX_CASE_INSENSITIVE);
    return pattern.get();
}
const icu::RegexPattern* moduleCallPattern() {
    static const std::unique_ptr<icu::RegexPattern> pattern = compile(kModuleCallPattern, UREGEX_CASE_INSENSITIVE);
    return pattern.get();
}

// The characters the matcher's \w takes.
const icu::UnicodeSet& wordCharacters() {
    static const icu::UnicodeSet set = [] {
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeSet word(icu::UnicodeString(u"[\\p{Alphabetic}\\p{M}\\p{Nd}\\p{Pc}\\u200c\\u200d]"), status);
        word.freeze();
        return word;
    }();
    return set;
}

// Whether the literal between the quotes at `open` and `close` is a quoted path: a slash or backslash
// (`firstSeparator`, -1 for none) before a point that one to five word characters follow up to the
// closing quote. A single look at the literal's end, where the pattern would try every split of it.
bool isQuotedPath(const char16_t* text, int32_t open, int32_t close, int32_t firstSeparator) {
    if (firstSeparator < 0) return false;
    const icu::UnicodeSet& word = wordCharacters();
    int32_t at = close;
    int wordCharacters = 0;
    while (at > open + 1 && wordCharacters <= 5) {
        int32_t before = at;
        UChar32 c;
        U16_PREV(text, open + 1, before, c);
        if (!word.contains(c)) break;
        at = before;
        ++wordCharacters;
    }
    return wordCharacters >= 1 && wordCharacters <= 5 && at - 1 > firstSeparator && text[at - 1] == u'.';
}

// The finds of the quoted-path pattern in text order, in one pass, as asciiQuotedPaths reads them.
std::vector<std::string> quotedPathsOf(const icu::UnicodeString& input) {
    std::vector<std::string> finds;
    const char16_t* text = input.getBuffer();
    int32_t open = -1, firstSeparator = -1;
    for (int32_t i = 0, n = input.length(); i < n; ++i) {
        const char16_t c = text[i];
        if (c == u'"') {
            if (open >= 0 && isQuotedPath(text, open, i, firstSeparator)) {
                finds.push_back(utf8(icu::UnicodeString(input, open + 1, i - open - 1)));
                open = -1;
            } else {
                open = i;
            }
            firstSeparator = -1;
        } else if ((c == u'/' || c == u'\\') && firstSeparator < 0 && open >= 0) {
            firstSeparator = i;
        }
    }
    return finds;
}

struct StepBudget {
    std::int64_t left;
};

// Called by the matcher once a step: false ends the search (U_REGEX_STOPPED_BY_CALLER).
UBool takeStep(const void* context, int32_t) {
    auto* budget = static_cast<StepBudget*>(const_cast<void*>(context));
    return --budget->left >= 0;
}

// Every find of one pattern, or none when the pattern fails or runs out of steps.
std::vector<std::string> matcherFinds(const icu::RegexPattern* pattern, bool baseFolder,
                                      const icu::UnicodeString& input, const PathSearchLimits& limits) {
    if (!pattern) return {};
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(input, status));
    if (U_FAILURE(status)) return {};
    StepBudget budget{stepsFor(limits, input.length())};
    matcher->setMatchCallback(takeStep, &budget, status);
    if (U_FAILURE(status)) return {};
    std::vector<std::string> finds;
    while (matcher->find(status) && U_SUCCESS(status)) {
        const int32_t start = matcher->start(1, status), end = matcher->end(1, status);
        if (U_FAILURE(status) || start < 0 || end < start) { // a range that maps to no text
            status = U_ZERO_ERROR;
            continue;
        }
        const std::string literal = utf8(icu::UnicodeString(input, start, end - start));
        if (!baseFolder) {
            finds.push_back(literal);
            continue;
        }
        // The base folder is what stands before the first plus sign of the match.
        const int32_t wholeStart = matcher->start(status);
        const int32_t plus = input.indexOf(char16_t('+'), wholeStart);
        if (U_FAILURE(status) || plus < 0) {
            status = U_ZERO_ERROR;
            continue;
        }
        finds.push_back(baseFolderEntry(utf8(icu::UnicodeString(input, wholeStart, plus - wholeStart)), literal));
    }
    // A search that ran out of steps or hit its stack limit gives nothing at all.
    if (U_FAILURE(status)) return {};
    return finds;
}

// `lowered` is the text in lower case when `ascii`.
std::vector<std::string> pathsOf(std::string_view text, bool ascii, std::string_view lowered,
                                 const PathSearchLimits& limits) {
    std::vector<std::string> paths;
    std::unordered_set<std::string_view> taken;
    std::vector<std::string> kept; // the texts of finds that are not views of `text`
    auto add = [&](std::string_view found) {
        if (taken.insert(found).second) paths.emplace_back(found);
    };
    if (ascii) {
        const std::int64_t characters = stepsFor(limits, std::int64_t(text.size())) * kCharactersPerStep;
        for (std::string_view found : asciiQuotedPaths(text)) add(found);
        if (auto finds = asciiBaseFolders(text, lowered, characters)) {
            kept = std::move(*finds);
            for (const std::string& found : kept) add(found);
        }
        if (auto finds = asciiModuleCalls(text, lowered, characters))
            for (std::string_view found : *finds) add(found);
        return paths;
    }
    if (text.size() > std::size_t(INT32_MAX)) return {}; // beyond what a matcher can take
    const icu::UnicodeString input =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    std::vector<std::string> finds[] = {quotedPathsOf(input), matcherFinds(baseFolderPattern(), true, input, limits),
                                        matcherFinds(moduleCallPattern(), false, input, limits)};
    for (const std::vector<std::string>& list : finds)
        for (const std::string& found : list) add(found);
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
    return featuresOfLowered(toLowerFull(text));
}

std::vector<StdlibModule> detectedModules(std::string_view text) {
    return modulesOfLowered(toLowerFull(text));
}

std::vector<std::string> detectedFilePaths(std::string_view text, const PathSearchLimits& limits) {
    const bool ascii = isAsciiText(text);
    return pathsOf(text, ascii, ascii ? toLowerFull(text) : std::string(), limits);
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
    std::string lowered = toLowerFull(text);
    figures.modules = modulesOfLowered(lowered);
    figures.filePaths = pathsOf(text, isAsciiText(text), lowered, limits);
    figures.features = featuresOfLowered(std::move(lowered)); // last: it blanks the text in place

    figures.forms = forms.valid() ? forms.get() : detectedForms(text);
    return figures;
}

} // namespace tolvarine
