#pragma once
// Member sites: what a member read, call or store found last time at one syntax node (MemberSiteCache),
// so that the next run of the node on an object of the same shape goes straight to the member.

#include "language/syntax/SyntaxTree.h"
#include "language/tree/BuiltinMembers.h"
#include "language/tree/BuiltinMembersSupport.h"
#include "language/values/Value.h"

#include <string>
#include <string_view>

namespace tolvarine::detail {

// What a member site (MemberSiteCache::where) found last time.
enum MemberSiteFound : std::uint8_t {
    siteEmpty = 0,
    siteProperty,     // an object's property at `index`, as a read or call finds it
    siteMethod,       // an object's method at `index`
    sitePropertySlot, // where a property write stores (no property-before-method question)
    siteSharedMethod, // a method the object's class shares (TolvarineInstance::sharedMethods) at `index`
};
// A property write's site keeps in `methods` the methods layout of the objects on which the read of
// `Me.X = Me.X + k` was found at the same slot (the bytecode's addSelfMember); this, set with every new
// slot, is no layout's.
constexpr std::uint64_t kNoReadAgreed = ~std::uint64_t(0);

// Whether a site's key layouts are `instance`'s: then what the site found is where it found it.
inline bool siteLayoutsMatch(const MemberSiteCache& site, const TolvarineInstance& instance) {
    return ((site.properties ^ instance.properties.knownLayout()) |
            (site.methods ^ instance.methods.knownLayout())) == 0;
}
// Whether a read or call site found its member on an object with the same key layouts as `instance`'s:
// then `index` is where the member is (one comparison).
inline bool objectSiteHolds(const MemberSiteCache& site, const TolvarineInstance& instance) {
    return siteLayoutsMatch(site, instance) &&
           (site.where == siteProperty || site.where == siteMethod || site.where == siteSharedMethod);
}
// The method a read or call site holds (objectSiteHolds, and not a property): the object's own or one its
// class shares.
inline const CallableRef& methodAtSite(const MemberSiteCache& site, const TolvarineInstance& instance) {
    return site.where == siteSharedMethod ? instance.sharedMethods->entries()[site.index].value
                                          : instance.methods.entries()[site.index].value;
}
// The same for a site that must have found one kind of member, `found` (siteProperty or siteMethod): one
// test of `where` rather than two.
inline bool objectSiteFound(const MemberSiteCache& site, const TolvarineInstance& instance, MemberSiteFound found) {
    return siteLayoutsMatch(site, instance) && site.where == found;
}
// Finds `name` on `instance` the way TolvarineInstance::member does (exact property, exact method, then
// both ignoring case) and remembers where in `site`; false, and nothing remembered, when it has none.
bool locateObjectMember(const TolvarineInstance& instance, std::string_view name, MemberSiteCache& site);

// The table row of a built-in member for a value of type `type`, remembered per type in `site` (nullptr
// when that type has no member of the name).
inline const void* builtinRowAtSite(MemberSiteCache& site, ValueType type, const std::string& foldedName) {
    const std::uint8_t kind = std::uint8_t(std::uint8_t(type) + 1);
    if (site.kind == kind) [[likely]]
        return site.row;
    const void* row = builtinMemberRow(type, foldedName);
    site.kind = kind;
    site.row = row;
    return row;
}

// The row a read site found for a text, array or dictionary of `value`'s type, where that row is a
// property: the member's value is then the row's function run on the value where it is (readBuiltinProperty),
// as answerBuiltinRow runs it, with nothing looked up. nullptr for any other value, a row not found yet or
// a method (whose value is a callable answerBuiltinRow makes).
inline const members::MemberRow* builtinPropertyAtSite(const MemberSiteCache& site, const TolvarineValue& value) {
    const ValueType type = value.type();
    constexpr unsigned kRowKinds =
        1u << unsigned(ValueType::Text) | 1u << unsigned(ValueType::Array) | 1u << unsigned(ValueType::Dictionary);
    if (site.kind != std::uint8_t(std::uint8_t(type) + 1) || !(kRowKinds >> unsigned(type) & 1u)) return nullptr;
    const auto* row = static_cast<const members::MemberRow*>(site.row);
    return row && row->arity == members::kProperty ? row : nullptr;
}
// Whether the site's row for `value` gives the value's count (builtinCountRows), then in `count`: the
// number that row's function makes.
[[gnu::always_inline]] inline bool builtinCountAtSite(const MemberSiteCache& site, const TolvarineValue& value, std::int64_t& count) {
    const ValueType type = value.type();
    if (site.kind != std::uint8_t(std::uint8_t(type) + 1)) return false;
    const CountRows& rows = builtinCountRows();
    switch (type) {
    case ValueType::Text:
        if (site.row != rows.text) return false;
        count = value.textCharacterCount();
        return true;
    case ValueType::Array:
        if (site.row != rows.array) return false;
        count = std::int64_t(value.arrayCount());
        return true;
    case ValueType::Dictionary:
        if (site.row != rows.dictionary) return false;
        count = std::int64_t(value.dictionaryEntries().size());
        return true;
    default:
        return false;
    }
}
inline TolvarineValue readBuiltinProperty(Interpreter& in, const members::MemberRow& row, const TolvarineValue& value,
                                          const MemberAccessExpr& m) {
    if (std::int64_t count; builtinCountAtSite(m.site, value, count)) return TolvarineValue::makeInteger(count);
    return row.run(value, members::MemberCall{in, {}, m.line, m.object, nullptr});
}

// The folded name of a member expression, found once per node: the fold depends on the written name only,
// and the folded text lives as long as the node or the process.
inline const std::string& foldedMemberName(const MemberAccessExpr& m) {
    if (m.cache == 0) m.cache = reinterpret_cast<std::uintptr_t>(&foldMemberName(m.member()));
    return *reinterpret_cast<const std::string*>(m.cache);
}

} // namespace tolvarine::detail
