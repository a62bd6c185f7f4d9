// The write-back of values: storing a changed element, entry or property back into the place its container
// was read from, level by level, for assignments into members and indexes and for the mutating built-in
// members. Every expression on the path is evaluated once; when each level is held by nothing else the
// change is made in place instead of on copies.
#include "language/tree/WriteBack.h"

#include "language/tree/BuiltinMembers.h"
#include "language/tree/Interpreter.h"

#include <algorithm>

namespace tolvarine {

using detail::Internals;

Symbol Place::blankName() {
    static const Symbol blank;
    return blank;
}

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
        TolvarineValue result = Internals::accessMember(in, container, m.member(), m.line, m.object);
        PlaceStep step;
        step.isMember = true;
        step.member = &m.member();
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

namespace {

std::string keyText(const TolvarineValue& key) {
    return key.isText() ? key.textValue() : key.description();
}

// The element position of an array index step, or the error that storing there raises.
std::size_t arrayPosition(const TolvarineValue& array, const PlaceStep& step, std::int64_t line) {
    std::int64_t count = std::int64_t(array.arrayCount());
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
        container.mutableArrayStorage().set(position, std::move(value));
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

} // namespace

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

void storeElementOfVariable(TolvarineValue& variable, TolvarineValue key, TolvarineValue value,
                            std::int64_t line) {
    PlaceStep step;
    step.key = std::move(key);
    step.container = variable;
    step.direct = true;
    if (variable.isObject()) {
        storeIntoObject(step, std::move(value));
        return;
    }
    validateStep(step, line);
    step.container = TolvarineValue(); // let go, so the variable's container is changed in place
    setElement(variable, step, std::move(value), line);
}

bool rootIsPlainRead(const Expression& expression) {
    const Expression* root = &expression;
    while (root->kind == Expression::Kind::memberAccess || root->kind == Expression::Kind::indexAccess)
        root = root->kind == Expression::Kind::memberAccess ? root->as<MemberAccessExpr>().object.get()
                                                            : root->as<IndexAccessExpr>().object.get();
    return root->kind == Expression::Kind::identifier || root->kind == Expression::Kind::selfExpression;
}

namespace {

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

} // namespace tolvarine
