// The builders never raise an error and print nothing: too few arguments give Nil, options that are
// missing or of the wrong kind take their defaults.
#include "forms/runtime/FormRecords.h"

#include "forms/model/FormControlType.h"

#include <cmath>
#include <string>
#include <string_view>

namespace tolvarine {

namespace {

// The options argument of an Add call: a dictionary, or an object whose properties serve as one.
class Options {
public:
    // A null pointer, or a value that is neither a dictionary nor an object, leaves the set empty.
    // Every lookup then misses and every reader below returns its fallback, so callers need no
    // check of their own.
    explicit Options(const TolvarineValue* value) {
        if (!value) return;
        if (value->isDictionary())
            entries = &value->dictionaryEntries();
        else if (value->isObject())
            entries = &value->instance().properties;
    }
    const TolvarineValue* get(std::string_view name) const { return entries ? entries->find(name) : nullptr; }
    bool has(std::string_view name) const { return get(name) != nullptr; }
    // Only a missing option takes the fallback. A given value of another kind is turned into text
    // by its description, and an empty text that is given stays empty.
    std::string text(std::string_view name, std::string_view fallback) const {
        const TolvarineValue* v = get(name);
        return v ? v->description() : std::string(fallback);
    }
    // The fallback covers two cases: the option is missing, or its value has no reading as a
    // number.
    double number(std::string_view name, double fallback) const {
        const TolvarineValue* v = get(name);
        std::optional<double> d = v ? v->asDouble() : std::nullopt;
        return d ? *d : fallback;
    }
    // A given value of any kind counts by its truthiness, so the fallback serves only a missing
    // option.
    bool truth(std::string_view name, bool fallback) const {
        const TolvarineValue* v = get(name);
        return v ? v->isTruthy() : fallback;
    }

private:
    // Borrowed from the argument value and not owned: the value passed to the constructor must
    // outlive this object and every pointer that get returns.
    const Dictionary* entries = nullptr;
};

TolvarineValue text(std::string value) {
    return TolvarineValue::makeText(std::move(value));
}
TolvarineValue number(double value) {
    return TolvarineValue::makeDouble(value);
}
TolvarineValue truth(bool value) {
    return TolvarineValue::makeBoolean(value);
}

// Writes the option's value unchanged when it is given.
void copyWhenGiven(TolvarineInstance& record, const Options& options, std::string_view option,
                   std::string_view property) {
    if (const TolvarineValue* v = options.get(option)) record.properties.set(property, *v);
}
void copyWhenGiven(TolvarineInstance& record, const Options& options, std::string_view name) {
    copyWhenGiven(record, options, name, name);
}
// Copies a handler option when it holds a function.
void copyHandler(TolvarineInstance& record, const Options& options, std::string_view option) {
    // A value that cannot be called is dropped without notice. The underscore keeps the handler
    // apart from the plain properties: "OnClick" is stored as "_OnClick".
    const TolvarineValue* v = options.get(option);
    if (v && v->isCallable()) record.properties.set("_" + std::string(option), *v);
}

// The handler options every kind with shared options takes, in their order.
constexpr std::string_view kSharedHandlers[] = {"OnClick", "OnDoubleClick", "OnChange", "OnFocus",
                                                "OnBlur",  "OnRightClick",  "OnSelect"};

void applySharedControlOptions(const Options& options, TolvarineInstance& record) {
    for (std::string_view handler : kSharedHandlers)
        copyHandler(record, options, handler);
    // An empty pin text counts as no pin, so the property exists only when there is something to
    // read from it.
    if (const TolvarineValue* pin = options.get("Pin"); pin && !pin->description().empty())
        record.properties.set("Pin", text(pin->description()));
    const TolvarineValue* menu = options.get("ContextMenu");
    if (!menu || !menu->isArray()) return;
    // The whole array is kept as given, including entries that the loop below skips. The loop adds
    // only a direct way to each item's handler.
    record.properties.set("_ContextMenu", *menu);
    for (const TolvarineValue& item : menu->arrayItems()) {
        if (!item.isDictionary()) continue;
        const Dictionary& entries = item.dictionaryEntries();
        const TolvarineValue* title = entries.find("Text");
        const TolvarineValue* onClick = entries.find("OnClick");
        // The key is the item's title after a fixed prefix: an item with the text "Copy" gives
        // "_ContextMenuItem_Copy". Items with equal titles share one key, and an item with no
        // "Text" uses the bare prefix.
        if (onClick && onClick->isCallable())
            record.properties.set("_ContextMenuItem_" + (title ? title->description() : std::string()),
                                  *onClick);
    }
}

struct BuildRequest {
    // Has no default, so each builder sets it before it passes the request to buildRecord.
    FormControlType kind;
    std::string name;
    double x = 0, y = 0;
    // Points into the call's arguments once readAddArguments has run, so a request must not be
    // kept beyond the call that filled it.
    Options options{nullptr};
    bool onTabPage = false;
};

// The kinds listed here get no handlers, pin or context menu from the shared step. A kind added to
// the enumeration gets them unless it is listed too.
bool takesSharedOptions(FormControlType kind) {
    switch (kind) {
    case FormControlType::ProgressBar:
    case FormControlType::GroupBox:
    case FormControlType::Separator:
    case FormControlType::Line:
    case FormControlType::Toolbar:
        return false;
    default:
        return true;
    }
}

// The record of one control with every default filled in.
InstanceRef buildRecord(const BuildRequest& request) {
    // The record is filled in layers: name, type and place first, then what the kind needs, then
    // "Enabled" and "Visible", then the shared options. Later layers rely on earlier ones, as
    // circles and lines replace the size and the "Enabled" step looks for a value already written.
    const FormControlType kind = request.kind;
    const Options& o = request.options;
    const bool tab = request.onTabPage;
    InstanceRef made = TolvarineInstance::make("Form" + std::string(rawValue(kind)));
    TolvarineInstance& r = *made;
    r.properties.set("Name", text(request.name));
    r.properties.set("Type", text(std::string(rawValue(kind))));
    // The default size depends on where the control stands as well as on its kind, as does the
    // default text below.
    const FormSize size = runtimeSize(kind, tab);
    // What an option the call leaves out takes, from the table the designer's reader shares.
    const FormAbsentOptions& absent = absentOptions(kind);
    const std::string absentText(tab ? absent.tabPageText : absent.text);
    auto placeAndSize = [&] {
        r.properties.set("X", number(request.x));
        r.properties.set("Y", number(request.y));
        r.properties.set("Width", number(o.number("Width", size.width)));
        r.properties.set("Height", number(o.number("Height", size.height)));
    };
    // Must run before the switch: Circle and Line work out their own "Width" and "Height" there
    // and overwrite what is written here.
    placeAndSize();
    switch (kind) {
    case FormControlType::Label:
        r.properties.set("Text", text(o.text("Text", absentText)));
        r.properties.set("FontSize", number(o.number("FontSize", 13.0)));
        r.properties.set("FontBold", truth(o.truth("FontBold", false)));
        r.properties.set("Style", text(o.text("Style", "")));
        // No default is written for a colour, so a missing property tells the reader that the
        // script chose none.
        copyWhenGiven(r, o, "ForegroundColor");
        break;
    case FormControlType::Button: {
        r.properties.set("Text", text(o.text("Text", absentText)));
        // "ButtonStyle" wins whenever it is given, even as an empty text; "Style" is read only
        // without it, and "Standard" applies when both are missing.
        std::string style = o.has("ButtonStyle") ? o.text("ButtonStyle", "") : o.text("Style", "Standard");
        r.properties.set("ButtonStyle", text(style));
        // Buttons on tab pages keep their action and toggle state too, so designed pages run as designed.
        if (o.has("ButtonAction")) r.properties.set("_ButtonAction", text(o.text("ButtonAction", "")));
        if (std::string icon = o.text("Icon", ""); !icon.empty()) r.properties.set("Icon", text(icon));
        // The comparison is exact and case-sensitive, so only the style "Toggle" gives the record
        // a "Selected" state.
        if (style == "Toggle") r.properties.set("Selected", truth(o.truth("Selected", false)));
        copyWhenGiven(r, o, "ForegroundColor");
        break;
    }
    case FormControlType::TextField:
        r.properties.set("Text", text(o.text("Text", absentText)));
        r.properties.set("Placeholder", text(o.text("Placeholder", "")));
        r.properties.set("FontSize", number(o.number("FontSize", 13.0)));
        // Only a field placed directly on the window records a style; on a tab page the option is
        // ignored.
        if (!tab) r.properties.set("Style", text(o.text("Style", "")));
        // Written with its default here, so the general "Enabled" step after the switch finds it
        // and leaves it alone.
        r.properties.set("Enabled", truth(o.truth("Enabled", true)));
        r.properties.set("Password", truth(o.truth("Password", false)));
        copyWhenGiven(r, o, "ForegroundColor");
        copyWhenGiven(r, o, "BackgroundColor"); // the fill the designer shows and the inspector offers
        break;
    case FormControlType::TextArea:
        r.properties.set("Text", text(o.text("Text", absentText)));
        r.properties.set("FontSize", number(o.number("FontSize", 13.0)));
        if (!tab) r.properties.set("Style", text(o.text("Style", "")));
        r.properties.set("Enabled", truth(o.truth("Enabled", true)));
        copyWhenGiven(r, o, "ForegroundColor");
        copyWhenGiven(r, o, "BackgroundColor");
        break;
    case FormControlType::CheckBox:
        r.properties.set("Text", text(o.text("Text", absentText)));
        // On a tab page too: a designed tick runs ticked wherever the box stands.
        r.properties.set("Checked", truth(o.truth("Checked", false)));
        break;
    case FormControlType::RadioButton:
        r.properties.set("Text", text(o.text("Text", absentText)));
        r.properties.set("Selected", truth(o.truth("Selected", false)));
        break;
    case FormControlType::ComboBox:
    case FormControlType::ListBox:
        // On the window any given value is taken unchanged and a missing one becomes an empty
        // array. On a tab page only an array is taken, and otherwise the record has no "Items" at
        // all.
        if (const TolvarineValue* items = o.get("Items"); items && (!tab || items->isArray()))
            r.properties.set("Items", *items);
        else if (!tab)
            r.properties.set("Items", TolvarineValue::makeArray());
        break;
    case FormControlType::ProgressBar:
        r.properties.set("Value", number(o.number("Value", absent.value)));
        break;
    case FormControlType::Slider:
        // The value and the two bounds are read independently of each other; nothing here holds
        // the value between "Min" and "Max".
        r.properties.set("Value", number(o.number("Value", absent.value)));
        r.properties.set("Min", number(o.number("Min", 0.0)));
        r.properties.set("Max", number(o.number("Max", 100.0)));
        break;
    case FormControlType::Canvas:
        // Only a canvas directly on the window takes the paint and mouse handlers. The shared
        // handlers, such as "OnClick", still reach a canvas on a tab page through the last step of
        // this method.
        if (!tab) {
            for (std::string_view handler :
                 {"OnPaint", "OnMouseMove", "OnMouseDown", "OnMouseDrag", "OnMouseUp"})
                copyHandler(r, o, handler);
            // The option is called "Image" but the record keeps it as "Path". On the window both
            // image properties always exist, empty when not given; on a tab page each exists only
            // when given.
            r.properties.set("Path", text(o.text("Image", "")));
            r.properties.set("SystemImage", text(o.text("SystemImage", "")));
        } else {
            if (o.has("SystemImage")) r.properties.set("SystemImage", text(o.text("SystemImage", "")));
            if (o.has("Image")) r.properties.set("Path", text(o.text("Image", "")));
        }
        r.properties.set("ScaleToFit", truth(o.truth("ScaleToFit", true)));
        break;
    case FormControlType::GroupBox:
        r.properties.set("Text", text(o.text("Text", absentText)));
        break;
    case FormControlType::Separator:
        break;
    case FormControlType::Table:
        // Given data is copied whatever its kind. Without it a table on the window starts with an
        // empty array, while one on a tab page has no "Data" property.
        if (o.has("Data"))
            copyWhenGiven(r, o, "Data");
        else if (!tab)
            r.properties.set("Data", TolvarineValue::makeArray());
        r.properties.set("HasHeaders", truth(o.truth("HasHeaders", true)));
        r.properties.set("Editable", truth(o.truth("Editable", false)));
        if (!tab)
            copyWhenGiven(r, o, "HasColumnWidths");
        else if (const TolvarineValue* items = o.get("Items"); items && items->isArray())
            r.properties.set("Items", *items);
        break;
    case FormControlType::DatePicker:
        r.properties.set("Style", text(o.text("Style", "Compact")));
        r.properties.set("Mode", text(o.text("Mode", "Date")));
        // The three dates have no defaults: a missing property means no starting value or no bound
        // was given.
        copyWhenGiven(r, o, "Value");
        copyWhenGiven(r, o, "MinDate");
        copyWhenGiven(r, o, "MaxDate");
        break;
    case FormControlType::Rectangle:
    case FormControlType::Circle:
        if (kind == FormControlType::Circle) {
            // The radius decides the size and replaces any "Width" or "Height" option: the default
            // of 40 gives a box of 80 by 80.
            double radius = o.number("Radius", 40.0);
            r.properties.set("Radius", number(radius));
            r.properties.set("Width", number(2 * radius));
            r.properties.set("Height", number(2 * radius));
        }
        // A missing colour is stored as Nil, so the property can always be found, unlike the text
        // colours above, which are left out.
        r.properties.set("FillColor", o.has("FillColor") ? *o.get("FillColor") : TolvarineValue());
        r.properties.set("BorderColor", o.has("BorderColor") ? *o.get("BorderColor") : TolvarineValue());
        r.properties.set("BorderWidth", number(o.number("BorderWidth", 0.0)));
        if (kind == FormControlType::Rectangle)
            r.properties.set("CornerRadius", number(o.number("CornerRadius", 0.0)));
        r.properties.set("Opacity", number(o.number("Opacity", 1.0)));
        copyWhenGiven(r, o, "Shadow");
        copyWhenGiven(r, o, "Gradient");
        break;
    case FormControlType::Line: {
        // With neither end given the line runs level to the right from its start, because "ToY"
        // falls back to the starting y.
        double toX = o.number("ToX", request.x + kAbsentLineLength);
        double toY = o.number("ToY", request.y);
        double height = std::abs(toY - request.y);
        r.properties.set("ToX", number(toX));
        r.properties.set("ToY", number(toY));
        // This is the horizontal extent, whichever way the line runs: from x 60 to "ToX" 10 it is
        // 50, while "X" stays 60, the starting point. It also replaces the "Width" written
        // earlier, which may have been meant as the stroke.
        r.properties.set("Width", number(std::abs(toX - request.x)));
        // A level line has no height of its own, so at least 2 is stored: from y 20 to y 20 gives
        // 2, from y 20 to y 50 gives 30.
        r.properties.set("Height", number(height > 2.0 ? height : 2.0));
        r.properties.set("Color", o.has("Color") ? *o.get("Color") : TolvarineValue());
        // Designed code writes the stroke as "LineWidth"; hand-written code may use "Width".
        r.properties.set("LineWidth",
                         number(o.has("LineWidth") ? o.number("LineWidth", 2.0) : o.number("Width", 2.0)));
        r.properties.set("Style", text(o.text("Style", "Solid")));
        r.properties.set("Opacity", number(o.number("Opacity", 1.0)));
        break;
    }
    // A tab control gets its remaining properties in addTabControl after this returns, and
    // addToolbar makes its record without this method.
    case FormControlType::TabControl:
    case FormControlType::Toolbar:
        break;
    }
    // "Enabled" and "Visible" reach every kind, so that a designed control that starts disabled or hidden
    // does so without a GetControl line before Show.
    if (!r.properties.find("Enabled") && o.has("Enabled"))
        r.properties.set("Enabled", truth(o.truth("Enabled", true)));
    // Written only when given, so a record without the property is one whose script said nothing
    // about it.
    if (o.has("Visible")) r.properties.set("Visible", truth(o.truth("Visible", true)));
    if (takesSharedOptions(kind)) applySharedControlOptions(o, r);
    return made;
}

// Name, x, y and options of an Add call; false with fewer than three arguments.
bool readAddArguments(Arguments args, BuildRequest& request) {
    // Nothing is written to the request on failure, and the callers then return Nil before any
    // record is made.
    if (args.size() < 3) return false;
    request.name = args[0].description();
    // A coordinate that cannot be read as a number becomes 0, and the control is still built.
    request.x = args[1].asDouble().value_or(0.0);
    request.y = args[2].asDouble().value_or(0.0);
    // A fourth argument of another kind acts like no options, and arguments after the fourth are
    // ignored.
    request.options = Options(args.size() >= 4 ? &args[3] : nullptr);
    return true;
}

// The child builders of a tab control: the kinds a tab page holds.
constexpr FormControlType kTabChildKinds[] = {
    FormControlType::Label,    FormControlType::Button,      FormControlType::TextField,
    FormControlType::TextArea, FormControlType::CheckBox,    FormControlType::ComboBox,
    FormControlType::Table,    FormControlType::ProgressBar, FormControlType::Slider,
    FormControlType::ListBox,  FormControlType::RadioButton, FormControlType::Separator,
    FormControlType::Canvas,
};

struct TabLink {
    // A plain pointer, because the record owns the methods that hold this link: a shared reference
    // here would let the record keep itself alive. It becomes null when the record ends.
    TolvarineInstance* tabControl = nullptr;
};

TolvarineValue addTabControl(TolvarineInstance& window, const std::shared_ptr<FormWindowLink>& link,
                             Arguments args) {
    BuildRequest request;
    request.kind = FormControlType::TabControl;
    if (!readAddArguments(args, request)) return {};
    const Options& o = request.options;
    InstanceRef made = buildRecord(request);
    TolvarineInstance& r = *made;
    std::vector<TolvarineValue> titles;
    // An array decides the titles even when it is empty. The default titles come in only when
    // "Tabs" is missing or is not an array.
    if (const TolvarineValue* tabs = o.get("Tabs"); tabs && tabs->isArray()) {
        for (const TolvarineValue& t : tabs->arrayItems())
            titles.push_back(text(t.description()));
    } else {
        for (std::string_view title : kAbsentTabs)
            titles.push_back(text(std::string(title)));
    }
    r.properties.set("Tabs", TolvarineValue::makeArray(std::move(titles)));
    r.properties.set("Position", text(o.text("Position", "Top")));
    // Falls back to 0 when missing or not readable as an integer; the number is not compared with
    // the count of titles.
    const TolvarineValue* selected = o.get("SelectedTab");
    r.properties.set("SelectedTab",
                     TolvarineValue::makeInteger(selected ? selected->asInteger().value_or(0) : 0));
    r.properties.set("FontSize", number(o.number("FontSize", 0.0)));
    r.properties.set("Style", text(o.text("Style", "")));
    r.properties.set("_tabChildren", TolvarineValue::makeArray());
    // The record is shared, so the methods added to it below are also seen through the window's
    // list.
    appendControlToWindow(made, window);

    auto tabLink = std::make_shared<TabLink>(TabLink{made.get()});
    // The record has no property setter of its own: its end blanks the link its methods hold.
    struct Blank {
        std::shared_ptr<TabLink> link;
        ~Blank() {
            if (link) link->tabControl = nullptr;
        }
    };
    auto blank = std::make_shared<Blank>();
    blank->link = tabLink;
    // The setter does nothing when called; it is here to own the Blank object. When the record is
    // destroyed its setter goes too, and the destructor clears the link. Putting another setter in
    // its place would clear the link early, and the Add methods would then return Nil.
    r.propertySetter = [blank](const std::string&, const TolvarineValue&) {};
    const std::string tabName = request.name;
    for (FormControlType kind : kTabChildKinds) {
        std::string key = "Add" + std::string(rawValue(kind));
        CallableBody body = [kind, tabName, tabLink, link](Arguments childArgs,
                                                           Interpreter&) -> TolvarineValue {
            // A script may keep one of these methods after the tab control or the window is gone;
            // the call then gives Nil instead of following a dead pointer.
            if (!tabLink->tabControl || !link->window) return {};
            BuildRequest child;
            child.kind = kind;
            child.onTabPage = true;
            if (!readAddArguments(childArgs, child)) return {};
            InstanceRef record = buildRecord(child);
            const TolvarineValue* page = child.options.get("Tab");
            // The child refers to its tab control by the name given at creation. A later change to
            // the tab control's "Name" does not reach this copy.
            record->properties.set("_TabParent", text(tabName));
            record->properties.set("_TabIndex",
                                   TolvarineValue::makeInteger(page ? page->asInteger().value_or(0) : 0));
            TolvarineInstance& tabControl = *tabLink->tabControl;
            // Looked up on each call, since the property may have been removed since: a missing
            // list is made anew, and one replaced by something other than an array is left as it
            // is.
            TolvarineValue* children = tabControl.properties.find("_tabChildren");
            if (!children) {
                tabControl.properties.set("_tabChildren",
                                          TolvarineValue::makeArray({TolvarineValue::makeObject(record)}));
            } else if (children->isArray()) {
                children->mutableArrayItems().push_back(TolvarineValue::makeObject(record));
            }
            // The same record goes into the window's list as well as the tab control's, so code
            // that walks "controls" meets tab page children too, told apart by "_TabParent" and
            // "_TabIndex".
            appendControlToWindow(record, *link->window);
            return TolvarineValue::makeObject(record);
        };
        r.addMethod(key, "TabControl." + key, -1, body);
        // The second name runs the same body with the kind Canvas, so the record it makes is an
        // ordinary canvas record.
        if (kind == FormControlType::Canvas) r.addMethod("AddImageView", "TabControl." + key, -1, body);
    }
    return TolvarineValue::makeObject(made);
}

TolvarineValue addToolbar(TolvarineInstance& window, Arguments args) {
    if (args.empty()) return {};
    // The second argument is only a first guess. The loop below goes from the last argument down
    // to index 1 and stops at the first dictionary or object, so index 0, the name, is never
    // taken. For ("bar", 0, 0, options) it picks index 3.
    Options o(args.size() >= 2 ? &args[1] : nullptr);
    // Designed code writes a toolbar like every other control (name, x, y, options): the options are then
    // the last dictionary or object argument.
    for (std::size_t i = args.size(); i-- > 1;)
        if (args[i].isDictionary() || args[i].isObject()) {
            o = Options(&args[i]);
            break;
        }
    InstanceRef made = TolvarineInstance::make("FormToolbar");
    TolvarineInstance& r = *made;
    r.properties.set("Name", text(args[0].description()));
    r.properties.set("Type", text("Toolbar"));
    r.properties.set("Style", text(o.text("Style", "unified")));
    std::vector<TolvarineValue> items;
    if (const TolvarineValue* given = o.get("Items"); given && given->isArray()) {
        for (const TolvarineValue& element : given->arrayItems()) {
            // A text names a ready-made item: "Save" gives the type "Save" and the name "save".
            // Elements that are neither text nor dictionary are skipped.
            if (element.isText()) {
                InstanceRef item = TolvarineInstance::make("ToolbarItem");
                std::string lower;
                // Lowers only the letters A to Z and passes other bytes through, so the result
                // does not depend on the locale and multi-byte characters stay whole.
                for (char c : element.textValue())
                    lower.push_back(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
                item->properties.set("Name", text(lower));
                item->properties.set("Type", element);
                items.push_back(TolvarineValue::makeObject(std::move(item)));
            } else if (element.isDictionary()) {
                const Dictionary& e = element.dictionaryEntries();
                InstanceRef item = TolvarineInstance::make("ToolbarItem");
                // A given entry is copied unchanged, whatever its kind; the fallback text serves
                // only a missing key.
                auto entry = [&](std::string_view key, std::string_view fallback) {
                    const TolvarineValue* v = e.find(key);
                    item->properties.set(key, v ? *v : text(std::string(fallback)));
                };
                entry("Name", "item");
                entry("Label", "");
                entry("Icon", "");
                entry("Type", "Button");
                entry("Placeholder", "");
                for (std::string_view handler : {"OnClick", "OnChange"})
                    if (const TolvarineValue* v = e.find(handler); v && v->isCallable())
                        item->properties.set("_" + std::string(handler), *v);
                items.push_back(TolvarineValue::makeObject(std::move(item)));
            }
        }
    }
    // Always written, so a toolbar with no usable items still has an empty array.
    r.properties.set("Items", TolvarineValue::makeArray(std::move(items)));
    appendControlToWindow(made, window);
    return TolvarineValue::makeObject(made);
}

// The Add methods of a window, in their order; "AddImageView" shares the canvas builder.
constexpr FormControlType kWindowKinds[] = {
    FormControlType::Label,     FormControlType::Button,   FormControlType::TextField,
    FormControlType::TextArea,  FormControlType::CheckBox, FormControlType::RadioButton,
    FormControlType::ComboBox,  FormControlType::ListBox,  FormControlType::ProgressBar,
    FormControlType::Slider,    FormControlType::Canvas,   FormControlType::GroupBox,
    FormControlType::Separator, FormControlType::Table,    FormControlType::DatePicker,
    FormControlType::Rectangle, FormControlType::Circle,   FormControlType::Line,
};

} // namespace

// The list is created on first use. If "controls" holds something other than an array, the control
// is not added, yet the Add method still returns its record. Names are not compared, so equal ones
// can stand side by side.
void appendControlToWindow(const InstanceRef& control, TolvarineInstance& window) {
    TolvarineValue* controls = window.properties.find("controls");
    if (!controls) {
        window.properties.set("controls", TolvarineValue::makeArray({TolvarineValue::makeObject(control)}));
        return;
    }
    if (controls->isArray()) controls->mutableArrayItems().push_back(TolvarineValue::makeObject(control));
}

void addControlBuilders(TolvarineInstance& window, const std::shared_ptr<FormWindowLink>& link) {
    for (FormControlType kind : kWindowKinds) {
        std::string key = "Add" + std::string(rawValue(kind));
        CallableBody body = [kind, link](Arguments args, Interpreter&) -> TolvarineValue {
            // The window is reached through the link on every call rather than captured directly,
            // so a method kept by a script returns Nil once the link has been cleared.
            if (!link->window) return {};
            BuildRequest request;
            request.kind = kind;
            if (!readAddArguments(args, request)) return {};
            InstanceRef record = buildRecord(request);
            appendControlToWindow(record, *link->window);
            return TolvarineValue::makeObject(record);
        };
        window.addMethod(key, key, -1, body);
        if (kind == FormControlType::Canvas) window.addMethod("AddImageView", key, -1, body);
        // Added inside the loop to keep its place right after "AddGroupBox"; it needs a builder of
        // its own because a tab control also carries Add methods.
        if (kind == FormControlType::GroupBox)
            window.addMethod("AddTabControl", "AddTabControl", -1, [link](Arguments args, Interpreter&) {
                return link->window ? addTabControl(*link->window, link, args) : TolvarineValue();
            });
    }
    // Kept out of the table of kinds because a toolbar needs only a name and finds its options by
    // searching the arguments.
    window.addMethod("AddToolbar", "AddToolbar", -1, [link](Arguments args, Interpreter&) {
        return link->window ? addToolbar(*link->window, args) : TolvarineValue();
    });
}

} // namespace tolvarine
