#include "language/values/UnicodeText.h"

#include "platform/Utf8.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

namespace tolvarine {

bool isAsciiText(std::string_view text) {
    // Blocks of 64 bytes ORed together a word at a time, which the compiler turns into vector code; a
    // loop that stops at the first high byte could not be.
    const char* p = text.data();
    std::size_t n = text.size();
    constexpr std::size_t kBlock = 64;
    for (; n >= kBlock; p += kBlock, n -= kBlock) {
        std::uint64_t any = 0;
        for (std::size_t i = 0; i < kBlock; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, p + i, 8);
            any |= word;
        }
        if (any & 0x8080808080808080ull) return false;
    }
    // The rest a word at a time too: the short pieces a text grows by are mostly under 64 bytes.
    std::uint64_t any = 0;
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        any |= word;
    }
    if (any & 0x8080808080808080ull) return false;
    for (; n > 0; ++p, --n)
        if (static_cast<unsigned char>(*p) >= 0x80) return false;
    return true;
}

namespace {

// Changed with a plain load and store: a count lost to another thread's step costs nothing, where a
// locked add on every step would.
std::atomic<std::uint64_t> bytesRead{0};
void noteBytesRead(std::uint64_t n) {
    bytesRead.store(bytesRead.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
}

// A character break iterator of the root locale; none without break data.
std::unique_ptr<icu::BreakIterator> makeCharacterBreaker() {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> b(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) b.reset();
    return b;
}

// A character break iterator per thread; ICU iterators are expensive to make and not thread-safe.
icu::BreakIterator* characterBreaker() {
    thread_local std::unique_ptr<icu::BreakIterator> breaker = makeCharacterBreaker();
    return breaker.get();
}

// Without break data every code point is a character of its own.
void visitCodePoints(std::string_view text, CharacterVisitor visit, void* context) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto n = std::int32_t(text.size());
    std::int32_t i = 0;
    while (i < n) {
        std::int32_t at = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, n, c);
        visit(context, std::size_t(at), std::size_t(i));
    }
}

// ASCII text needs no break rules: every byte is a character but a CR LF pair. Inlined into the callers
// below, which ask about plain texts far more often than about others.
template <class Visit> bool visitAsciiCharacters(std::string_view text, Visit visit) {
    if (!isAsciiText(text)) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            visit(i, i + 2);
            ++i;
        } else {
            visit(i, i + 1);
        }
    }
    return true;
}

// Cuts a text at character boundaries into stretches of ASCII text, given to ascii(begin, end), and
// stretches holding every non-ASCII byte, given to mixed(begin, end). A boundary always lies between two
// ASCII bytes other than CR LF, and after a line feed; no break rule looks back past an ASCII byte, so a
// mixed stretch breaks on its own as it does within the whole text. Its ASCII neighbours go with it:
// a letter takes the combining marks after it, and a prepended mark the letter after it. Stretches
// fewer than kJoin ASCII bytes apart are taken as one, for starting the break rules costs more.
template <class Ascii, class Mixed> void splitAroundNonAscii(std::string_view text, Ascii ascii, Mixed mixed) {
    constexpr std::size_t kJoin = 64;
    const char* const data = text.data();
    const std::size_t n = text.size();
    std::size_t done = 0; // everything before has been given
    for (std::size_t high = firstHighByte(text, 0); high < n; high = firstHighByte(text, done)) {
        // Bytes [done, high) are ASCII: the stretch begins with the character before `high`.
        std::size_t begin = high;
        if (begin > done) {
            --begin;
            if (begin > done && data[begin] == '\n' && data[begin - 1] == '\r') --begin;
        }
        std::size_t end = high;
        for (;;) {
            while (end < n && static_cast<unsigned char>(data[end]) >= 0x80)
                ++end;
            if (end == n) break;
            // data[end] is ASCII: one more byte (two for CR LF) reaches a sure boundary.
            std::size_t past = end + 1;
            if (past < n && data[end] == '\r' && data[past] == '\n') ++past;
            const std::size_t next = firstHighByte(text, past);
            if (next < n && next - past < kJoin) {
                end = next;
                continue;
            }
            end = past;
            break;
        }
        if (begin > done) ascii(done, begin);
        mixed(begin, end);
        done = end;
    }
    if (done < n) ascii(done, n);
}

} // namespace

void visitCharacters(std::string_view text, CharacterVisitor visit, void* context) {
    noteBytesRead(text.size());
    if (visitAsciiCharacters(text, [&](std::size_t begin, std::size_t end) { visit(context, begin, end); }))
        return;
    icu::BreakIterator* breaker = characterBreaker();
    UErrorCode status = U_ZERO_ERROR;
    UText* ut = breaker ? utext_openUTF8(nullptr, text.data(), std::int64_t(text.size()), &status) : nullptr;
    if (!ut || U_FAILURE(status)) {
        if (ut) utext_close(ut);
        visitCodePoints(text, visit, context);
        return;
    }
    breaker->setText(ut, status);
    std::int32_t start = breaker->first();
    for (std::int32_t end = breaker->next(); end != icu::BreakIterator::DONE; start = end, end = breaker->next())
        visit(context, std::size_t(start), std::size_t(end));
    // Detach the iterator from the UText before closing it.
    breaker->setText(icu::UnicodeString());
    utext_close(ut);
}

