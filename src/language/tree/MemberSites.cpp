// Member sites: finding an object's member once and remembering where it was.
#include "language/tree/MemberSites.h"

#include "language/values/UnicodeText.h"

#include <string>

namespace tolvarine {

// Each stage runs only while index is negative, so the first list that has the name wins.
bool detail::locateObjectMember(const TolvarineInstance& instance, std::string_view name, MemberSiteCache& site) {
    std::int64_t index = instance.properties.indexOf(name);
    MemberSiteFound found = siteProperty;
    if (index < 0) {
        index = instance.methods.indexOf(name);
        found = siteMethod;
    }
    if (index < 0 && instance.sharedMethods) {
        index = instance.sharedMethods->indexOf(name);
        found = siteSharedMethod;
    }
    // Folding every key is costly, so it waits until all exact lookups fail. An exact shared
    // method "Total" therefore wins over a property "total".
    if (index < 0) {
        std::string lowered = toLowerFull(name);
        const auto& properties = instance.properties.entries();
        for (std::size_t i = 0; i < properties.size() && index < 0; ++i)
            if (toLowerFull(properties[i].key) == lowered) {
                index = std::int64_t(i);
                found = siteProperty;
            }
        const auto& methods = instance.methods.entries();
        for (std::size_t i = 0; i < methods.size() && index < 0; ++i)
            if (toLowerFull(methods[i].key) == lowered) {
                index = std::int64_t(i);
                found = siteMethod;
            }
        if (instance.sharedMethods) {
            const auto& shared = instance.sharedMethods->entries();
            for (std::size_t i = 0; i < shared.size() && index < 0; ++i)
                if (toLowerFull(shared[i].key) == lowered) {
                    index = std::int64_t(i);
                    found = siteSharedMethod;
                }
        }
    }
    // Leaves before `site` is touched, so its earlier contents survive a failed search.
    if (index < 0) return false;
    // Both layouts are kept whichever list held the member: a property added later under a
    // method's name would win the search, so a change in either list must make siteLayoutsMatch
    // fail.
    site.properties = instance.properties.layout();
    site.methods = instance.methods.layout();
    site.index = std::uint32_t(index);
    site.where = found;
    return true;
}

} // namespace tolvarine
