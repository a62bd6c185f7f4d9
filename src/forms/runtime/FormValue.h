#pragma once
// The plain data that crosses between a form's run thread and its GUI thread. Script values hold counts
// that are not atomic, so no script value ever leaves the run thread: control records become FormValues
// before a window is built, and events, control values and property writes come back as FormValues that
// the run thread turns into script values again.

#include "language/values/Value.h"

#include <QColor>
#include <QImage>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tolvarine {

class FormValue {
public:
    enum class Kind : std::uint8_t { nil, text, integer, real, boolean, array, dictionary, object, date };

    FormValue() = default;
    static FormValue text(std::string text);
    static FormValue integer(std::int64_t value);
    static FormValue real(double value);
    static FormValue boolean(bool value);
    // Seconds since 2001-01-01 UTC; becomes a script "Date" object.
    static FormValue date(double secondsSinceReference);
    static FormValue array(std::vector<FormValue> items);

    // The plain copy of a script value, made on the run thread: texts, numbers, booleans, arrays and
    // dictionaries as they are; objects keep their class name and their properties (one level deep, which
    // is what colours and dates need); callables count as Nil. The readings below (text form, number,
    // whole number, truth) are taken here, so that GUI code reads a value exactly as the language would.
    static FormValue fromScript(const TolvarineValue& value, int depth = 0);
    // The script value, made on the run thread: objects other than dates come back as their text form.
    TolvarineValue toScript() const;

    Kind kind() const { return kind_; }
    bool isNil() const { return kind_ == Kind::nil; }
    bool isText() const { return kind_ == Kind::text; }
    bool isArray() const { return kind_ == Kind::array; }
    bool isDictionary() const { return kind_ == Kind::dictionary; }
    bool isObject() const { return kind_ == Kind::object; }

    // The readings of the language (TolvarineValue::description, asDouble, asInteger, isTruthy).
    const std::string& description() const { return text_; }
    std::optional<double> asDouble() const { return number_; }
    std::optional<std::int64_t> asInteger() const { return whole_; }
    bool isTruthy() const { return truthy_; }

    // Elements of an array.
    const std::vector<FormValue>& items() const { return items_; }
    // Entries of a dictionary, or the properties of an object.
    const std::vector<std::pair<std::string, FormValue>>& entries() const { return entries_; }
    const std::string& className() const { return className_; }
    // The entry under `key` (exact), or nullptr.
    const FormValue* find(const std::string& key) const;
    // Changes an entry (records only: the run thread adjusts a record before it is built).
    void set(const std::string& key, FormValue value);
    std::vector<FormValue>& mutableItems() { return items_; }
    FormValue* findMutable(const std::string& key);
    // Whole seconds of a date object or a date text read in the local time zone; nothing else.
    std::optional<double> dateSeconds() const { return date_; }

private:
    Kind kind_ = Kind::nil;
    std::string text_ = "Nil";
    std::optional<double> number_;
    std::optional<std::int64_t> whole_;
    bool truthy_ = false;
    std::optional<double> date_;
    std::string className_;
    std::vector<FormValue> items_;
    std::vector<std::pair<std::string, FormValue>> entries_;
};

// A colour from a script "Color" object: "Red", "Green" and "Blue" as whole numbers, "Alpha" as a number
// (1.0 when missing); components clamped to their ranges. Nothing for any other value, or when a
// component is missing or does not read.
std::optional<QColor> colorFromColorObject(const FormValue& value);

} // namespace tolvarine
