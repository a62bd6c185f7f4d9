// Members, indexes and assignment into them; the storing back of changed containers is in WriteBack.cpp.
#include "language/syntax/EvaluationForms.h"
#include "language/tree/BuiltinMembers.h"
#include "language/tree/Interpreter.h"
#include "language/tree/InterpreterForms.h"
#include "language/tree/InterpreterMembers.h"
#include "language/tree/MemberSites.h"
#include "language/tree/WriteBack.h"

#include <algorithm>
#include <functional>

namespace tolvarine {

namespace {
// The last step of a member assignment whose object holds no object (the general store), from `place`
// as read before the value.
void storeMemberThrough(Interpreter& in, const MemberAssignmentExpr& e, Place& place, PlaceStep step,
                        const TolvarineValue& value) {
    // The caller has already put the container into the step. The pointers stored here borrow from
    // the syntax tree, which must outlive the store.
    step.isMember = true;
    step.member = &e.member;
    step.objectExpression = e.object.get();
    step.direct = true;
    place.steps.push_back(std::move(step));
    storeThrough(in, place, value, e.line);
}

// Names the object as the source writes it where its expression is known, and as plain
// "expression" otherwise.
[[noreturn]] void throwNilMember(const std::string& name, const Expression* objectExpression,
                                 std::int64_t line) {
    throw TolvarineError::typeError("Cannot access '" + name + "' \u2014 " +
                                        (objectExpression ? Interpreter::describeExpression(*objectExpression)
                                                          : std::string("expression")) +
                                        " is Nil",
                                    line);
}

// Gathers the names for the "member not found" message. A method hidden by a property of the same
// name is left out, since the property already stands for it. The stable sort keeps the gathering
// order among names that compare as equal.
std::vector<std::string> sortedMemberNames(const TolvarineInstance& instance) {
    std::vector<std::string> names;
    for (const auto& p : instance.properties)
        names.push_back(p.key);
    for (const auto& m : instance.methods)
        if (!instance.properties.contains(m.key)) names.push_back(m.key);
    if (instance.sharedMethods)
        for (const auto& m : *instance.sharedMethods)
            if (!instance.properties.contains(m.key)) names.push_back(m.key);
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return compareTextsCanonically(a, b) < 0;
    });
    return names;
}

} // namespace

// Dispatches on the value's type. An object looks the name up as written, while the built-in types
// get the form foldMemberName returns. The object expression is passed on for arrays and
// dictionaries, and otherwise serves only to word the Nil error.
TolvarineValue Interpreter::accessMember(const TolvarineValue& value, const std::string& name,
                                         std::int64_t line, const ExprPtr& objectExpression) {
    switch (value.type()) {
    case ValueType::Object: {
        TolvarineInstance& instance = value.instance();
        // The object's own members come first, so a ToString it defines itself wins over the
        // built-in one below, which answers to any letter case.
        if (std::optional<TolvarineValue> found = instance.member(name)) return std::move(*found);
        if (toLowerFull(name) == "tostring") {
            // The text is made now and captured by value: calling the result later gives the
            // description as it was at this access, whatever has changed in the object since.
            std::string text = instance.description();
            return TolvarineValue::makeCallable(
                "ToString", 0, [text](Arguments, Interpreter&) { return TolvarineValue::makeText(text); });
        }
        throw TolvarineError::propertyError(
            memberNotFoundMessage("'" + instance.className + "'", name, sortedMemberNames(instance)), line);
    }
    case ValueType::Text:
        return textMember(*this, value, foldMemberName(name), line);
    case ValueType::Integer:
        return integerMember(*this, value.integerValue(), foldMemberName(name), line);
    case ValueType::Double:
        return doubleMember(*this, value.doubleValue(), foldMemberName(name), line);
    case ValueType::Boolean:
        return booleanMember(*this, value.booleanValue(), foldMemberName(name), line);
    case ValueType::Array:
        return arrayMember(*this, value, foldMemberName(name), line, objectExpression);
    case ValueType::Dictionary:
        return dictionaryMember(*this, value, foldMemberName(name), line, objectExpression);
    case ValueType::Callable:
        if (foldMemberName(name) == "ToString") {
            std::string text = value.description();
            return TolvarineValue::makeCallable(
                "ToString", 0, [text](Arguments, Interpreter&) { return TolvarineValue::makeText(text); });
        }
        throw TolvarineError::typeError("Cannot access member '" + name + "' on Function", line);
    case ValueType::Null:
        throwNilMember(name, objectExpression.get(), line);
    }
    return {};
}