std::vector<std::string_view> characterViews(std::string_view text) {
    std::vector<std::string_view> out;
    out.reserve(text.size());
    auto add = [&](std::size_t begin, std::size_t end) { out.push_back(text.substr(begin, end - begin)); };
    if (visitAsciiCharacters(text, add)) return out;
    CharacterWalker walk(text);
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = walk.next(at);
        add(at, end);
        at = end;
    }
    return out;
}

std::int64_t characterCount(std::string_view text) {
    noteBytesRead(text.size());
    if (isAsciiText(text)) {
        // One character a byte, but a CR LF pair is one.
        std::int64_t pairs = 0;
        for (const char* p = text.data(), *end = p + text.size();
             (p = static_cast<const char*>(std::memchr(p, '\r', std::size_t(end - p)))); ++p)
            pairs += p + 1 < end && p[1] == '\n';
        return std::int64_t(text.size()) - pairs;
    }
    icu::BreakIterator* breaker = characterBreaker();
    if (!breaker) {
        std::int64_t n = 0;
        forEachCharacter(text, [&n](std::size_t, std::size_t) { ++n; });
        return n;
    }
    // The break rules run only over the stretches around non-ASCII bytes.
    std::int64_t n = 0;
    bool failed = false;
    splitAroundNonAscii(
        text, [&](std::size_t begin, std::size_t end) { n += characterCount(text.substr(begin, end - begin)); },
        [&](std::size_t begin, std::size_t end) {
            UErrorCode status = U_ZERO_ERROR;
            UText stretch = UTEXT_INITIALIZER;
            utext_openUTF8(&stretch, text.data() + begin, std::int64_t(end - begin), &status);
            if (U_FAILURE(status)) {
                failed = true;
                return;
            }
            breaker->setText(&stretch, status);
            if (U_SUCCESS(status)) {
                breaker->first();
                while (breaker->next() != icu::BreakIterator::DONE)
                    ++n;
            } else {
                failed = true;
            }
            // Detach the iterator from the UText before closing it.
            breaker->setText(icu::UnicodeString());
            utext_close(&stretch);
        });
    if (!failed) return n;
    n = 0;
    forEachCharacter(text, [&n](std::size_t, std::size_t) { ++n; });
    return n;
}

std::uint64_t characterBytesRead() {
    return bytesRead.load(std::memory_order_relaxed);
}

namespace {

// The code point at byte `at` and the byte after it; negative for a malformed sequence.
UChar32 codePointAt(std::string_view text, std::size_t& at) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    auto i = std::int32_t(at);
    UChar32 c;
    U8_NEXT(bytes, i, std::int32_t(text.size()), c);
    at = std::size_t(i);
    return c;
}

// What the break rules ask of a code point: its Grapheme_Cluster_Break class, whether it is
// Extended_Pictographic, and its part in the Indic conjuncts ICU's rules keep whole (a linking consonant,
// a virama, a virama, and marks of a nonzero combining class or a ZWJ between them, then another linking
// consonant).
using Traits = std::uint16_t;
constexpr Traits kClassBits = 0x1F, kPictographic = 0x20, kLinkingConsonant = 0x40, kLinkingVirama = 0x80,
                 kConjunctMark = 0x100;

// Whether ICU's rules keep `text` one character. Which consonants and viramas link is asked of them, not
// written here again: a conjunct is one character exactly where ICU makes it one. The probe has a
// breaker of its own, for a count of characters may hold the thread's.
bool oneCharacterForIcu(const icu::UnicodeString& text) {
    thread_local std::unique_ptr<icu::BreakIterator> probe = makeCharacterBreaker();
    if (!probe) return false;
    probe->setText(text);
    probe->first();
    const bool one = probe->next() == text.length();
    probe->setText(icu::UnicodeString());
    return one;
}

const Traits* fillTraitBlock(std::atomic<const Traits*>& slot, UChar32 first) {
    constexpr UChar32 kKa = 0x0915, kDevanagariVirama = 0x094D;
    auto* block = new Traits[256];
    for (UChar32 k = 0; k < 256; ++k) {
        const UChar32 c = first + k;
        const auto cluster = Traits(u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK));
        Traits traits = cluster;
        if (u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC)) traits |= kPictographic;
        const std::uint8_t combining = u_getCombiningClass(c);
        if ((cluster == U_GCB_EXTEND && combining != 0) || cluster == U_GCB_ZWJ) traits |= kConjunctMark;
        if (u_getIntPropertyValue(c, UCHAR_INDIC_SYLLABIC_CATEGORY) != U_INSC_OTHER || combining == 9) {
            icu::UnicodeString linked;
            linked.append(kKa).append(c).append(kKa);
            if (combining == 9 && oneCharacterForIcu(linked)) traits |= kLinkingVirama;
            icu::UnicodeString joined;
            joined.append(kKa).append(kDevanagariVirama).append(c);
            if (cluster == U_GCB_OTHER && oneCharacterForIcu(joined)) traits |= kLinkingConsonant;
        }
        block[k] = traits;
    }
    const Traits* expected = nullptr;
    if (slot.compare_exchange_strong(expected, block, std::memory_order_acq_rel)) return block;
    // Another thread filled it first.
    delete[] block;
    return expected;
}

