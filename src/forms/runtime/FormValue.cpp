/*
 * Copies script values into self-contained trees and turns such trees back into script values.
 * fromScript handles scalars through the factory functions and recurses through arrays,
 * dictionaries and object properties with one shared depth counter, which also ends cycles. Text,
 * number, whole number and truth are worked out while a node is built, so later reads need no
 * script value. toScript rebuilds from the field that matches the kind, and colorFromColorObject
 * works on the copied properties alone.
 */
#include "forms/runtime/FormValue.h"

#include "stdlib/core/DateAndTimeModule.h"

#include <algorithm>
#include <cmath>

namespace tolvarine {

namespace {

// Objects nest a few levels: a window's records, a tab control's children, their colours and dates.
// Deeper objects (and cycles) keep their text form.
constexpr int kObjectDepth = 4;
// Arrays and dictionaries nest as deep as tables of rows need and then some; deeper ones keep their text.
constexpr int kContainerDepth = 16;

} // namespace

// Truth depends on emptiness alone, so the text "False" is truthy. The number readings come from a
// temporary script value, which has to be made before the text is moved away.
FormValue FormValue::text(std::string text) {
    FormValue v;
    v.kind_ = Kind::text;
    v.truthy_ = !text.empty();
    TolvarineValue script = TolvarineValue::makeText(text);
    v.number_ = script.asDouble();
    v.whole_ = script.asInteger();
    v.text_ = std::move(text);
    return v;
}

// Above 2^53 the double reading may round: 9007199254740993 reads as 9007199254740992.0. The whole
// number stays exact, and toScript uses that one.
FormValue FormValue::integer(std::int64_t value) {
    FormValue v;
    v.kind_ = Kind::integer;
    v.text_ = std::to_string(value);
    v.number_ = double(value);
    v.whole_ = value;
    v.truthy_ = value != 0;
    return v;
}

FormValue FormValue::real(double value) {
    TolvarineValue script = TolvarineValue::makeDouble(value);
    FormValue v;
    v.kind_ = Kind::real;
    v.text_ = script.description();
    v.number_ = value;
    v.whole_ = script.asInteger();
    v.truthy_ = script.isTruthy();
    return v;
}

FormValue FormValue::boolean(bool value) {
    FormValue v;
    v.kind_ = Kind::boolean;
    v.text_ = value ? "True" : "False";
    v.number_ = value ? 1.0 : 0.0;
    v.whole_ = value ? 1 : 0;
    v.truthy_ = value;
    return v;
}

// The number and whole-number readings stay empty, and there are no entries, unlike a date copied
// from a script object, which can carry its properties too.
FormValue FormValue::date(double secondsSinceReference) {
    FormValue v;
    v.kind_ = Kind::date;
    v.text_ = "<Date instance>";
    v.truthy_ = true;
    v.className_ = "Date";
    v.date_ = secondsSinceReference;
    return v;
}

// The text form joins the items' own text forms without quotes: the text "a" and the integer 1
// give "[a, 1]". An empty array gives "[]" and is not truthy.
FormValue FormValue::array(std::vector<FormValue> items) {
    FormValue v;
    v.kind_ = Kind::array;
    v.truthy_ = !items.empty();
    v.text_ = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) v.text_ += ", ";
        v.text_ += items[i].text_;
    }
    v.text_ += "]";
    v.items_ = std::move(items);
    return v;
}

