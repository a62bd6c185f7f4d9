/*
 * Walks a line character by character, charging its UTF-16 units against the line's limit and the
 * current cluster's, and stops for good at the first character that would exceed either.
 */
#include "platform/ConsoleBounds.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

namespace tolvarine {

namespace {

// Whether a character belongs to the cluster before it, as far as the cost of laying it out goes.
bool extendsCluster(UChar32 c) {
    switch (u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK)) {
    case U_GCB_EXTEND:
    case U_GCB_SPACING_MARK:
    case U_GCB_ZWJ:
        return true;
    default:
        return false;
    }
}

} // namespace

std::size_t ShownLineMeter::take(std::u16string_view more) {
    if (cut_) return 0;
    std::size_t at = 0;
    while (at < more.size()) {
        UChar32 c = more[at];
        std::size_t units = 1;
        if (U16_IS_LEAD(more[at]) && at + 1 < more.size() && U16_IS_TRAIL(more[at + 1])) {
            c = U16_GET_SUPPLEMENTARY(more[at], more[at + 1]);
            units = 2;
        }
        // Whatever follows U+200D joins the cluster, so two emoji of two units each around a
        // joiner make one cluster of 2 + 1 + 2 = 5.
        const bool joined = length_ > 0 && (afterJoiner_ || extendsCluster(c));
        const std::size_t cluster = joined ? cluster_ + units : units;
        // Tested before counting: a surrogate pair with one unit left is dropped whole.
        if (length_ + units > limit_ || cluster > kShownClusterLength) {
            cut_ = true;
            return at;
        }
        length_ += units;
        cluster_ = cluster;
        afterJoiner_ = c == 0x200D;
        at += units;
    }
    return at;
}

} // namespace tolvarine