// A table filled 256 code points at a time as texts reach them, kept for the process: asking ICU for the
// properties costs tens of nanoseconds a code point, the table one load.
Traits traitsOf(UChar32 c) {
    if (c < 0) return U_GCB_OTHER; // a malformed sequence reads as U+FFFD
    static std::atomic<const Traits*> blocks[0x110000 >> 8];
    std::atomic<const Traits*>& slot = blocks[c >> 8];
    const Traits* block = slot.load(std::memory_order_acquire);
    if (!block) [[unlikely]]
        block = fillTraitBlock(slot, c & ~0xFF);
    return block[c & 0xFF];
}

std::int32_t classOf(Traits traits) {
    return traits & kClassBits;
}

bool isLineControl(std::int32_t cluster) {
    return cluster == U_GCB_CONTROL || cluster == U_GCB_CR || cluster == U_GCB_LF;
}

// The code point that ends before byte `end` (> 0), and where it begins, in `end`.
UChar32 codePointBefore(std::string_view text, std::size_t& end) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    auto i = std::int32_t(end);
    UChar32 c;
    U8_PREV(bytes, 0, i, c);
    end = std::size_t(i);
    return c;
}

// The state of the rules that look back past the code point before a position: -1 until a rule asks.
constexpr std::int8_t kUnknown = -1;
// Where an emoji sequence stands: nothing, Extended_Pictographic Extend*, or that and a ZWJ.
constexpr std::int8_t kNoPictograph = 0, kPictograph = 1, kPictographJoined = 2;
// Where an Indic conjunct stands: nothing, a linking consonant and marks, or those and a virama.
constexpr std::int8_t kNoConjunct = 0, kConjunctConsonant = 1, kConjunctLinked = 2;

} // namespace

CharacterWalker::~CharacterWalker() {
    noteBytesRead(read_);
}

std::int8_t CharacterWalker::pictographAt(std::size_t end) {
    const std::size_t from = end;
    UChar32 c = codePointBefore(text_, end);
    Traits traits = traitsOf(c);
    std::int8_t joined = kNoPictograph;
    if (!(traits & kPictographic) && classOf(traits) == U_GCB_ZWJ) {
        if (end == 0) return kNoPictograph;
        joined = kPictographJoined;
        c = codePointBefore(text_, end);
        traits = traitsOf(c);
    }
    while (!(traits & kPictographic) && classOf(traits) == U_GCB_EXTEND && end > 0) {
        c = codePointBefore(text_, end);
        traits = traitsOf(c);
    }
    read_ += from - end;
    if (!(traits & kPictographic)) return kNoPictograph;
    return joined == kPictographJoined ? kPictographJoined : kPictograph;
}

bool CharacterWalker::oddIndicatorsAt(std::size_t end) {
    const std::size_t from = end;
    // A boundary between two regional indicators follows an even number of them: counting from a known
    // boundary on gives the same parity, and a long run of flags is not counted again at each step.
    const std::size_t floor = boundary_ <= end ? boundary_ : 0;
    bool odd = false;
    while (end > floor) {
        std::size_t before = end;
        if (classOf(traitsOf(codePointBefore(text_, before))) != U_GCB_REGIONAL_INDICATOR) break;
        odd = !odd;
        end = before;
    }
    read_ += from - end;
    return odd;
}

std::int8_t CharacterWalker::conjunctAt(std::size_t end) {
    const std::size_t from = end;
    bool linked = false;
    std::int8_t found = kNoConjunct;
    while (end > 0) {
        const Traits traits = traitsOf(codePointBefore(text_, end));
        if (traits & kLinkingConsonant) {
            found = linked ? kConjunctLinked : kConjunctConsonant;
            break;
        }
        if (traits & kLinkingVirama)
            linked = true;
        else if (!(traits & kConjunctMark))
            break;
    }
    read_ += from - end;
    return found;
}

std::size_t CharacterWalker::next(std::size_t from) {
    const std::size_t end = step(from);
    read_ += end - from;
    boundary_ = end;
    return end;
}