// Indexes count characters from 0, not bytes, and a negative index is out of bounds rather than
// counted from the end.
TolvarineValue detail::characterAtByRules(const TolvarineValue& text, std::int64_t i, std::int64_t line) {
    const std::int64_t count = text.textCharacterCount();
    if (i < 0 || i >= count) throw TolvarineError::indexOutOfBounds(i, count, line);
    // As many characters as bytes: character i is byte i.
    if (std::size_t(count) == text.textView().size())
        return TolvarineValue::makeText(text.textView().substr(std::size_t(i), 1));
    const std::size_t begin = text.textCharacterOffset(i);
    return TolvarineValue::makeText(text.textView().substr(begin, text.textCharacterOffset(i + 1) - begin));
}

TolvarineValue Interpreter::accessIndex(const TolvarineValue& value, const TolvarineValue& index,
                                        std::int64_t line) {
    switch (value.type()) {
    case ValueType::Text: {
        // An Integer is read directly and other values go through asInteger; one that yields no
        // integer is a type error, raised before any bounds check.
        std::optional<std::int64_t> i = index.isInteger() ? index.integerValue() : index.asInteger();
        if (!i) throw TolvarineError::typeError("String index must be an integer", line);
        return detail::characterAt(value, *i, line);
    }
    case ValueType::Array: {
        std::optional<std::int64_t> i = index.asInteger();
        if (!i) throw TolvarineError::typeError("Array index must be an integer", line);
        const std::int64_t count = std::int64_t(value.arrayCount());
        if (*i < 0 || *i >= count) throw TolvarineError::indexOutOfBounds(*i, count, line);
        return value.arrayElement(std::size_t(*i));
    }
    case ValueType::Dictionary: {
        // A missing key gives a default value instead of an error. The KeyText temporary lives to
        // the end of this full expression, so its view stays valid during the lookup.
        const TolvarineValue* entry = value.dictionaryEntries().find(KeyText(index).view());
        return entry ? *entry : TolvarineValue();
    }
    case ValueType::Object: {
        // Only properties are reached by index, not methods, and a missing one gives a default
        // value where accessMember would throw.
        const TolvarineValue* p = value.instance().properties.find(KeyText(index).view());
        return p ? *p : TolvarineValue();
    }
    case ValueType::Null:
        throw TolvarineError::typeError("Cannot index Nil \u2014 value is Nil", line);
    default:
        throw TolvarineError::typeError("Cannot index " + value.typeName(), line);
    }
}

TolvarineValue Interpreter::evaluateWriteBackCall(const MemberAccessExpr& m, Arguments args,
                                                  std::int64_t line) {
    // Where the object is not a plain read from its root, it is evaluated once as an ordinary
    // expression and the call gets no place to write back to.
    if (!rootIsPlainRead(*m.object)) {
        TolvarineValue receiver = evaluateExpression(*m.object);
        return callOnReceiver(m, receiver, args, line, nullptr);
    }
    Place place;
    // Reading the object also records the path to it in `place`, through which a changed array or
    // dictionary can be stored back.
    TolvarineValue receiver = readPlace(*this, *m.object, place);
    if (receiver.isArray() || receiver.isDictionary()) return callOnReceiver(m, receiver, args, line, &place);
    // Nothing else is written back; an object's own method must not run while the path's containers are
    // still held here (a change it makes to them would copy them).
    place.steps.clear();
    return callOnReceiver(m, receiver, args, line, nullptr);
}

// setProperty through the site's cache: the slot the site stored into on an object with the same keys.
void Interpreter::setPropertyAtSite(const MemberAssignmentExpr& e, TolvarineInstance& instance,
                                    const TolvarineValue& value) {
    MemberSiteCache& site = e.site;
    // The cached index means the same key only while the object has the layout it was found under,
    // so both the kind of site and the layout must match.
    if (site.where == detail::sitePropertySlot && site.properties == instance.properties.knownLayout())
        [[likely]] {
        instance.setPropertyAt(site.index, value);
        return;
    }
    std::int64_t index = instance.propertyIndex(e.member);
    if (index < 0) {
        instance.setProperty(e.member, value); // a new key
        return;
    }
    // Layout and index are recorded together, since neither is of use alone. The next store from
    // this site into an object with this layout skips the lookup by name. A new key returns above
    // without being cached.
    site.properties = instance.properties.layout();
    site.methods = detail::kNoReadAgreed;
    site.index = std::uint32_t(index);
    site.where = detail::sitePropertySlot;
    instance.setPropertyAt(std::size_t(index), value);
}