FormValue FormValue::fromScript(const TolvarineValue& value, int depth) {
    switch (value.type()) {
    case ValueType::Text: {
        FormValue v = text(value.textValue());
        // Date texts ("2024-05-01" or with a time) also read as dates, for date pickers.
        const std::string& t = value.textValue();
        // "2024-05-01" has 10 characters and "2024-05-01 12:30:00" has 19. This only filters out
        // texts not worth parsing; dateFromValue decides. The kind stays text, so toScript still
        // returns the original text.
        if (t.size() >= 10 && t.size() <= 19 && t[0] >= '0' && t[0] <= '9') v.date_ = dateFromValue(value);
        return v;
    }
    case ValueType::Integer:
        return integer(value.integerValue());
    case ValueType::Double:
        return real(value.doubleValue());
    case ValueType::Boolean:
        return boolean(value.booleanValue());
    // A callable inside an array or dictionary becomes a Nil item, so the positions and keys
    // around it are kept.
    case ValueType::Null:
    case ValueType::Callable:
        return {};
    default:
        break;
    }
    FormValue v;
    v.text_ = value.description();
    v.truthy_ = value.isTruthy();
    v.number_ = value.asDouble();
    v.whole_ = value.asInteger();
    if (value.isArray()) {
        v.kind_ = Kind::array;
        // The outermost value has depth 0, so containers at depths 0 to 15 copy their items.
        if (depth < kContainerDepth) {
            v.items_.reserve(value.arrayItems().size());
            for (const TolvarineValue& item : value.arrayItems())
                v.items_.push_back(fromScript(item, depth + 1));
        }
    } else if (value.isDictionary()) {
        v.kind_ = Kind::dictionary;
        if (depth < kContainerDepth)
            for (const auto& [key, item] : value.dictionaryEntries())
                v.entries_.emplace_back(key, fromScript(item, depth + 1));
    } else {
        v.kind_ = Kind::object;
        v.className_ = value.instance().className;
        v.date_ = dateFromValue(value);
        // A date no longer counts as an object for isObject, and toScript rebuilds it from the
        // seconds, not from its text.
        if (v.date_) v.kind_ = Kind::date;
        // Enclosing containers count towards this depth too: an object inside four nested arrays
        // is at depth 4 and gets no properties. Callable properties are left out entirely, not
        // stored as Nil.
        if (depth < kObjectDepth)
            for (const auto& [key, item] : value.instance().properties)
                if (!item.isCallable()) v.entries_.emplace_back(key, fromScript(item, depth + 1));
    }
    return v;
}

// The dereferences rely on the kind being set only together with its field: integer fills whole_,
// real fills number_, and a date kind implies date_.
TolvarineValue FormValue::toScript() const {
    switch (kind_) {
    case Kind::nil:
        return {};
    case Kind::text:
        return TolvarineValue::makeText(text_);
    case Kind::integer:
        return TolvarineValue::makeInteger(*whole_);
    case Kind::real:
        return TolvarineValue::makeDouble(*number_);
    case Kind::boolean:
        return TolvarineValue::makeBoolean(truthy_);
    case Kind::date:
        return makeDateObject(*date_);
    case Kind::array: {
        std::vector<TolvarineValue> items;
        items.reserve(items_.size());
        for (const FormValue& item : items_)
            items.push_back(item.toScript());
        return TolvarineValue::makeArray(std::move(items));
    }
    case Kind::dictionary: {
        Dictionary entries;
        for (const auto& [key, item] : entries_)
            entries.set(key, item.toScript());
        return TolvarineValue::makeDictionary(std::move(entries));
    }
    case Kind::object:
        return TolvarineValue::makeText(text_);
    }
    return {};
}

const FormValue* FormValue::find(const std::string& key) const {
    for (const auto& [name, value] : entries_)
        if (name == key) return &value;
    return nullptr;
}

// The pointer leads into the entry vector, so a later set that appends may invalidate it. Changes
// made through it do not refresh this value's text or truth.
FormValue* FormValue::findMutable(const std::string& key) {
    for (auto& [name, value] : entries_)
        if (name == key) return &value;
    return nullptr;
}

// An existing key keeps its position; a new one goes to the end.
void FormValue::set(const std::string& key, FormValue value) {
    if (FormValue* existing = findMutable(key))
        *existing = std::move(value);
    else
        entries_.emplace_back(key, std::move(value));
}

std::optional<QColor> colorFromColorObject(const FormValue& value) {
    if (!value.isObject()) return std::nullopt;
    std::int64_t components[3];
    const char* names[3] = {"Red", "Green", "Blue"};
    for (int i = 0; i < 3; ++i) {
        const FormValue* member = value.find(names[i]);
        if (!member || !member->asInteger()) return std::nullopt;
        // Clamping happens in 64 bits, before the narrowing to int, so huge values cannot wrap:
        // 300 becomes 255 and -5 becomes 0.
        components[i] = std::clamp<std::int64_t>(*member->asInteger(), 0, 255);
    }
    double alpha = 1.0;
    // NaN is ruled out first because clamp would let it through; the colour then stays opaque.
    if (const FormValue* member = value.find("Alpha"))
        if (member->asDouble() && !std::isnan(*member->asDouble()))
            alpha = std::clamp(*member->asDouble(), 0.0, 1.0);
    QColor color{int(components[0]), int(components[1]), int(components[2])};
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace tolvarine