std::size_t CharacterWalker::step(std::size_t from) {
    const std::size_t n = text_.size();
    if (from >= n) return n;
    const auto first = static_cast<unsigned char>(text_[from]);
    if (first < 0x80) {
        // Controls end a character, a CR with the LF after it.
        if (first == '\r') return from + 1 < n && text_[from + 1] == '\n' ? from + 2 : from + 1;
        if (first < 0x20 || first == 0x7F) return from + 1;
        if (from + 1 == n || static_cast<unsigned char>(text_[from + 1]) < 0x80) return from + 1;
    }
    // Unicode's rules for extended grapheme clusters, GB3 to GB999, and ICU's for Indic conjuncts, one
    // code point at a time. The rules that look further back than one code point (a ZWJ sequence of
    // emoji, pairs of regional indicators, conjuncts) keep what they need as they go; from a place not
    // known to be a boundary it is read back from the text when a rule first asks.
    std::size_t at = from;
    UChar32 c = codePointAt(text_, at);
    Traits previous = traitsOf(c);
    std::int32_t before = classOf(previous);
    const bool fresh = from == boundary_;
    std::int8_t pictograph = (previous & kPictographic)                                 ? kPictograph
                             : fresh || (before != U_GCB_EXTEND && before != U_GCB_ZWJ) ? kNoPictograph
                                                                                        : kUnknown;
    std::int8_t oddIndicators = before != U_GCB_REGIONAL_INDICATOR ? 0 : fresh ? 1 : kUnknown;
    std::int8_t conjunct = (previous & kLinkingConsonant)                            ? kConjunctConsonant
                           : fresh || !(previous & (kLinkingVirama | kConjunctMark)) ? kNoConjunct
                                                                                     : kUnknown;
    while (at < n) {
        std::size_t after = at;
        c = codePointAt(text_, after);
        const Traits traits = traitsOf(c);
        const std::int32_t cluster = classOf(traits);
        bool joins;
        if (before == U_GCB_CR)
            joins = cluster == U_GCB_LF;
        else if (isLineControl(before) || isLineControl(cluster))
            joins = false;
        else if (before == U_GCB_L &&
                 (cluster == U_GCB_L || cluster == U_GCB_V || cluster == U_GCB_LV || cluster == U_GCB_LVT))
            joins = true;
        else if ((before == U_GCB_LV || before == U_GCB_V) && (cluster == U_GCB_V || cluster == U_GCB_T))
            joins = true;
        else if ((before == U_GCB_LVT || before == U_GCB_T) && cluster == U_GCB_T)
            joins = true;
        else if (cluster == U_GCB_EXTEND || cluster == U_GCB_ZWJ || cluster == U_GCB_SPACING_MARK ||
                 before == U_GCB_PREPEND)
            joins = true;
        else if (before == U_GCB_ZWJ && (traits & kPictographic)) {
            if (pictograph == kUnknown) pictograph = pictographAt(at);
            joins = pictograph == kPictographJoined;
        } else if (before == U_GCB_REGIONAL_INDICATOR && cluster == U_GCB_REGIONAL_INDICATOR) {
            if (oddIndicators == kUnknown) oddIndicators = oddIndicatorsAt(at);
            joins = oddIndicators == 1;
        } else
            joins = false;
        if (!joins && (traits & kLinkingConsonant) && (previous & (kLinkingVirama | kConjunctMark))) {
            if (conjunct == kUnknown) conjunct = conjunctAt(at);
            joins = conjunct == kConjunctLinked;
        }
        if (!joins) return at;
        // What the next code point's rules will ask.
        if (traits & kPictographic)
            pictograph = kPictograph;
        else if (cluster == U_GCB_EXTEND)
            pictograph = pictograph == kPictographJoined ? kNoPictograph : pictograph;
        else if (cluster == U_GCB_ZWJ)
            pictograph = pictograph == kPictograph ? kPictographJoined
                         : pictograph == kUnknown  ? kUnknown
                                                   : kNoPictograph;
        else
            pictograph = kNoPictograph;
        if (cluster != U_GCB_REGIONAL_INDICATOR)
            oddIndicators = 0;
        else if (before != U_GCB_REGIONAL_INDICATOR)
            oddIndicators = 1;
        else if (oddIndicators != kUnknown)
            oddIndicators = oddIndicators == 1 ? 0 : 1;
        if (traits & kLinkingConsonant)
            conjunct = kConjunctConsonant;
        else if (traits & kLinkingVirama)
            conjunct = conjunct == kConjunctConsonant || conjunct == kConjunctLinked ? kConjunctLinked
                       : conjunct == kUnknown                                        ? kUnknown
                                                                                     : kNoConjunct;
        else if (!(traits & kConjunctMark))
            conjunct = kNoConjunct;
        previous = traits;
        before = cluster;
        at = after;
    }
    return n;
}

std::size_t lastCharacterStart(std::string_view text) {
    const std::size_t n = text.size();
    // A few code points back the walk finds the last boundary before the end; a longer character (a
    // letter under many marks, a run of flags) is looked for further back.
    for (std::size_t span = 16;; span *= 4) {
        const std::size_t from = codePointStartAtOrBefore(text, n > span ? n - span : 0);
        CharacterWalker walk(text);
        std::size_t last = from;
        for (std::size_t at = from; at < n;) {
            at = walk.next(at);
            if (at < n) last = at;
        }
        if (last > from || from == 0) return last;
    }
}

