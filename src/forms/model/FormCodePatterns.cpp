#include "forms/model/FormCodePatterns.h"

#include <string>

namespace tolvarine {

namespace {

constexpr std::string_view kQuotedCapture = R"re("((?:[^"\\\n]|\\.)*)")re";
constexpr std::string_view kKinds = "Label|Button|TextField|CheckBox|TextArea|RadioButton|ComboBox|ListBox|"
                                    "Slider|ProgressBar|ImageView|Canvas|GroupBox|Separator|Table|DatePicker|"
                                    "TabControl|Toolbar|Rectangle|Circle|Line";
constexpr std::string_view kProperties =
    "Text|Width|Height|Placeholder|FontSize|FontBold|Checked|Value|Enabled|Visible";

std::string join(std::initializer_list<std::string_view> pieces) {
    std::string out;
    for (std::string_view p : pieces)
        out += p;
    return out;
}

FormCodePatterns build() {
    return FormCodePatterns{
        FormPattern(join(
            {R"re((?:Var\s+(\w+)\s+As\s+Object\s*=\s*)?Form\.Window\(\s*(?:"((?:[^"\\\n]|\\.)+)"|(\w+))\s*,\s*(\d+)\s*,\s*(\d+)(?:\s*,\s*"([^"]*)")?\s*\))re"})),
        FormPattern(join({R"re(\b(\w+)\.Add()re", kKinds,
                          R"re()\(\s*"([^"]+)"\s*,\s*(\d+)\s*,\s*(\d+)\s*(?:(\))|,\s*(\{)))re"})),
        FormPattern(R"re(Var\s+(\w+)\s+As\s+Object\s*=\s*(\w+)\.Add(\w+)\(\s*"([^"]*)")re"),
        FormPattern(join({R"re(\b(\w+)\.GetControl\(\s*"([^"]*)"\s*\)\.()re", kProperties,
                          R"re()\s*=\s*"?([^"\n]*)"?)re"})),
        FormPattern(join({R"re(\b(\w+)\.()re", kProperties, R"re()\s*=\s*"?([^"\n]*)"?)re"})),
        FormPattern(
            R"re(\b(\w+)\.(Resizable|Minimizable|Maximizable|CloseButton|Movable|AlwaysOnTop)\s*=\s*(\bTrue\b|\bFalse\b))re"),
        FormPattern(
            R"re(\b(\w+)\.BackgroundColor\s*=\s*(?:Color\.FromHex\(\s*"([^"]*)"\s*\)|Color\.(\w+)))re"),
        FormPattern(R"re(\b(\w+)\.Opacity\s*=\s*(\d+(?:\.\d+)?))re"),
        FormPattern(R"re(\b(\w+)\.(OnLoad|OnClose|OnResize)\s*=\s*(\w+))re"),
        FormPattern(join(
            {R"re("(\w+)"\s*:\s*(?:)re", kQuotedCapture,
             R"re(|(\d+(?:\.\d+)?)|(\bTrue\b|\bFalse\b)|Color\.FromHex\(\s*"([^"]*)"\s*\)|Color\.(\w+)|([\w.]+)|(\[)))re"})),
        FormPattern(kQuotedCapture),
        FormPattern(R"re(\[([^\[\]]*)\])re"),
        FormPattern(R"re(\{[^}]*\})re"),
        FormPattern(join({R"re("Name"\s*:\s*)re", kQuotedCapture})),
        FormPattern(join({R"re("Label"\s*:\s*)re", kQuotedCapture})),
        FormPattern(join({R"re("Icon"\s*:\s*)re", kQuotedCapture})),
        FormPattern(join({R"re("Type"\s*:\s*)re", kQuotedCapture})),
        FormPattern(join({R"re("Placeholder"\s*:\s*)re", kQuotedCapture})),
        FormPattern(R"re("(Separator|FlexibleSpace)")re"),
        FormPattern(
            R"re("(\w+)"\s*:\s*(?:(\d+(?:\.\d+)?)|Color\.FromHex\(\s*"([^"]*)"\s*\)|Color\.(\w+)))re"),
        FormPattern(join({R"re("(\w+)"\s*:\s*(?:)re", kQuotedCapture,
                          R"re(|Color\.FromHex\(\s*"([^"]*)"\s*\)|Color\.(\w+)))re"})),
    };
}

} // namespace

std::vector<FormMatch> findAddCalls(const FormCodeText& text, int32_t from, int32_t to) {
    std::vector<FormMatch> calls;
    int32_t consumed = from;
    for (FormMatch m : patterns().addCall.findAll(text, from, to)) {
        if (m.start < consumed) continue; // inside the dictionary of the call before
        if (m.has(7)) {
            const int32_t open = m.groupStart(7);
            auto close = text.dictionaryCloserFrom(open);
            if (!close || *close >= to) continue;
            int32_t end = *close + 1;
            while (end < to && text.utf16().charAt(end) != u')')
                ++end;
            if (end >= to) continue;
            m.groups[6] = {open, *close + 1};
            m.end = end + 1;
        } else {
            m.groups[6] = {-1, -1};
        }
        m.groups.resize(7);
        consumed = m.end;
        calls.push_back(std::move(m));
    }
    return calls;
}

const FormCodePatterns& patterns() {
    static const FormCodePatterns compiled = build();
    return compiled;
}

} // namespace tolvarine
