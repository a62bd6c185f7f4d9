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
        FormPattern(
            join({R"re(\b(\w+)\.Add()re", kKinds, R"re()\(\s*"([^"]+)"\s*,\s*(\d+)\s*,\s*(\d+)\s*(?:,\s*()re",
                  kDictionaryPiece, R"re())?(?:\s*\)))re"})),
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

const FormCodePatterns& patterns() {
    static const FormCodePatterns compiled = build();
    return compiled;
}

} // namespace tolvarine