CharacterTally tallyCharacters(std::string_view text) {
    constexpr std::size_t kWalked = 256;
    if (text.size() > kWalked) return {characterCount(text), lastCharacterStart(text)};
    CharacterTally tally;
    CharacterWalker walk(text);
    for (std::size_t at = 0; at < text.size(); ++tally.count) {
        tally.lastStart = at;
        at = walk.next(at);
    }
    return tally;
}

CharacterTally tallyAcrossSeam(std::string_view text, std::size_t lastStart, std::size_t seam) {
    // The walk starts at the old text's last code point, not at its last character's start: a character
    // of thousands of code points (a chain of joined emoji, a letter under many marks) grown one piece
    // at a time is not read again whole at each. Only the rules that look back read further, as far as
    // they must.
    std::size_t from = seam - 1;
    while (from > lastStart && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80)
        --from;
    CharacterWalker walk(text);
    walk.assumeBoundary(lastStart);
    CharacterTally tally{1, lastStart};
    for (std::size_t at = walk.next(from); at < text.size(); at = walk.next(at)) {
        tally.lastStart = at;
        ++tally.count;
    }
    return tally;
}

bool CharacterIndex::extend(CharacterWalker& walk, std::string_view text) {
    if (endMetAt_ == text.size()) return false;
    std::size_t at = marks_.back();
    walk.assumeBoundary(at);
    for (std::size_t k = 0; k < kStep; ++k) {
        if (at >= text.size()) break;
        at = walk.next(at);
    }
    if (at >= text.size()) {
        endMetAt_ = text.size();
        return false;
    }
    marks_.push_back(at);
    return true;
}

void CharacterIndex::enterBlock(std::size_t mark) {
    if (mark == block_) return;
    block_ = mark;
    blockStarts_[0] = marks_[mark];
    blockKnown_ = 1;
}

bool CharacterIndex::growBlock(CharacterWalker& walk, std::string_view text) {
    if (blockKnown_ == kStep) return false;
    const std::size_t from = blockStarts_[blockKnown_ - 1];
    walk.assumeBoundary(from);
    const std::size_t at = walk.next(from);
    if (at >= text.size()) return false;
    blockStarts_[blockKnown_++] = at;
    return true;
}

void CharacterIndex::growStarts(std::string_view text, std::size_t i, std::size_t at) {
    if (starts_.empty()) starts_.push_back(0);
    if (starts_.size() > i || starts_.back() >= at) return;
    CharacterWalker walk(text);
    std::size_t start = starts_.back();
    walk.assumeBoundary(start);
    while (starts_.size() <= i && start < at) {
        start = walk.next(start);
        if (start >= text.size()) return;
        starts_.push_back(std::uint32_t(start));
    }
}

std::size_t CharacterIndex::offset(std::string_view text, std::size_t i) {
    if (everyStart_) {
        growStarts(text, i, text.size());
        return i < starts_.size() ? starts_[i] : text.size();
    }
    const std::size_t mark = i / kStep, k = i % kStep;
    if (mark == block_ && k < blockKnown_) return blockStarts_[k];
    // A read back to an earlier stretch or past the next one: from now on every start is kept (offsets
    // fit in 32 bits, as every text's does but for ones far larger than a program makes).
    if (block_ != std::size_t(-1) && mark != block_ + 1 && mark != block_ && text.size() <= UINT32_MAX) {
        everyStart_ = true;
        std::vector<std::size_t>().swap(marks_);
        block_ = std::size_t(-1);
        return offset(text, i);
    }
    if (marks_.empty()) marks_.push_back(0);
    CharacterWalker walk(text);
    while (marks_.size() <= mark)
        if (!extend(walk, text)) return text.size();
    enterBlock(mark);
    while (blockKnown_ <= k)
        if (!growBlock(walk, text)) return text.size();
    return blockStarts_[k];
}

std::optional<std::size_t> CharacterIndex::characterAt(std::string_view text, std::size_t at) {
    if (everyStart_) {
        growStarts(text, std::size_t(-1), at);
        const auto found = std::lower_bound(starts_.begin(), starts_.end(), at);
        if (found != starts_.end() && *found == at) return std::size_t(found - starts_.begin());
        if (found != starts_.end() || at < text.size()) return std::nullopt;
        return starts_.size(); // the text's end
    }
    if (marks_.empty()) marks_.push_back(0);
    CharacterWalker walk(text);
    while (marks_.back() < at && extend(walk, text)) {
    }
    const auto mark = std::size_t(std::upper_bound(marks_.begin(), marks_.end(), at) - marks_.begin() - 1);
    enterBlock(mark);
    while (blockStarts_[blockKnown_ - 1] < at && growBlock(walk, text)) {
    }
    // The stretch then runs to the text's end.
    if (at >= text.size()) return mark * kStep + blockKnown_;
    const auto known = blockStarts_.begin() + std::ptrdiff_t(blockKnown_);
    const auto found = std::lower_bound(blockStarts_.begin(), known, at);
    if (found == known || *found != at) return std::nullopt;
    return mark * kStep + std::size_t(found - blockStarts_.begin());
}

