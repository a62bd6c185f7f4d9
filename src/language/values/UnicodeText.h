#pragma once
// Unicode text helpers shared by the lexer, the values and the built-in members: user-perceived
// characters (extended grapheme clusters, one character breaker for the whole core), canonical
// normalisation, full case mapping and UTF-8 checks. Texts are UTF-8 throughout.

#include "platform/Utf8.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tolvarine {

bool isAsciiText(std::string_view text);
// The bytes as UTF-8 text: each ill-formed sequence (its longest well-formed start, else one byte)
// replaced by U+FFFD, every other byte kept.
std::string replacingInvalidUtf8(std::string_view bytes);

// Calls `visit(context, begin, end)` with the byte range of each user-perceived character of `text`, in
// order. Invalid UTF-8 is segmented as U+FFFD but keeps its own bytes; a CR LF pair is one character.
using CharacterVisitor = void (*)(void* context, std::size_t begin, std::size_t end);
void visitCharacters(std::string_view text, CharacterVisitor visit, void* context);
// The same with any callable taking (begin, end).
template <class Visit> void forEachCharacter(std::string_view text, Visit&& visit) {
    using V = std::remove_reference_t<Visit>;
    visitCharacters(
        text, [](void* context, std::size_t begin, std::size_t end) { (*static_cast<V*>(context))(begin, end); },
        const_cast<void*>(static_cast<const void*>(&visit)));
}
// The user-perceived characters of a text, in order.
std::vector<std::string_view> characterViews(std::string_view text);
std::int64_t characterCount(std::string_view text);
// Where the last character of a non-empty text begins (0 for an empty one), found from its end.
std::size_t lastCharacterStart(std::string_view text);
// The count and the last character's start of a text, in one walk where the text is short.
struct CharacterTally {
    std::int64_t count = 0;
    std::size_t lastStart = 0;
};
CharacterTally tallyCharacters(std::string_view text);
// The characters of a text from the one beginning at `lastStart` on, and where the last of them begins,
// when the text was grown at byte `seam` (lastStart < seam <= its size, a code point's start) and the
// character at `lastStart` was the last before that: only the code points from the seam's on are read,
// and what the rules that look back need of those before it.
CharacterTally tallyAcrossSeam(std::string_view text, std::size_t lastStart, std::size_t seam);
// The bytes this thread has given the character break rules to read: what character work costs, for
// tests that check it grows no faster than the text.
std::uint64_t characterBytesRead();

// Steps through the character boundaries of a text from the start of any code point. The break rules
// (Unicode's, and ICU's for Indic conjuncts) run here a code point at a time on a table of the code
// points' properties, finding the boundaries ICU's break iterator finds (a test holds them to it). From
// a place known to be a boundary (the text's start, the end of the last step, or one given to
// `assumeBoundary`) nothing before it is read; from any other place the rules that look further back
// read back only as far as they must.
class CharacterWalker {
public:
    explicit CharacterWalker(std::string_view text) : text_(text) {}
    ~CharacterWalker();
    CharacterWalker(const CharacterWalker&) = delete;
    CharacterWalker& operator=(const CharacterWalker&) = delete;

    // The first character boundary after byte `from`, a code point's start before the end.
    std::size_t next(std::size_t from);
    // Tells the walker that a character begins at byte `at` (as one that the caller found before).
    void assumeBoundary(std::size_t at) { boundary_ = at; }

private:
    std::size_t step(std::size_t from);
    // What the rules that look back need to know of the text before byte `end` (> 0): where an emoji ZWJ
    // sequence stands, whether an odd number of regional indicators ends it, and where an Indic conjunct
    // stands.
    std::int8_t pictographAt(std::size_t end);
    bool oddIndicatorsAt(std::size_t end);
    std::int8_t conjunctAt(std::size_t end);

    std::string_view text_;
    std::uint64_t read_ = 0;
    std::size_t boundary_ = 0; // a place known to begin a character
};