TolvarineValue Interpreter::evaluateMemberAssignment(const MemberAssignmentExpr& e) {
    // The common case, a property of an object held by a variable or by Me: nothing to write back.
    Expression::Kind objectKind = e.object->kind;
    if (objectKind == Expression::Kind::selfExpression) {
        // Nothing the value runs can rebind Me, which keeps the object alive meanwhile; the binding itself
        // may move (a method value called in the value binds in this scope), so it is read again after.
        if (selfValue(e.object->line).isObject()) {
            // nullptr tells extendMember to read Me again whenever it needs the object, instead of
            // keeping a reference across the sum's terms.
            if (const BinaryExpr* sum = form::extendsMemberOfMe(e)) return extendMember(e, *sum, nullptr);
            TolvarineValue value = evaluateExpression(*e.value);
            setPropertyAtSite(e, selfValue(e.object->line).instance(), value);
            return value;
        }
    } else if (objectKind == Expression::Kind::identifier) {
        // The store goes to the object held in this local, even if evaluating the value rebinds
        // the variable. It also outlives the extendMember call below, which receives a bare
        // pointer to the instance.
        TolvarineValue object = evaluateExpression(*e.object);
        if (object.isObject()) {
            if (const BinaryExpr* sum = form::extendsMember(e))
                return extendMember(e, *sum, &object.instance());
            TolvarineValue value = evaluateExpression(*e.value);
            setPropertyAtSite(e, object.instance(), value);
            return value;
        }
    }
    // Everything else comes here, including a variable that holds no object, which is read a
    // second time with its path recorded. The path is read before the value is evaluated.
    Place place;
    PlaceStep step;
    step.container = readPlace(*this, *e.object, place);
    TolvarineValue value = evaluateExpression(*e.value);
    storeMemberThrough(*this, e, place, std::move(step), value);
    return value;
}

// For a caller that already has the value: the path is read after it, unlike in
// evaluateMemberAssignment.
void detail::assignMemberOfNoObject(Interpreter& in, const MemberAssignmentExpr& e, const TolvarineValue& value) {
    Place place;
    PlaceStep step;
    step.container = readPlace(in, *e.object, place);
    storeMemberThrough(in, e, place, std::move(step), value);
}

// Reads the sum's leftmost operand, writes the other terms into one tail, then appends that tail
// to the property in place where possible. With "x" in the property, adding "a" and then 5 gives
// the tail "a5" and the result "xa5". `held` is the object, or nullptr for Me, and must stay alive
// throughout.
TolvarineValue Interpreter::extendMember(const MemberAssignmentExpr& e, const BinaryExpr& sum,
                                         TolvarineInstance* held) {
    const auto holder = [&]() -> TolvarineInstance& {
        return held ? *held : selfValue(e.object->line).instance();
    };
    TolvarineValue left = evaluateExpression(*form::innermostSum(sum).left);
    // The sum does not start from a text, so it may be plain arithmetic. The operand already read
    // is handed on, because evaluating it again could repeat its effects.
    if (!left.isText()) {
        TolvarineValue value = sumFrom(std::move(left), sum);
        setPropertyAtSite(e, holder(), value);
        return value;
    }
    // The length of the left text is passed along so that the length limit applies to the joined
    // text, not to the tail alone.
    const std::string tail = sumTail(sum, left.textView().size());
    // Looked up only after the terms have run, since they may move the binding of Me or change the
    // object's properties.
    TolvarineInstance& object = holder();
    TolvarineValue joined;
    // A non-null result is the property's own storage, already extended, so nothing is left to
    // store. Otherwise `joined` holds the whole text and goes through the usual property store.
    if (const TolvarineValue* extended =
            detail::extendText(detail::propertyInPlace(object, e.member), left, tail, joined))
        return *extended;
    setPropertyAtSite(e, object, joined);
    return joined;
}

// The counterpart of extendMember for `a[k] = a[k] + ...`. The object must be an identifier, as it
// is cast to one below.
TolvarineValue Interpreter::extendElement(const IndexAssignmentExpr& e, const BinaryExpr& sum) {
    TolvarineValue left = evaluateExpression(*form::innermostSum(sum).left);
    if (!left.isText()) {
        TolvarineValue value = sumFrom(std::move(left), sum);
        // The sum is computed before this index is evaluated, the order a plain index assignment
        // follows.
        assignIndex(e, value, evaluateExpression(*e.index));
        return value;
    }
    const std::string tail = sumTail(sum, left.textView().size());
    TolvarineValue key = evaluateExpression(*e.index);
    // The terms may have changed the variable or the key: the element is found again, as the store finds it.
    const auto& id = e.object->as<IdentifierExpr>();
    // nullptr when the name has no slot; the element then counts as not found and the joined text
    // is stored by assignIndex.
    TolvarineValue* container = variableSlot(id, id.symbol);
    TolvarineValue joined;
    if (const TolvarineValue* extended = detail::extendText(
            container ? detail::mutableElementAt(*container, key) : nullptr, left, tail, joined))
        return *extended;
    // Also the way out when the element has gone or the index no longer fits: assignIndex then
    // adds the entry or raises the error, as for any other store.
    assignIndex(e, joined, std::move(key));
    return joined;
}