bool isComposedBeforeMarks(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* const end = p + text.size();
    while (p < end) {
        if (*p < 0x80) {
            ++p;
        } else if (*p >= 0xC2 && *p < 0xCC && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
            p += 2;
        } else {
            return false;
        }
    }
    return true;
}

bool isCanonicallyComposed(std::string_view text) {
    if (isComposedBeforeMarks(text)) return true;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return true; // composition leaves every text as it is then
    icu::UnicodeString u =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), std::int32_t(text.size())));
    const bool normalized = nfc->isNormalized(u, status);
    // canonicalComposition keeps a text it cannot compose as it is.
    return normalized || U_FAILURE(status);
}

namespace {
// Whether a text may be cut at byte `at` (a code point's start) for composing its two sides apart: a
// character begins there and its first code point never composes with one before it.
bool isCompositionCut(std::string_view text, std::size_t at) {
    if (at == 0 || at >= text.size()) return true;
    std::size_t after = at;
    const UChar32 c = codePointAt(text, after);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    // An ill-formed byte composes as U+FFFD, which nothing joins.
    if (c >= 0 && (U_FAILURE(status) || !nfc->hasBoundaryBefore(c))) return false;
    return isCharacterBoundary(text, at);
}
} // namespace

std::size_t compositionCutAtOrAfter(std::string_view text, std::size_t at) {
    std::size_t cut = std::min(at, text.size());
    while (cut < text.size() && !isCompositionCut(text, codePointStartAtOrBefore(text, cut)))
        ++cut;
    return cut < text.size() ? codePointStartAtOrBefore(text, cut) : cut;
}

std::string composedHead(std::string_view text, std::size_t atLeast) {
    for (std::size_t reach = atLeast + 1;; reach *= 2) {
        const std::size_t cut = compositionCutAtOrAfter(text, reach);
        std::string head = canonicalComposition(text.substr(0, cut));
        if (head.size() > atLeast || cut >= text.size()) return head;
    }
}

std::string composedTail(std::string_view text, std::size_t atLeast) {
    for (std::size_t reach = atLeast + 1;; reach *= 2) {
        std::size_t cut = codePointStartAtOrBefore(text, text.size() - std::min(reach, text.size()));
        while (cut > 0 && !isCompositionCut(text, cut))
            cut = codePointStartAtOrBefore(text, cut - 1);
        std::string tail = canonicalComposition(text.substr(cut));
        if (tail.size() >= atLeast || cut == 0) return tail;
    }
}

bool isCharacterBoundary(std::string_view text, std::size_t at) {
    if (at == 0 || at >= text.size()) return true;
    // Most places asked about lie between two code points no rule joins: one below U+0300 after (no
    // mark, joiner, Hangul jamo, regional indicator or conjunct's consonant) and one below U+0600 before
    // (no prepended sign or joiner), but for CR LF. Their bytes alone say so.
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char after = bytes[at], last = bytes[at - 1];
    const bool plainAfter =
        after < 0x80 || (after >= 0xC2 && after < 0xCC && at + 1 < text.size() && (bytes[at + 1] & 0xC0) == 0x80);
    const bool plainBefore = last < 0x80 || ((last & 0xC0) == 0x80 && at >= 2 && bytes[at - 2] >= 0xC2 && bytes[at - 2] < 0xD8);
    if (plainAfter && plainBefore) return !(last == '\r' && after == '\n');
    // The code point before `at`: where its lead byte stands, when its bytes end exactly at `at`.
    std::size_t before = at - 1;
    while (before > 0 && at - before < 4 && (static_cast<unsigned char>(text[before]) & 0xC0) == 0x80)
        --before;
    std::size_t decoded = before;
    codePointAt(text, decoded);
    if (decoded == at) {
        CharacterWalker walk(text);
        return walk.next(before) == at;
    }
    // Ill-formed bytes around `at`: the boundaries as a walk from the start finds them.
    CharacterWalker walk(text);
    std::size_t boundary = 0;
    while (boundary < at)
        boundary = walk.next(boundary);
    return boundary == at;
}

std::string canonicalComposition(std::string_view text) {
    if (isComposedBeforeMarks(text)) return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return std::string(text);
    icu::UnicodeString u =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), std::int32_t(text.size())));
    if (nfc->isNormalized(u, status) && U_SUCCESS(status)) return std::string(text);
    status = U_ZERO_ERROR;
    icu::UnicodeString composed = nfc->normalize(u, status);
    if (U_FAILURE(status)) return std::string(text);
    std::string out;
    composed.toUTF8String(out);
    return out;
}

bool textsCanonicallyEqual(std::string_view a, std::string_view b) {
    if (a == b) return true;
    if (isComposedBeforeMarks(a) && isComposedBeforeMarks(b)) return false;
    return canonicalComposition(a) == canonicalComposition(b);
}

