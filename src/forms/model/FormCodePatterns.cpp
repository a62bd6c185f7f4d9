#include "forms/model/FormCodePatterns.h"

#include <algorithm>
#include <unicode/uchar.h>
#include <string>

namespace tolvarine {

namespace {

constexpr std::string_view kQuotedCapture = R"re("((?:[^"\\\n]|\\.)*)")re";
constexpr std::string_view kKinds = "Label|Button|TextField|CheckBox|TextArea|RadioButton|ComboBox|ListBox|"
                                    "Slider|ProgressBar|ImageView|Canvas|GroupBox|Separator|Table|DatePicker|"
                                    "TabControl|Toolbar|Rectangle|Circle|Line";
constexpr std::string_view kProperties =
    "Text|Width|Height|Placeholder|FontSize|FontBold|Checked|Value|Enabled|Visible";

// The pattern with every ASCII letter outside escapes and classes written as a class of both cases
// ("Add" as "[Aa][Dd][Dd]"), to be matched with case: the same matches for these fixed patterns, which
// hold only ASCII letters, and much faster to search than matching without case.
std::string join(std::initializer_list<std::string_view> pieces) {
    std::string pattern;
    for (std::string_view p : pieces)
        pattern += p;
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '\\' && i + 1 < pattern.size()) {
            out += c;
            out += pattern[++i];
        } else if (c == '[') {
            // A class is copied as it stands; none of these patterns has letters in one.
            const std::size_t close = pattern.find(']', i + 2);
            out += pattern.substr(i, close - i + 1);
            i = close;
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            const char lower = char(c | 0x20);
            out += '[';
            out += char(lower - 'a' + 'A');
            out += lower;
            out += ']';
        } else {
            out += c;
        }
    }
    return out;
}

FormPattern fixed(std::string_view pattern) {
    return FormPattern(join({pattern}), false);
}

FormPattern receiver(std::string_view pattern, std::vector<std::string> members,
                     std::vector<std::string> prefixes = {}) {
    return FormPattern::withReceiver(join({pattern}), false, std::move(members), std::move(prefixes));
}

const std::vector<std::string> kPropertyWords = {"text",     "width",   "height", "placeholder", "fontsize",
                                                 "fontbold", "checked", "value",  "enabled",     "visible"};

FormCodePatterns build() {
    return FormCodePatterns{
        FormPattern::withKey(
            join({R"re((?:Var\s+(\w+)\s+As\s+Object\s*=\s*)?Form\.Window\(\s*(?:"((?:[^"\\\n]|\\.)+)"|(\w+))\s*,\s*(\d+)\s*,\s*(\d+)(?:\s*,\s*"([^"]*)")?\s*\))re"}),
            "form.window("),
        receiver(join({R"re(()\.Add()re", kKinds,
                       R"re()\(\s*"([^"]+)"\s*,\s*(\d+)\s*,\s*(\d+)\s*(?:(\))|,\s*(\{)))re"}),
                 {}, {"add"}),
        FormPattern::withKey(join({R"re(Var\s+(\w+)\s+As\s+Object\s*=\s*(\w+)\.Add(\w+)\(\s*"([^"]*)")re"}), ".add"),
        receiver(join({R"re(()\.GetControl\(\s*"([^"]*)"\s*\)\.()re", kProperties,
                       R"re()\s*=\s*"?([^"\n]*)"?)re"}),
                 {"getcontrol"}),
        receiver(join({R"re(()\.()re", kProperties, R"re()\s*=\s*"?([^"\n]*)"?)re"}), kPropertyWords),
        receiver(
            R"re(()\.(Resizable|Minimizable|Maximizable|CloseButton|Movable|AlwaysOnTop)\s*=\s*(\bTrue\b|\bFalse\b))re",
            {"resizable", "minimizable", "maximizable", "closebutton", "movable", "alwaysontop"}),
        receiver(R"re(()\.BackgroundColor\s*=\s*(?:Color\.FromHex\(\s*"([^"]*)"\s*\)|Color\.(\w+)))re",
                 {"backgroundcolor"}),
        receiver(R"re(()\.Opacity\s*=\s*(\d+(?:\.\d+)?))re", {"opacity"}),
        receiver(R"re(()\.(OnLoad|OnClose|OnResize)\s*=\s*(\w+))re", {"onload", "onclose", "onresize"}),
        fixed(join(
            {R"re("(\w+)"\s*:\s*(?:)re", kQuotedCapture,
             R"re(|(-?\d+(?:\.\d+)?)|(\bTrue\b|\bFalse\b)|Color\.FromHex\(\s*"([^"]*)"\s*\)|Color\.(\w+)|([\w.]+)|(\[)))re"})),
        fixed(kQuotedCapture),
        FormPattern(R"re(\[([^\[\]]*)\])re", false),
        fixed(join({R"re("Name"\s*:\s*)re", kQuotedCapture})),
        fixed(join({R"re("Label"\s*:\s*)re", kQuotedCapture})),
        fixed(join({R"re("Icon"\s*:\s*)re", kQuotedCapture})),
        fixed(join({R"re("Type"\s*:\s*)re", kQuotedCapture})),
        fixed(join({R"re("Placeholder"\s*:\s*)re", kQuotedCapture})),
        fixed(R"re("(Separator|FlexibleSpace)")re"),
        fixed(R"re("(\w+)"\s*:\s*(?:(-?\d+(?:\.\d+)?)|Color\.FromHex\(\s*"([^"]*)"\s*\)|Color\.(\w+)))re"),
        fixed(join({R"re("(\w+)"\s*:\s*(?:)re", kQuotedCapture,
                    R"re(|Color\.FromHex\(\s*"([^"]*)"\s*\)|Color\.(\w+)))re"})),
    };
}

} // namespace

namespace {

// Completes a match of the Add call pattern: its dictionary (capture 6) runs to the closer that its ")"
// follows, before `to`. False when it has none there.
bool completeAddCall(const FormCodeText& text, FormMatch& m, int32_t to) {
    if (m.has(7)) {
        const int32_t open = m.groupStart(7);
        auto close = text.dictionaryCloserFrom(open);
        if (!close || *close >= to) return false;
        int32_t end = *close + 1;
        while (end < to && text.utf16().charAt(end) != u')')
            ++end;
        if (end >= to) return false;
        // A text left open in the call runs its line out: the dictionary's end found after it belongs to a
        // later line, whose calls must not vanish into this one.
        if (text.unclosedLiteralIn(m.start, end)) return false;
        m.groups[6] = {open, *close + 1};
        m.end = end + 1;
    } else {
        m.groups[6] = {-1, -1};
    }
    m.groups.resize(7);
    return true;
}

} // namespace

std::vector<FormMatch> findAddCalls(const FormCodeText& text, int32_t from, int32_t to) {
    std::vector<FormMatch> calls;
    int32_t consumed = from;
    for (FormMatch m : patterns().addCall.findAll(text, from, to)) {
        if (m.start < consumed) continue; // inside the dictionary of the call before
        if (!completeAddCall(text, m, to)) continue;
        consumed = m.end;
        calls.push_back(std::move(m));
    }
    return calls;
}

std::vector<FormMatch> findAddCallsOn(const FormCodeText& text, std::string_view receiver, int32_t from,
                                      int32_t to) {
    std::vector<FormMatch> calls;
    int32_t consumed = from;
    for (FormMatch m : patterns().addCall.findAllOn(text, receiver, from, to)) {
        if (m.start < consumed) continue;
        if (!completeAddCall(text, m, to)) continue;
        consumed = m.end;
        calls.push_back(std::move(m));
    }
    return calls;
}

std::optional<FormMatch> addCallAt(const FormCodeText& text, int32_t start, int32_t to) {
    // Matches come in the order of their starts: the first at or after `start` decides.
    std::optional<FormMatch> first;
    patterns().addCall.forEach(text, start, to, [&](FormMatch m) {
        if (m.start < start) return true;
        first = std::move(m);
        return false;
    });
    if (!first || first->start != start || !completeAddCall(text, *first, to)) return std::nullopt;
    return first;
}

DictionaryEntries::DictionaryEntries(const FormCodeText& text, int32_t open, int32_t close)
    : from(open + 1), to(close) {
    const icu::UnicodeString& u = text.utf16();
    int depth = 0;
    int32_t nestedStart = 0;
    auto masked = text.nextMasked(from);
    for (int32_t i = from; i < to; ++i) {
        if (masked && i >= masked->from) {
            if (depth == 0) excluded.emplace_back(masked->literal && masked->from == i ? i + 1 : i, masked->to);
            i = masked->to - 1;
            masked = text.nextMasked(masked->to);
            continue;
        }
        const char16_t c = u.charAt(i);
        if (c == u'{' || c == u'[') {
            if (depth++ == 0) nestedStart = i;
        } else if ((c == u'}' || c == u']') && depth > 0 && --depth == 0) {
            excluded.emplace_back(nestedStart, i + 1);
        }
    }
    if (depth > 0) excluded.emplace_back(nestedStart, to);
}

bool DictionaryEntries::owns(int32_t position) const {
    if (position < from || position >= to) return false;
    auto after = std::upper_bound(excluded.begin(), excluded.end(), position,
                                  [](int32_t p, const auto& range) { return p < range.first; });
    return after == excluded.begin() || position >= std::prev(after)->second;
}

std::vector<FormMatch> findOwnEntries(const FormCodeText& call, const FormPattern& pattern) {
    const auto calls = findAddCalls(call, 0, call.length());
    if (calls.empty() || !calls[0].has(6)) return {};
    const int32_t open = calls[0].groupStart(6), close = calls[0].groupEnd(6) - 1;
    const DictionaryEntries entries(call, open, close);
    std::vector<FormMatch> own;
    for (FormMatch& m : pattern.findAll(call.utf16(), open + 1, close))
        if (entries.owns(m.start)) own.push_back(std::move(m));
    return own;
}

namespace {

// Where the value that starts at `from` ends: after its last character that is neither white space nor
// part of a comment, before the first "," or closing bracket at its own level. None when a bracket opened
// in it is still open at `limit`.
std::optional<int32_t> valueEnd(const FormCodeText& text, int32_t from, int32_t limit) {
    const icu::UnicodeString& u = text.utf16();
    int depth = 0;
    int32_t end = from;
    auto masked = text.nextMasked(from);
    for (int32_t i = from; i < limit; ++i) {
        if (masked && i >= masked->from) {
            if (masked->literal) end = std::min(masked->to, limit);
            i = masked->to - 1;
            masked = text.nextMasked(masked->to);
            continue;
        }
        const char16_t c = u.charAt(i);
        if (c == u'(' || c == u'[' || c == u'{') {
            ++depth;
        } else if (c == u')' || c == u']' || c == u'}') {
            if (depth == 0) return end;
            --depth;
        } else if (c == u',' && depth == 0) {
            return end;
        }
        if (!u_isWhitespace(c)) end = i + 1;
    }
    if (depth > 0) return std::nullopt;
    return end;
}

} // namespace

std::vector<OwnEntry> findOwnEntryValues(const FormCodeText& call, std::string_view key) {
    const auto calls = findAddCalls(call, 0, call.length());
    if (calls.empty() || !calls[0].has(6)) return {};
    const int32_t close = calls[0].groupEnd(6) - 1;
    const icu::UnicodeString& u = call.utf16();
    const icu::UnicodeString wanted =
        icu::UnicodeString::fromUTF8(icu::StringPiece(key.data(), int32_t(key.size())));
    // One walk over the dictionary: a quoted key at its own level, then white space and ":", begins an
    // entry; its value is passed over whole, and anything nested elsewhere is stepped over.
    std::vector<OwnEntry> entries;
    int depth = 0;
    auto masked = call.nextMasked(calls[0].groupStart(6) + 1);
    for (int32_t i = calls[0].groupStart(6) + 1; i < close; ++i) {
        if (masked && i >= masked->from) {
            const int32_t literalEnd = masked->to;
            const bool candidate = depth == 0 && masked->literal && masked->from == i &&
                                   literalEnd - i - 2 == wanted.length() &&
                                   u.caseCompare(i + 1, wanted.length(), wanted, U_FOLD_CASE_DEFAULT) == 0;
            i = literalEnd - 1;
            masked = call.nextMasked(literalEnd);
            if (!candidate) continue;
            int32_t colon = literalEnd;
            while (colon < close && u_isWhitespace(u.charAt(colon)))
                ++colon;
            if (colon >= close || u.charAt(colon) != u':') continue;
            int32_t value = colon + 1;
            while (value < close && u_isWhitespace(u.charAt(value)))
                ++value;
            auto end = valueEnd(call, value, close);
            if (!end || *end == value) continue;
            entries.push_back(OwnEntry{literalEnd - wanted.length() - 2, value, *end});
            i = *end - 1;
            masked = call.nextMasked(*end);
            continue;
        }
        const char16_t c = u.charAt(i);
        if (c == u'(' || c == u'[' || c == u'{')
            ++depth;
        else if ((c == u')' || c == u']' || c == u'}') && depth > 0)
            --depth;
    }
    return entries;
}

const FormCodePatterns& patterns() {
    static const FormCodePatterns compiled = build();
    return compiled;
}

} // namespace tolvarine
