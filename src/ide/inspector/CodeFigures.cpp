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

bool contains(std::string_view text, std::string_view probe) {
    // The C library's search steps over a large text many times faster than a loop over its first byte.
    return ::memmem(text.data(), text.size(), probe.data(), probe.size()) != nullptr;
}

// The text with what a program does not run blanked out: the characters of every string literal between
// its quotes (which stay, so that an interpolated text still shows as one) and every comment. A literal
// ends at its closing quote or its line end, a backslash escaping the next character, as the lexer reads.
std::string codeOnly(std::string_view text) {
    std::string out(text);
    bool inString = false;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const char c = out[i];
        if (c == '\n') {
            inString = false;
        } else if (inString) {
            if (c == '"') {
                inString = false;
            } else {
                if (c == '\\' && i + 1 < out.size() && out[i + 1] != '\n') out[i++] = ' ';
                out[i] = ' ';
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '/' && i + 1 < out.size() && out[i + 1] == '/') {
            while (i < out.size() && out[i] != '\n')
                out[i++] = ' ';
            --i;
        }
    }
    return out;
}

std::vector<std::string> featuresOfLowered(std::string_view loweredText) {
    // A word in a text or a comment ("class 7B") is no feature of the program.
    const std::string code = codeOnly(loweredText);
    const std::string_view lowered = code;
    std::vector<std::string> labels;
    for (const FeatureProbe& row : kFeatureProbeTable)
        if (contains(lowered, row.probe) || (row.fallbackProbe && contains(lowered, row.fallbackProbe)))
            labels.emplace_back(row.label);
    return labels;
}

std::vector<StdlibModule> modulesOfLowered(std::string_view lowered) {
    // A module is used where its name in lower case stands before a ".": one pass over the points of the
    // text, each compared with the names, instead of one search through the whole text per module.
    constexpr std::size_t kModules = std::size(kStdlibModuleTable);
    static const std::array<std::string, kModules> names = [] {
        std::array<std::string, kModules> lowerNames;
        for (std::size_t i = 0; i < kModules; ++i)
            lowerNames[i] = toLowerFull(kStdlibModuleTable[i].name);
        return lowerNames;
    }();
    std::array<bool, kModules> used{};
    std::size_t left = kModules;
    for (std::size_t dot = lowered.find('.'); dot != std::string_view::npos && left > 0;
         dot = lowered.find('.', dot + 1)) {
        const std::string_view before = lowered.substr(0, dot);
        for (std::size_t i = 0; i < kModules; ++i)
            if (!used[i] && before.ends_with(names[i])) {
                used[i] = true;
                --left;
            }
    }
    std::vector<StdlibModule> modules;
    for (std::size_t i = 0; i < kModules; ++i)
        if (used[i]) modules.push_back({kStdlibModuleTable[i].name, kStdlibModuleTable[i].icon, kStdlibModuleTable[i].color});
    return modules;
}

// The three file-path patterns, in the order their finds are listed.
enum class PathPattern { quotedPath, baseFolder, moduleCall };

struct CompiledPathPattern {
    PathPattern kind;
    std::unique_ptr<icu::RegexPattern> pattern; // none when it did not compile
    // In an ASCII text every match of a base folder or module call begins where one of these words
    // stands, in any letter case.
    std::vector<std::string_view> leadingWords;
};

std::unique_ptr<icu::RegexPattern> compile(const char* source, uint32_t flags) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    std::unique_ptr<icu::RegexPattern> pattern(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(source), flags, parseError, status));
    if (U_FAILURE(status)) return nullptr;
    return pattern;
}

