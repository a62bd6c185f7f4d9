// Members, indexes and assignment into them. Arrays and dictionaries are values: a change to an element
// is stored back into the place the container came from, level by level, up to a variable or an object.
// Every expression on the path is evaluated once; when each level is held by nothing else the change is
// made in place instead of on copies.
#include "language/BuiltinMembers.h"
#include "language/Interpreter.h"
#include "language/InterpreterSupport.h"

#include <algorithm>
#include <functional>

namespace tolvarine {

namespace {

[[noreturn]] void throwNilMember(const std::string& name, const Expression* objectExpression,
                                 std::int64_t line) {
    throw TolvarineError::typeError("Cannot access '" + name + "' \u2014 " +
                                        (objectExpression ? Interpreter::describeExpression(*objectExpression)
                                                          : std::string("expression")) +
                                        " is Nil",
                                    line);
}

std::vector<std::string> sortedMemberNames(const TolvarineInstance& instance) {
    std::vector<std::string> names;
    for (const auto& p : instance.properties)
        names.push_back(p.key);
    for (const auto& m : instance.methods)
        if (!instance.properties.contains(m.key)) names.push_back(m.key);
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return compareTextsCanonically(a, b) < 0;
    });
    return names;
}

} // namespace

TolvarineValue Interpreter::accessMember(const TolvarineValue& value, const std::string& name,
                                         std::int64_t line, const ExprPtr& objectExpression) {
    switch (value.type()) {
    case ValueType::Object: {
        TolvarineInstance& instance = value.instance();
        if (std::optional<TolvarineValue> found = instance.member(name)) return std::move(*found);
        if (toLowerFull(name) == "tostring") {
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

TolvarineValue Interpreter::accessIndex(const TolvarineValue& value, const TolvarineValue& index,
                                        std::int64_t line) {
    switch (value.type()) {
    case ValueType::Text: {
        std::optional<std::int64_t> i = index.asInteger();
        if (!i) throw TolvarineError::typeError("String index must be an integer", line);
        const std::string& s = value.textValue();
        if (value.textIsAscii() && s.find('\r') == std::string::npos) {
            if (*i < 0 || *i >= std::int64_t(s.size()))
                throw TolvarineError::indexOutOfBounds(*i, std::int64_t(s.size()), line);
            return TolvarineValue::makeText(s.substr(std::size_t(*i), 1));
        }
        std::vector<std::string_view> characters = characterViews(s);
        if (*i < 0 || *i >= std::int64_t(characters.size()))
            throw TolvarineError::indexOutOfBounds(*i, std::int64_t(characters.size()), line);
        return TolvarineValue::makeText(characters[std::size_t(*i)]);
    }
    case ValueType::Array: {
        std::optional<std::int64_t> i = index.asInteger();
        if (!i) throw TolvarineError::typeError("Array index must be an integer", line);
        const auto& items = value.arrayItems();
        if (*i < 0 || *i >= std::int64_t(items.size()))
            throw TolvarineError::indexOutOfBounds(*i, std::int64_t(items.size()), line);
        return items[std::size_t(*i)];
    }
    case ValueType::Dictionary: {
        const TolvarineValue* entry = index.isText() ? value.dictionaryEntries().find(index.textValue())
                                                     : value.dictionaryEntries().find(index.description());
        return entry ? *entry : TolvarineValue();
    }
    case ValueType::Object: {
        const TolvarineValue* p = value.instance().properties.find(index.description());
        return p ? *p : TolvarineValue();
    }
    case ValueType::Null:
        throw TolvarineError::typeError("Cannot index Nil \u2014 value is Nil", line);
    default:
        throw TolvarineError::typeError("Cannot index " + value.typeName(), line);
    }
}

// ---------------------------------------------------------------------------------------------------
// Places: where an assignment target's container came from

struct PlaceStep {
    bool isMember = false;
    const std::string* member = nullptr;          // member steps: the name as written
    TolvarineValue key;                           // index steps: the index value
    TolvarineValue container;                     // the value this step reads from, as read
    const Expression* objectExpression = nullptr; // for the Nil message of a direct member assignment
    bool direct = false;                          // the assignment's own target (its messages differ)
};

namespace {

// A blank name without the interning that Symbol's default constructor does.
Symbol noName() {
    static const Symbol blank;
    return blank;
}

} // namespace

struct Place {
    bool rootIsVariable = false;
    Symbol variable = noName();
    std::vector<PlaceStep> steps; // from the root outward to the target
};

namespace {

// Evaluates an expression for reading and records how to store a changed value back into it.
TolvarineValue readPlace(Interpreter& in, const Expression& expression, Place& place) {
    switch (expression.kind) {
    case Expression::Kind::identifier: {
        const auto& id = expression.as<IdentifierExpr>();
        place.rootIsVariable = true;
        place.variable = id.symbol;
        return in.environment->get(id.symbol, id.line);
    }
    case Expression::Kind::memberAccess: {
        const auto& m = expression.as<MemberAccessExpr>();
        TolvarineValue container = readPlace(in, *m.object, place);
        TolvarineValue result = Internals::accessMember(in, container, m.member, m.line, m.object);
        PlaceStep step;
        step.isMember = true;
        step.member = &m.member;
        step.container = std::move(container);
        step.objectExpression = m.object.get();
        place.steps.push_back(std::move(step));
        return result;
    }
    case Expression::Kind::indexAccess: {
        const auto& i = expression.as<IndexAccessExpr>();
        TolvarineValue container = readPlace(in, *i.object, place);
        TolvarineValue key = Internals::evaluateExpression(in, *i.index);
        TolvarineValue result = Internals::accessIndex(in, container, key, i.line);
        PlaceStep step;
        step.key = std::move(key);
        step.container = std::move(container);
        step.objectExpression = i.object.get();
        place.steps.push_back(std::move(step));
        return result;
    }
    default:
        // A call result, a literal, Me, a grouping: nothing to store back into.
        place.rootIsVariable = false;
        place.steps.clear();
        return Internals::evaluateExpression(in, expression);
    }
}

std::string keyText(const TolvarineValue& key) {
    return key.isText() ? key.textValue() : key.description();
}

// The element position of an array index step, or the error that storing there raises.
std::size_t arrayPosition(const TolvarineValue& array, const PlaceStep& step, std::int64_t line) {
    std::int64_t count = std::int64_t(array.arrayItems().size());
    std::optional<std::int64_t> i = step.key.asInteger();
    if (!i || *i < 0 || *i >= count) throw TolvarineError::indexOutOfBounds(i ? *i : -1, count, line);
    return std::size_t(*i);
}

// Raises the error that storing through this step would raise; objects end the check (they are shared).
void validateStep(const PlaceStep& step, std::int64_t line) {
    const TolvarineValue& c = step.container;
    if (step.isMember) {
        if (c.isDictionary()) return;
        if (step.direct) {
            std::string suffix;
            if (c.isNil())
                suffix = " (" +
                         (step.objectExpression ? Interpreter::describeExpression(*step.objectExpression)
                                                : std::string("expression")) +
                         " is Nil)";
            throw TolvarineError::typeError(
                "Cannot set property '" + *step.member + "' on " + c.typeName() + suffix, line);
        }
        throw TolvarineError::typeError("Cannot set property on " + c.typeName(), line);
    }
    if (c.isDictionary()) return;
    if (c.isArray()) {
        arrayPosition(c, step, line);
        return;
    }
    throw TolvarineError::typeError("Cannot index " + c.typeName(), line);
}

// The key under which setProperty stores a name: exact, else the first equal ignoring case, else new.
std::string propertyKey(const TolvarineInstance& instance, const std::string& name) {
    if (instance.properties.contains(name)) return name;
    std::string lowered = toLowerFull(name);
    for (const auto& entry : instance.properties)
        if (toLowerFull(entry.key) == lowered) return entry.key;
    return name;
}

// The element of a container that a (non-final) step leads to, or nullptr.
const TolvarineValue* elementOf(const TolvarineValue& container, const PlaceStep& step, std::int64_t line) {
    if (step.isMember) return container.dictionaryEntries().find(*step.member);
    if (container.isDictionary()) return container.dictionaryEntries().find(keyText(step.key));
    return &container.arrayItems()[arrayPosition(container, step, line)];
}

TolvarineValue* mutableElementOf(TolvarineValue& container, const PlaceStep& step, std::int64_t line) {
    if (step.isMember) return container.mutableDictionaryEntries().find(*step.member);
    if (container.isDictionary()) return container.mutableDictionaryEntries().find(keyText(step.key));
    std::size_t position = arrayPosition(container, step, line);
    return &container.mutableArrayItems()[position];
}

void setElement(TolvarineValue& container, const PlaceStep& step, TolvarineValue value, std::int64_t line) {
    if (step.isMember)
        container.mutableDictionaryEntries().set(*step.member, std::move(value));
    else if (container.isDictionary())
        container.mutableDictionaryEntries().set(keyText(step.key), std::move(value));
    else {
        std::size_t position = arrayPosition(container, step, line);
        container.mutableArrayItems()[position] = std::move(value);
    }
}

// Stores into an object at one step (the end of every write-back: objects are shared).
void storeIntoObject(const PlaceStep& step, TolvarineValue value) {
    TolvarineInstance& instance = step.container.instance();
    if (step.isMember)
        instance.setProperty(*step.member, std::move(value));
    else
        instance.properties.set(keyText(step.key), std::move(value));
}

// The innermost step whose container is an object, where every write-back stops; none when no object is
// on the path.
std::optional<std::size_t> innermostObjectStep(const Place& place) {
    for (std::size_t k = place.steps.size(); k-- > 0;)
        if (place.steps[k].container.isObject()) return k;
    return std::nullopt;
}

// Stores `value` at the end of the place's path.
void storeThrough(Interpreter& in, Place& place, TolvarineValue value, std::int64_t line) {
    auto& steps = place.steps;
    if (steps.empty()) {
        if (place.rootIsVariable) in.environment->assign(place.variable, std::move(value), line);
        return;
    }
    // The write-back stops at the innermost object on the path.
    std::optional<std::size_t> objectStep = innermostObjectStep(place);
    bool atObject = objectStep.has_value();
    std::size_t start = objectStep.value_or(0);
    for (std::size_t k = steps.size(); k-- > (atObject ? start + 1 : 0);)
        validateStep(steps[k], line);
    if (atObject && start == steps.size() - 1) {
        storeIntoObject(steps[start], std::move(value));
        return;
    }
    if (!atObject && !place.rootIsVariable) return; // the container came from a call or literal

    // Where the outermost container changed here is stored.
    TolvarineValue* base = nullptr;
    std::string objectKey;
    TolvarineInstance* object = nullptr;
    std::size_t first = start;
    if (atObject) {
        object = &steps[start].container.instance();
        objectKey =
            steps[start].isMember ? propertyKey(*object, *steps[start].member) : keyText(steps[start].key);
        base = object->properties.find(objectKey);
        first = start + 1;
    } else {
        base = in.environment->lookup(place.variable);
        if (!base) throw TolvarineError::undefinedVariable(place.variable.str(), line);
    }

    // In place when every level still is what was read.
    bool consistent = base != nullptr;
    const TolvarineValue* p = base;
    for (std::size_t k = first; consistent && k < steps.size(); ++k) {
        if (!p || !p->sharesStorageWith(steps[k].container)) {
            consistent = false;
            break;
        }
        if (k + 1 < steps.size()) p = elementOf(*p, steps[k], line);
    }
    if (consistent) {
        TolvarineValue* q = base;
        for (std::size_t k = first; k < steps.size(); ++k) {
            steps[k].container = TolvarineValue(); // let go, so the level may be changed in place
            if (k + 1 == steps.size())
                setElement(*q, steps[k], std::move(value), line);
            else
                q = mutableElementOf(*q, steps[k], line);
        }
        if (object && steps[start].isMember && object->propertySetter) {
            TolvarineValue stored = *base;
            object->propertySetter(objectKey, stored);
        }
        return;
    }

    // Otherwise on copies, innermost level first.
    TolvarineValue current = std::move(value);
    for (std::size_t k = steps.size(); k-- > first;) {
        TolvarineValue container = std::move(steps[k].container);
        setElement(container, steps[k], std::move(current), line);
        current = std::move(container);
    }
    if (atObject)
        storeIntoObject(steps[start], std::move(current));
    else
        in.environment->assign(place.variable, std::move(current), line);
}

} // namespace

namespace {

// Whether a mutating member's object expression is a path that can be read again without running
// anything twice but its index expressions: it must start at a variable or at Me.
bool rootIsPlainRead(const Expression& expression) {
    const Expression* root = &expression;
    while (root->kind == Expression::Kind::memberAccess || root->kind == Expression::Kind::indexAccess)
        root = root->kind == Expression::Kind::memberAccess ? root->as<MemberAccessExpr>().object.get()
                                                            : root->as<IndexAccessExpr>().object.get();
    return root->kind == Expression::Kind::identifier || root->kind == Expression::Kind::selfExpression;
}

// Whether every step from the target back to the nearest object is storage: an element, or a dictionary
// entry read as a member by the key as written (not one of the dictionary's own members, d.Keys). Computed
// members (a.First, s.Chars) are not.
bool stepsAreStorage(const Place& place) {
    const auto& dictionaryNames = builtinMemberNames(MemberListKind::dictionary);
    for (std::size_t k = place.steps.size(); k-- > 0;) {
        const PlaceStep& step = place.steps[k];
        const TolvarineValue& c = step.container;
        if (c.isObject()) return true;
        bool storage = step.isMember ? c.isDictionary() && foldMemberName(*step.member) == *step.member &&
                                           std::find(dictionaryNames.begin(), dictionaryNames.end(),
                                                     *step.member) == dictionaryNames.end()
                                     : c.isArray() || c.isDictionary();
        if (!storage) return false;
    }
    return true;
}

// The stored value at the end of a place's path, with every container on the way made this path's own
// (copied when shared), so that it can be changed in place; or nullptr when the path no longer holds what
// was read. Lets go of the containers the steps hold. `setter` is called after the change when the path
// ends in a property of an object with a property setter.
struct ChangeablePlace {
    TolvarineValue* slot = nullptr;
    TolvarineInstance* object = nullptr;
    std::string objectKey;
    TolvarineValue* objectSlot = nullptr;

    void notify() const {
        if (object && object->propertySetter && objectSlot) {
            TolvarineValue stored = *objectSlot;
            object->propertySetter(objectKey, stored);
        }
    }
};

ChangeablePlace changeablePlace(Interpreter& in, Place& place, std::int64_t line) {
    ChangeablePlace result;
    auto& steps = place.steps;
    std::optional<std::size_t> objectStep = innermostObjectStep(place);
    bool atObject = objectStep.has_value();
    std::size_t start = objectStep.value_or(0);
    TolvarineValue* base = nullptr;
    std::size_t first = start;
    if (atObject) {
        PlaceStep& step = steps[start];
        TolvarineInstance* object = &step.container.instance();
        std::string key = step.isMember ? propertyKey(*object, *step.member) : keyText(step.key);
        base = object->properties.find(key);
        if (step.isMember) {
            result.object = object;
            result.objectKey = std::move(key);
            result.objectSlot = base;
        }
        first = start + 1;
    } else {
        if (!place.rootIsVariable) return {};
        base = in.environment->lookup(place.variable);
    }
    const TolvarineValue* p = base;
    for (std::size_t k = first; k < steps.size(); ++k) {
        if (!p || !p->sharesStorageWith(steps[k].container)) return {};
        p = elementOf(*p, steps[k], line);
    }
    if (!p) return {};
    TolvarineValue* q = base;
    for (std::size_t k = first; k < steps.size(); ++k) {
        steps[k].container = TolvarineValue(); // let go, so the level may be changed in place
        q = mutableElementOf(*q, steps[k], line);
    }
    if (first > start) steps[start].container = TolvarineValue();
    result.slot = q;
    return result;
}

} // namespace

TolvarineValue Interpreter::evaluateWriteBackCall(const MemberAccessExpr& m, Arguments args,
                                                  std::int64_t line) {
    if (!rootIsPlainRead(*m.object)) {
        TolvarineValue receiver = evaluateExpression(*m.object);
        return callOnReceiver(m, receiver, args, line, nullptr);
    }
    Place place;
    TolvarineValue receiver = readPlace(*this, *m.object, place);
    if (receiver.isArray() || receiver.isDictionary()) return callOnReceiver(m, receiver, args, line, &place);
    // Nothing else is written back; an object's own method must not run while the path's containers are
    // still held here (a change it makes to them would copy them).
    place.steps.clear();
    return callOnReceiver(m, receiver, args, line, nullptr);
}

TolvarineValue changeAndWriteBack(Interpreter& interpreter, const ExprPtr& objectExpression, Place* place,
                                  TolvarineValue& receiver, std::int64_t line,
                                  const std::function<TolvarineValue(TolvarineValue&)>& change) {
    if (!objectExpression) return change(receiver);
    if (objectExpression->kind == Expression::Kind::identifier) {
        Symbol name = objectExpression->as<IdentifierExpr>().symbol;
        TolvarineValue* slot = interpreter.environment->lookup(name);
        if (slot && slot->sharesStorageWith(receiver)) {
            receiver = TolvarineValue(); // now the variable may be the only holder
            return change(*slot);
        }
        TolvarineValue result = change(receiver);
        interpreter.environment->assign(name, receiver, line);
        return result;
    }
    // The recorded place was read as the receiver itself; a path read again must still hold it.
    Place reread;
    bool holdsReceiver = true;
    if (!place) {
        if (!rootIsPlainRead(*objectExpression)) return change(receiver);
        holdsReceiver = readPlace(interpreter, *objectExpression, reread).sharesStorageWith(receiver);
        place = &reread;
    }
    if (!stepsAreStorage(*place)) return change(receiver);
    // Nothing is let go of unless the place can be changed in place; else storeThrough still has it.
    if (holdsReceiver) {
        if (ChangeablePlace target = changeablePlace(interpreter, *place, line); target.slot) {
            receiver = TolvarineValue();
            TolvarineValue result = change(*target.slot);
            target.notify();
            return result;
        }
    }
    TolvarineValue result = change(receiver);
    storeThrough(interpreter, *place, receiver, line);
    return result;
}

TolvarineValue Interpreter::evaluateMemberAssignment(const MemberAssignmentExpr& e) {
    // The common case, a property of an object held by a variable or by Me: nothing to write back.
    Expression::Kind objectKind = e.object->kind;
    if (objectKind == Expression::Kind::identifier || objectKind == Expression::Kind::selfExpression) {
        TolvarineValue object = evaluateExpression(*e.object);
        if (object.isObject()) {
            TolvarineValue value = evaluateExpression(*e.value);
            object.instance().setProperty(e.member, value);
            return value;
        }
    }
    Place place;
    PlaceStep step;
    step.container = readPlace(*this, *e.object, place);
    TolvarineValue value = evaluateExpression(*e.value);
    step.isMember = true;
    step.member = &e.member;
    step.objectExpression = e.object.get();
    step.direct = true;
    place.steps.push_back(std::move(step));
    storeThrough(*this, place, value, e.line);
    return value;
}

TolvarineValue Interpreter::evaluateIndexAssignment(const IndexAssignmentExpr& e) {
    TolvarineValue value = evaluateExpression(*e.value);
    PlaceStep step;
    step.key = evaluateExpression(*e.index);
    Place place;
    step.container = readPlace(*this, *e.object, place);
    step.objectExpression = e.object.get();
    step.direct = true;
    place.steps.push_back(std::move(step));
    storeThrough(*this, place, value, e.line);
    return value;
}

} // namespace tolvarine