int compareTextsCanonically(std::string_view a, std::string_view b) {
    int c;
    if (isComposedBeforeMarks(a) && isComposedBeforeMarks(b)) {
        c = a.compare(b);
    } else {
        // UTF-8 byte order is code-point order.
        c = canonicalComposition(a).compare(canonicalComposition(b));
    }
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool equalsAsciiLetterCanonically(std::string_view text, unsigned char letter) {
    if (text.size() == 1) return static_cast<unsigned char>(text[0]) == letter;
    // An ASCII byte followed by more decomposes to that byte and more, and so does a text of more than
    // one code point (every code point decomposes to one or more). A byte that begins no code point
    // composes to U+FFFD.
    if (text.empty() || static_cast<unsigned char>(text[0]) < 0x80) return false;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = std::int32_t(text.size());
    std::int32_t at = 0;
    UChar32 c;
    U8_NEXT(bytes, at, length, c);
    if (c < 0 || at != length) return false;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    icu::UnicodeString decomposed;
    if (U_FAILURE(status) || !nfd->getDecomposition(c, decomposed)) return false;
    return decomposed.length() == 1 && decomposed.charAt(0) == letter;
}

std::string replacingInvalidUtf8(std::string_view bytes) {
    if (isValidUtf8(bytes)) return std::string(bytes);
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::string out;
    out.reserve(n + 16);
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            out += char(c);
            ++i;
            continue;
        }
        // The well-formed ranges of Unicode's table of UTF-8 byte sequences.
        int extra = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) extra = 1;
        else if (c == 0xE0) extra = 2, low = 0xA0;
        else if (c == 0xED) extra = 2, high = 0x9F;
        else if (c >= 0xE1 && c <= 0xEF) extra = 2;
        else if (c == 0xF0) extra = 3, low = 0x90;
        else if (c == 0xF4) extra = 3, high = 0x8F;
        else if (c >= 0xF1 && c <= 0xF3) extra = 3;
        std::size_t j = i + 1;
        bool whole = extra > 0;
        for (int k = 0; k < extra; ++k, ++j) {
            if (j >= n || s[j] < low || s[j] > high) {
                whole = false;
                break;
            }
            low = 0x80;
            high = 0xBF;
        }
        if (whole) {
            out.append(bytes.substr(i, j - i));
        } else {
            // One replacement for the longest start of a sequence that could have been well-formed.
            out += "\xEF\xBF\xBD";
        }
        i = j;
    }
    return out;
}

namespace {

enum class CaseMapping { lower, upper };

// The letters of eight ASCII bytes (each below 0x80) from `first` to 26 past it with their case bit
// flipped: each byte plus 0x80 - bound reaches 0x80 exactly when it is at or past the bound, and no sum
// carries into the next byte.
std::uint64_t flipAsciiLetters(std::uint64_t word, unsigned char first) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    const std::uint64_t atOrPastFirst = word + kOnes * (0x80u - first);
    const std::uint64_t pastLast = word + kOnes * (0x80u - (first + 26u));
    return word ^ (((atOrPastFirst & ~pastLast) & (kOnes * 0x80u)) >> 2);
}

// ICU's mapping of a text in its UTF-16 form, written as UTF-8.
std::string mapCaseByIcu(icu::UnicodeString u, CaseMapping mapping) {
    // The root locale gives the locale-independent full mapping (ß -> SS, final sigma rules).
    if (mapping == CaseMapping::lower)
        u.toLower(icu::Locale::getRoot());
    else
        u.toUpper(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

// The whole text through ICU: each ill-formed sequence becomes U+FFFD.
std::string mapCaseOfAnyBytes(std::string_view text, CaseMapping mapping) {
    return mapCaseByIcu(icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), std::int32_t(text.size()))),
                        mapping);
}

// The full mapping of one code point in UTF-8, where it fits in seven bytes (all but a few do).
struct CaseEntry {
    std::uint8_t length; // kLongMapping: ask ICU
    char bytes[7];
};
constexpr std::uint8_t kLongMapping = 0xFF;
struct CaseBlock {
    CaseEntry lower[256];
    CaseEntry upper[256];
};

std::string mappedCodePoint(UChar32 c, CaseMapping mapping) {
    return mapCaseByIcu(icu::UnicodeString(c), mapping);
}

const CaseBlock* fillCaseBlock(std::atomic<const CaseBlock*>& slot, UChar32 first) {
    auto block = std::make_unique<CaseBlock>();
    for (UChar32 k = 0; k < 256; ++k) {
        for (CaseMapping mapping : {CaseMapping::lower, CaseMapping::upper}) {
            CaseEntry& entry = mapping == CaseMapping::lower ? block->lower[k] : block->upper[k];
            const std::string mapped = mappedCodePoint(first + k, mapping);
            entry.length = mapped.size() <= sizeof entry.bytes ? std::uint8_t(mapped.size()) : kLongMapping;
            if (entry.length != kLongMapping) std::memcpy(entry.bytes, mapped.data(), mapped.size());
        }
    }
    const CaseBlock* expected = nullptr;
    if (slot.compare_exchange_strong(expected, block.get(), std::memory_order_acq_rel)) return block.release();
    return expected; // another thread filled it first
}