// Compiled once; a compiled pattern serves matchers on any thread. A quoted path is found without a
// matcher (quotedPathsOf); its pattern is "([^"]*(?:/|\\)[^"]*\.\w{1,5})".
const std::vector<CompiledPathPattern>& pathPatterns() {
    static const std::vector<CompiledPathPattern> compiled = [] {
        std::vector<CompiledPathPattern> list;
        list.push_back({PathPattern::quotedPath, nullptr, {}});
        list.push_back({PathPattern::baseFolder,
                        compile(R"re((?:Home|Desktop|Documents|System\.TempDirectory|System\.HomeDirectory|)re"
                                R"re(System\.DesktopDirectory)\s*\+\s*"([^"]+)")re",
                                UREGEX_CASE_INSENSITIVE),
                        {"home", "desktop", "documents", "system."}});
        list.push_back({PathPattern::moduleCall,
                        compile(R"re((?:FileAndFolder|Database|PDF|CSV|Audio|Graphics)\.\w+\(\s*"([^"]*\.\w{1,5})")re",
                                UREGEX_CASE_INSENSITIVE),
                        {"fileandfolder", "database", "pdf", "csv", "audio", "graphics"}});
        return list;
    }();
    return compiled;
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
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

// The finds of the quoted-path pattern in text order, in one pass: its literal runs from a quote to the
// next one, and a scan goes on after the closing quote of a find (which then opens no literal).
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

// "Home  +\"x\"" becomes "Home + \"x\"": the base folder before the first plus sign without the spaces
// and tabs around it, then exactly one space on each side of the plus sign.
std::string baseFolderEntry(const icu::UnicodeString& whole, const icu::UnicodeString& literal) {
    const int32_t plus = whole.indexOf(char16_t('+'));
    icu::UnicodeString base = plus < 0 ? whole : icu::UnicodeString(whole, 0, plus);
    int32_t begin = 0, end = base.length();
    auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(base[begin])) ++begin;
    while (end > begin && blank(base[end - 1])) --end;
    return utf8(icu::UnicodeString(base, begin, end - begin)) + " + \"" + utf8(literal) + "\"";
}

// The work one pattern has done on a text, in the matcher's steps of 10,000 backtracking states, against
// what it may do. Counted, never timed: the same text gives the same finds however busy the machine.
struct StepBudget {
    std::int64_t left;
};

// Called by the matcher once a step: false ends the search (U_REGEX_STOPPED_BY_CALLER).
UBool takeStep(const void* context, int32_t) {
    auto* budget = static_cast<StepBudget*>(const_cast<void*>(context));
    return --budget->left >= 0;
}

// Where a match of the pattern can begin, in text order; none where only the matcher's own scan can
// tell: in a lower-cased ASCII text, a base folder or module call begins where one of its leading words
// stands.
std::optional<std::vector<int32_t>> candidateStarts(const CompiledPathPattern& compiled,
                                                    std::string_view asciiLowered) {
    if (asciiLowered.empty()) return std::nullopt;
    std::vector<int32_t> starts;
    for (std::string_view word : compiled.leadingWords)
        for (std::size_t at = asciiLowered.find(word); at != std::string_view::npos; at = asciiLowered.find(word, at + 1))
            starts.push_back(int32_t(at));
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    return starts;
}

// Every find of one pattern, or none when the pattern fails or runs out of steps. `asciiLowered` is the
// text in lower case when it is all ASCII (positions then agree with the matcher's), else empty.
std::vector<std::string> findsOf(const CompiledPathPattern& compiled, const icu::UnicodeString& input,
                                 std::string_view asciiLowered, const PathSearchLimits& limits) {
    if (compiled.kind == PathPattern::quotedPath) return quotedPathsOf(input);
    if (!compiled.pattern) return {};
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(compiled.pattern->matcher(input, status));
    if (U_FAILURE(status)) return {};
    StepBudget budget{limits.baseSteps +
                      (limits.charactersPerStep > 0 ? input.length() / limits.charactersPerStep : 0)};
    matcher->setMatchCallback(takeStep, &budget, status);
    if (U_FAILURE(status)) return {};

    std::vector<std::string> finds;
    auto take = [&]() {
        const int32_t start = matcher->start(1, status), end = matcher->end(1, status);
        if (U_FAILURE(status) || start < 0 || end < start) return; // a range that maps to no text
        const icu::UnicodeString literal(input, start, end - start);
        if (compiled.kind != PathPattern::baseFolder) {
            finds.push_back(utf8(literal));
            return;
        }
        const int32_t wholeStart = matcher->start(status), wholeEnd = matcher->end(status);
        if (U_FAILURE(status)) return;
        finds.push_back(baseFolderEntry(icu::UnicodeString(input, wholeStart, wholeEnd - wholeStart), literal));
    };
    // A search that ran out of steps or hit its stack limit gives nothing at all.
    if (const auto starts = candidateStarts(compiled, asciiLowered)) {
        // Tried only where a match can begin, which gives the finds a scan would.
        int32_t searchedTo = 0;
        const int32_t length = input.length();
        for (int32_t start : *starts) {
            if (start < searchedTo) continue; // inside the last find: a scan goes on after it
            matcher->region(start, length, status);
            const bool found = matcher->lookingAt(status);
            if (U_FAILURE(status)) return {};
            if (!found) continue;
            searchedTo = std::max(matcher->end(status), start + 1);
            take();
            status = U_ZERO_ERROR;
        }
        return finds;
    }
    while (matcher->find(status) && U_SUCCESS(status)) {
        take();
        if (U_FAILURE(status)) status = U_ZERO_ERROR;
    }
    if (U_FAILURE(status)) return {};
    return finds;
}

std::vector<std::string> pathsOf(std::string_view text, std::string_view asciiLowered,
                                 const PathSearchLimits& limits) {
    if (text.size() > std::size_t(INT32_MAX)) return {}; // beyond what a matcher can take
    const icu::UnicodeString input =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    std::vector<std::string> paths;
    std::unordered_set<std::string> taken;
    for (const CompiledPathPattern& compiled : pathPatterns())
        for (std::string& found : findsOf(compiled, input, asciiLowered, limits))
            if (taken.insert(found).second) paths.push_back(std::move(found));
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
    return pathsOf(text, isAsciiText(text) ? toLowerFull(text) : std::string(), limits);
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
    return std::int64_t(std::count(text.begin(), text.end(), '\n')) + 1;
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
    const std::string lowered = toLowerFull(text);
    figures.features = featuresOfLowered(lowered);
    figures.modules = modulesOfLowered(lowered);
    figures.filePaths = pathsOf(text, isAsciiText(text) ? std::string_view(lowered) : std::string_view(), limits);
    figures.forms = forms.valid() ? forms.get() : detectedForms(text);
    return figures;
}

} // namespace tolvarine