TolvarineValue Interpreter::evaluateIndexAssignment(const IndexAssignmentExpr& e) {
    if (const BinaryExpr* sum = form::extendsElement(e)) return extendElement(e, *sum);
    // The value is evaluated before the key, so in `a[i()] = v()` the call v() runs first.
    // extendElement keeps the same order.
    TolvarineValue value = evaluateExpression(*e.value);
    TolvarineValue key = evaluateExpression(*e.index);
    assignIndex(e, value, std::move(key));
    return value;
}

namespace {
// The key an index store files a dictionary entry under.
std::string entryKey(const TolvarineValue& key) {
    // Keys are filed by their text form, so the Integer 1 and the text "1" name the same entry.
    return key.isText() ? key.textValue() : key.description();
}
} // namespace

// Points at the stored element, or gives nullptr for a packed array, a non-Integer array key, an
// index out of range, a missing entry or any other kind of container. The pointer is good only
// until the container changes.
const TolvarineValue* detail::elementAt(const TolvarineValue& container, const TolvarineValue& key) {
    if (container.isArray() && !container.arrayIsPacked() && key.isInteger()) {
        const std::int64_t k = key.integerValue();
        // The sign is tested before the cast, since a negative index would turn into a huge
        // unsigned one.
        return k >= 0 && std::uint64_t(k) < container.arrayCount() ? &container.arrayItems()[std::size_t(k)]
                                                                   : nullptr;
    }
    if (container.isDictionary()) return container.dictionaryEntries().find(entryKey(key));
    return nullptr;
}

TolvarineValue* detail::mutableElementAt(TolvarineValue& container, const TolvarineValue& key) {
    // Looked up read-only first: asking for mutable storage can copy a shared container, which
    // would be wasted where there is no element. Success also proves that the array is not packed
    // and the index is in range, so the access below needs no check of its own.
    if (!elementAt(container, key)) return nullptr;
    if (container.isArray())
        return &container.mutableArrayStorage().general()[std::size_t(key.integerValue())];
    return container.mutableDictionaryEntries().find(entryKey(key));
}

TolvarineValue* detail::propertyInPlace(TolvarineInstance& instance, std::string_view name) {
    // With a property setter, no pointer is given out, so the caller must store through the object
    // instead of writing past the setter.
    if (instance.propertySetter) return nullptr;
    const std::int64_t at = instance.propertyIndex(name);
    return at < 0 ? nullptr : &instance.properties.valueAt(std::size_t(at));
}

void Interpreter::assignIndex(const IndexAssignmentExpr& e, const TolvarineValue& value, TolvarineValue key) {
    if (e.object->kind == Expression::Kind::identifier) {
        // `a[i] = v` on a variable: an array element or dictionary entry is stored where the variable
        // keeps its container (copied first only when another value shares it).
        const auto& id = e.object->as<IdentifierExpr>();
        if (TolvarineValue* slot = variableSlot(id, id.symbol)) {
            if (slot->isArray() && key.isInteger()) {
                const std::int64_t k = key.integerValue();
                const std::int64_t count = std::int64_t(slot->arrayCount());
                // An index store replaces an element and does not append: with 3 elements, 0 to 2
                // are valid and 3 throws.
                if (k < 0 || k >= count) throw TolvarineError::indexOutOfBounds(k, count, e.line);
                slot->mutableArrayStorage().set(std::size_t(k), value);
                return;
            }
            if (slot->isDictionary()) {
                // Unlike an array index, a key not yet present is no error here: the entry is
                // added.
                slot->mutableDictionaryEntries().set(KeyText(key).view(), value);
                return;
            }
        }
    }
    // The general route, for objects that are not plain variables, names without a slot, and
    // containers or keys not handled above. The key is moved into the step, so it must not be used
    // after this.
    PlaceStep step;
    step.key = std::move(key);
    Place place;
    // The container is read only now, after the value and the key, so changes made while
    // evaluating them are seen.
    step.container = readPlace(*this, *e.object, place);
    step.objectExpression = e.object.get();
    step.direct = true;
    place.steps.push_back(std::move(step));
    storeThrough(*this, place, value, e.line);
}

} // namespace tolvarine