// ICU's full mapping of code points asked once and kept for the process, 256 code points at a time as
// texts reach them: asking ICU costs far more than a load. Every mapping of the root locale but the
// capital sigma's lower case (its final form) is the code point's alone, whatever stands around it.
const CaseEntry& caseEntry(UChar32 c, CaseMapping mapping) {
    static std::atomic<const CaseBlock*> blocks[0x110000 >> 8];
    std::atomic<const CaseBlock*>& slot = blocks[c >> 8];
    const CaseBlock* block = slot.load(std::memory_order_acquire);
    if (!block) [[unlikely]]
        block = fillCaseBlock(slot, c & ~0xFF);
    return mapping == CaseMapping::lower ? block->lower[c & 0xFF] : block->upper[c & 0xFF];
}

// How many bytes of a word read from memory come before its first one with the high bit set (`high`, the
// word's high bits, is not 0).
int bytesBeforeHighByte(std::uint64_t high) {
    if constexpr (std::endian::native == std::endian::little)
        return std::countr_zero(high) / 8;
    else
        return std::countl_zero(high) / 8;
}

std::string mapCase(std::string_view text, CaseMapping mapping) {
    // Read from the text and written to the result eight bytes at a time, ASCII letters flipped in a
    // word; a code point beyond ASCII is looked up in the table. The result keeps room for the rest of
    // the text at its own length and a word more, which mappings of another length grow.
    constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
    constexpr std::size_t kSlack = 8;
    const unsigned char first = mapping == CaseMapping::lower ? 'A' : 'a';
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::size_t n = text.size();
    std::string out(n + kSlack, '\0');
    char* put = out.data();
    std::size_t from = 0, to = 0;
    while (from < n) {
        if (from + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, bytes + from, 8);
            const std::uint64_t high = word & kHighBits;
            // The whole word is written; what follows its ASCII bytes is written over next.
            word = flipAsciiLetters(word & ~kHighBits, first);
            std::memcpy(put + to, &word, 8);
            const std::size_t ascii = high ? std::size_t(bytesBeforeHighByte(high)) : 8;
            from += ascii;
            to += ascii;
            if (!high) continue;
        } else if (bytes[from] < 0x80) {
            const std::uint8_t u = bytes[from++];
            put[to++] = char(u ^ (static_cast<std::uint8_t>(u - first) < 26 ? 0x20 : 0));
            continue;
        }
        auto i = std::int32_t(from);
        UChar32 c;
        U8_NEXT(bytes, i, std::int32_t(n), c);
        // An ill-formed sequence (which the whole text's mapping writes as U+FFFD), and a capital sigma
        // lower-cased, go to ICU with the whole text.
        if (c < 0 || (c == 0x3A3 && mapping == CaseMapping::lower)) return mapCaseOfAnyBytes(text, mapping);
        from = std::size_t(i);
        const CaseEntry& entry = caseEntry(c, mapping);
        if (entry.length == kLongMapping) [[unlikely]] {
            const std::string mapped = mappedCodePoint(c, mapping);
            if (out.size() < to + mapped.size() + (n - from) + kSlack)
                out.resize(std::max(out.size() * 2, to + mapped.size() + (n - from) + kSlack));
            put = out.data();
            std::memcpy(put + to, mapped.data(), mapped.size());
            to += mapped.size();
            continue;
        }
        if (out.size() < to + entry.length + (n - from) + kSlack) {
            out.resize(std::max(out.size() * 2, to + entry.length + (n - from) + kSlack));
            put = out.data();
        }
        std::memcpy(put + to, entry.bytes, sizeof entry.bytes);
        to += entry.length;
    }
    out.resize(to);
    return out;
}

} // namespace

std::string toLowerFull(std::string_view text) {
    return mapCase(text, CaseMapping::lower);
}
std::string toUpperFull(std::string_view text) {
    return mapCase(text, CaseMapping::upper);
}

namespace {
// An ASCII text copied at its length and its letters flipped, eight bytes at a time: each word read from
// the text, so that the last one may overlap the one before it.
std::string mapAsciiCase(std::string_view text, unsigned char first) {
    std::string out(text);
    char* const to = out.data();
    const std::size_t n = text.size();
    const auto flipWord = [&](std::size_t k) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + k, 8);
        word = flipAsciiLetters(word, first);
        std::memcpy(to + k, &word, 8);
    };
    if (n >= 8) {
        for (std::size_t k = 0; k + 8 <= n; k += 8)
            flipWord(k);
        flipWord(n - 8);
        return out;
    }
    for (std::size_t k = 0; k < n; ++k) {
        const auto u = static_cast<std::uint8_t>(to[k]);
        to[k] = char(u ^ (static_cast<std::uint8_t>(u - first) < 26 ? 0x20 : 0));
    }
    return out;
}
} // namespace

std::string toLowerAscii(std::string_view text) {
    return mapAsciiCase(text, 'A');
}
std::string toUpperAscii(std::string_view text) {
    return mapAsciiCase(text, 'a');
}

} // namespace tolvarine