// Byte offsets of a text's characters, found only as far as asked: the start of every kStep-th
// character, and the starts of the characters of the last stretch of kStep asked about, so that reading
// a text's characters in order costs a bounded walk each. Once a read goes back to an earlier stretch or
// skips one, the start of every character is kept (4 bytes a character, for as far as reads reach), so
// that reading backwards or at random costs a look-up each. Stays true while the text only grows at its
// end from a code point boundary: the boundaries before its last character never move then.
class CharacterIndex {
public:
    // Where character i of `text` begins; the text's size past its last character.
    std::size_t offset(std::string_view text, std::size_t i);
    // The number of the character that begins at byte `at` (the count at the text's end); none inside a
    // character.
    std::optional<std::size_t> characterAt(std::string_view text, std::size_t at);
    // The bytes the index holds beyond its own size.
    std::size_t memoryUsed() const {
        return marks_.capacity() * sizeof(std::size_t) + starts_.capacity() * sizeof(std::uint32_t);
    }

private:
    static constexpr std::size_t kStep = 32;
    // Walks one more step of marks; false at the text's end.
    bool extend(CharacterWalker& walk, std::string_view text);
    // Makes the stretch that begins at mark `mark` the one whose starts are kept.
    void enterBlock(std::size_t mark);
    // Finds one more start of the kept stretch; false at its end or the text's.
    bool growBlock(CharacterWalker& walk, std::string_view text);
    // Finds the starts of every character up to character `i` or byte `at`, whichever comes first.
    void growStarts(std::string_view text, std::size_t i, std::size_t at);

    std::vector<std::size_t> marks_; // marks_[j]: the start of character j * kStep
    // The size of the text whose end a walk from the last mark met (no further mark there), so that it
    // is not walked again while the text stays that long.
    std::size_t endMetAt_ = std::size_t(-1);
    // blockStarts_[k] (k < blockKnown_): the start of character block_ * kStep + k.
    std::size_t block_ = std::size_t(-1), blockKnown_ = 0;
    std::array<std::size_t, kStep> blockStarts_;
    // Once reads go out of order: starts_[i] the start of character i, for the characters found so far.
    bool everyStart_ = false;
    std::vector<std::uint32_t> starts_;
};

// Whether a character begins at byte `at` of a text (its start and its end count), reading only the
// code points around it (and back as far as the break rules that look back must).
bool isCharacterBoundary(std::string_view text, std::size_t at);

// Canonical composition (NFC); ASCII texts are returned unchanged.
std::string canonicalComposition(std::string_view text);
// Well-formed UTF-8 of code points before U+0300, where the combining marks begin: such a text is in
// composed form, and so is any join of two of them or of a composed text and one of them (no code point
// there decomposes or joins the one before it).
bool isComposedBeforeMarks(std::string_view text);
// Whether the text is in canonically composed form (canonicalComposition would return it unchanged).
bool isCanonicallyComposed(std::string_view text);
// The start and the end of a text's composed form, composed from only as much of the text as they need:
// of at least `atLeast` bytes (more than that for the start), unless they are the whole composed text,
// cut where a character begins and nothing composes across, so that the characters they hold are the
// whole composed text's (the end's first one beginning where it begins).
std::string composedHead(std::string_view text, std::size_t atLeast);
// The first place at or after byte `at` (or the text's end) where the text may be cut and its two sides
// composed apart, the joined results being the whole text's composed form.
std::size_t compositionCutAtOrAfter(std::string_view text, std::size_t at);
std::string composedTail(std::string_view text, std::size_t atLeast);
// Equality under canonical equivalence (letter case matters).
bool textsCanonicallyEqual(std::string_view a, std::string_view b);
// -1, 0 or 1: the code-point order of the canonically composed forms.
int compareTextsCanonically(std::string_view a, std::string_view b);
// textsCanonicallyEqual(text, the text of one ASCII byte `letter`), without composing either: only a text
// of that byte, or of one code point that decomposes to it (U+212A KELVIN SIGN to "K"), is.
bool equalsAsciiLetterCanonically(std::string_view text, unsigned char letter);

// Full Unicode lower-casing, independent of locale; ASCII texts take a fast path.
std::string toLowerFull(std::string_view text);
// Full Unicode upper-casing, independent of locale; ASCII texts take a fast path.
std::string toUpperFull(std::string_view text);
// The same of a text known to be ASCII (every byte below 0x80): its letters flipped in a copy of its
// length.
std::string toLowerAscii(std::string_view text);
std::string toUpperAscii(std::string_view text);

} // namespace tolvarine
