/*
 * Reads a vCard into a list of property lines, answers questions about them, and writes the list
 * back as text. Parsing keeps each line's original text in `raw` beside its split group, name,
 * parameters and value; writing prefers `raw` and composes a line from its pieces when `raw` is
 * empty. Every setter therefore clears `raw` after changing a value, and untouched properties come
 * out as they were read. Values stay escaped inside the lines: getters unescape on the way out,
 * setters escape on the way in. Text holding several cards goes through `split` first, since
 * `parse` stops at the end of one card.
 */
#include "stdlib/net/ContactCard.h"

#include <algorithm>
#include <utility>

namespace tolvarine {

namespace {

// Changes ASCII letters alone, independent of the locale, so the bytes of UTF-8 characters pass
// through untouched.
std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    }
    return out;
}

// The parts of a structured value (N, ADR), split at ";" that are not escaped, still escaped.
std::vector<std::string> parts(std::string_view value) {
    // Starting with one empty part means the result has at least one element, even for an empty
    // value, so callers may take [0]. "a;b\;c;" gives "a", "b\;c" and "".
    std::vector<std::string> out(1);
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            // The backslash and the character after it are copied as a pair, so an escaped ";" is
            // not seen as a separator and the text can be joined again unchanged.
            out.back() += value.substr(i, 2);
            ++i;
        } else if (value[i] == ';') {
            out.emplace_back();
        } else {
            out.back() += value[i];
        }
    }
    return out;
}

// Unescapes one component; an index past the end reads as empty, because cards may leave out
// trailing components.
std::string part(const std::vector<std::string>& all, std::size_t index) {
    return index < all.size() ? unescapeVCardText(all[index]) : std::string();
}

// The inverse of `parts`: components must still be escaped here, or a ";" inside one would become
// a separator.
std::string joined(const std::vector<std::string>& all) {
    std::string out;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (i) out += ';';
        out += all[i];
    }
    return out;
}

} // namespace

std::string escapeVCardText(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' || c == ';' || c == ',') {
            out += '\\';
            out += c;
        } else if (c == '\r') {
            // CR LF counts as one line break, so the LF is skipped; a lone CR or LF also becomes
            // one "\n" escape. Reading the value back gives LF for all three.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += "\\n";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

std::string unescapeVCardText(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            // Pairs are consumed from the left, so an escaped backslash followed by "n" yields a
            // backslash and an "n", not a line break. For other escapes the backslash is dropped;
            // one at the very end of the text is kept.
            const char next = text[++i];
            out += next == 'n' || next == 'N' ? '\n' : next;
        } else {
            out += text[i];
        }
    }
    return out;
}

ContactCard::ContactCard() {
    // A new card starts with its version; the empty `raw` makes `text` compose the line from name
    // and value.
    lines.push_back({"", "VERSION", "", "3.0", ""});
}

namespace {

struct PhysicalLine {
    std::string_view raw;  // with its line end
    std::string_view text; // without it
};

// The views point into `text`, which must outlive the result. The `raw` pieces cover the input
// without gaps, so their sizes add up to offsets, which `split` relies on. A last line without a
// line end is still returned.
std::vector<PhysicalLine> physicalLines(std::string_view text) {
    std::vector<PhysicalLine> lines;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        end = end == std::string_view::npos ? text.size() : end + 1;
        std::string_view line = text.substr(at, end - at);
        std::string_view bare = line;
        while (!bare.empty() && (bare.back() == '\n' || bare.back() == '\r'))
            bare.remove_suffix(1);
        lines.push_back({line, bare});
        at = end;
    }
    return lines;
}

bool isCardFrame(std::string_view line, std::string_view word) {
    // "BEGIN:VCARD" / "END:VCARD", in any case, blanks after it allowed.
    const std::string head = upper(line.substr(0, word.size() + 6));
    std::string_view rest = line.substr(std::min(line.size(), word.size() + 6));
    return head == upper(std::string(word) + ":VCARD") && rest.find_first_not_of(" \t") == std::string_view::npos;
}

// Where the name part of a content line ends: the first ":" outside a quoted parameter value.
std::size_t nameEnd(std::string_view line) {
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        // For TEL;X="a:b":5 the colon at index 8 lies inside quotes and is passed over; the result
        // is 11.
        if (line[i] == '"') quoted = !quoted;
        if (line[i] == ':' && !quoted) return i;
    }
    return std::string_view::npos;
}

bool isQuotedPrintable(std::string_view head) {
    // Searches the whole head, so both "ENCODING=QUOTED-PRINTABLE" and the bare parameter are
    // recognised.
    return upper(head).find("QUOTED-PRINTABLE") != std::string::npos;
}

} // namespace

// Gives the [begin, end) byte offsets of each outermost card. "BEGIN:VCARD" and "END:VCARD", each
// with CR LF, give (0, 24). A card left open at the end of the text yields nothing.
std::vector<std::pair<std::size_t, std::size_t>> ContactCard::split(std::string_view text) {
    std::vector<std::pair<std::size_t, std::size_t>> cards;
    int depth = 0;
    std::size_t begin = 0, at = 0;
    for (const PhysicalLine& line : physicalLines(text)) {
        if (isCardFrame(line.text, "BEGIN")) {
            // Depth keeps a nested card from starting a range of its own; an END seen at depth 0
            // is ignored.
            if (depth++ == 0) begin = at;
        } else if (isCardFrame(line.text, "END") && depth > 0) {
            if (--depth == 0) cards.emplace_back(begin, at + line.raw.size());
        }
        at += line.raw.size();
    }
    return cards;
}

std::optional<ContactCard> ContactCard::parse(std::string_view text) {
    const std::vector<PhysicalLine> physical = physicalLines(text);
    ContactCard card;
    // Drops the VERSION line the constructor added, otherwise the card's own would be a second
    // one.
    card.lines.clear();
    bool open = false, closed = false;
    for (std::size_t i = 0; i < physical.size() && !closed; ++i) {
        if (!open) {
            open = isCardFrame(physical[i].text, "BEGIN");
            continue;
        }
        if (isCardFrame(physical[i].text, "END")) {
            closed = true;
            break;
        }
        // One logical line: its physical lines (folded lines, quoted-printable soft breaks, a card nested
        // after an AGENT line) kept as they were written.
        std::string logical(physical[i].text);
        std::string raw(physical[i].raw);
        // Found before the continuation lines are joined, because whether a trailing "=" continues
        // the line depends on the parameters before the colon.
        const std::size_t colon = nameEnd(logical);
        const bool quotedPrintable = colon != std::string::npos && isQuotedPrintable(logical.substr(0, colon));
        while (i + 1 < physical.size()) {
            const std::string_view next = physical[i + 1].text;
            const bool folded = !next.empty() && (next[0] == ' ' || next[0] == '\t');
            // The "=" test looks at the joined text so far, so a value may run over many lines.
            // The card's END line is not taken as a continuation, even when the last value ends in
            // "=".
            const bool softBreak = quotedPrintable && !logical.empty() && logical.back() == '=' &&
                                   !isCardFrame(next, "END");
            if (!folded && !softBreak) break;
            // The one leading blank marks the fold and is not part of the value; `raw` keeps it.
            if (folded) logical += next.substr(1);
            else {
                logical.pop_back();
                logical += next;
            }
            raw += physical[++i].raw;
        }
        // Must come before the split at the colon, as "BEGIN:VCARD" would otherwise be stored as a
        // property named BEGIN and the nested END would close the outer card.
        if (isCardFrame(logical, "BEGIN")) {
            // A card inside the card (vCard 2.1's AGENT): kept whole, not read.
            int depth = 1;
            while (depth > 0 && i + 1 < physical.size()) {
                const std::string_view next = physical[++i].text;
                raw += physical[i].raw;
                if (isCardFrame(next, "BEGIN")) ++depth;
                else if (isCardFrame(next, "END")) --depth;
            }
            card.lines.push_back({"", "", "", "", std::move(raw)});
            continue;
        }
        if (colon == std::string::npos) {
            // Stored without a name, so lookups by property name pass over it while `text` still
            // writes it. Empty lines are dropped.
            if (!logical.empty()) card.lines.push_back({"", "", "", "", std::move(raw)});
            continue;
        }
        const std::string head = logical.substr(0, colon);
        std::string value = logical.substr(colon + 1);
        const std::size_t semicolon = head.find(';');
        std::string name = head.substr(0, semicolon);
        std::string params = semicolon == std::string::npos ? std::string() : head.substr(semicolon);
        std::string group;
        // "item1.TEL" becomes group "item1" and name "TEL". The name is stored in upper case,
        // which lets lookups compare exactly.
        if (const std::size_t dot = name.find('.'); dot != std::string::npos) {
            group = name.substr(0, dot);
            name = name.substr(dot + 1);
        }
        card.lines.push_back({std::move(group), upper(name), std::move(params), std::move(value), std::move(raw)});
    }
    // Text without a BEGIN, or with a card that is not closed, gives no card rather than a partial
    // one.
    if (!closed) return std::nullopt;
    return card;
}

std::string ContactCard::text() const {
    std::string out = "BEGIN:VCARD\r\n";
    for (const Line& line : lines) {
        // `raw` wins over the pieces, so a change to `value` shows up here after `raw` has been
        // cleared. A missing line feed is added to keep the next property on its own line.
        if (!line.raw.empty()) {
            out += line.raw;
            if (line.raw.back() != '\n') out += "\r\n";
            continue;
        }
        if (!line.group.empty()) out += line.group + ".";
        out += line.name + line.params + ":" + line.value + "\r\n";
    }
    out += "END:VCARD\r\n";
    return out;
}

const ContactCard::Line* ContactCard::first(std::string_view name) const {
    // The comparison is exact, so `name` must be in upper case. Of repeated properties the first
    // in card order is found.
    auto found = std::find_if(lines.begin(), lines.end(), [&](const Line& l) { return l.name == name; });
    return found == lines.end() ? nullptr : &*found;
}

ContactCard::Line* ContactCard::first(std::string_view name) {
    // Casting const away is sound because this overload runs on a non-const card.
    return const_cast<Line*>(std::as_const(*this).first(name));
}

// The reference, and pointers from `first`, hold until the next `add`, since growing the vector
// can move its lines.
ContactCard::Line& ContactCard::add(std::string_view name, std::string params) {
    lines.push_back({"", std::string(name), std::move(params), "", ""});
    return lines.back();
}

// Takes the first property of each kind; what the card lacks stays empty.
ContactFields ContactCard::fields() const {
    ContactFields f;
    const auto text = [&](std::string_view name) {
        const Line* line = first(name);
        return line ? unescapeVCardText(line->value) : std::string();
    };
    if (const Line* n = first("N")) {
        const std::vector<std::string> names = parts(n->value);
        f.lastName = part(names, 0);
        f.firstName = part(names, 1);
    }
    f.email = text("EMAIL");
    f.phone = text("TEL");
    // Split before unescaping, so "A\;B;Sales" gives the company "A;B" and leaves the department
    // out.
    f.company = parts(first("ORG") ? first("ORG")->value : "")[0];
    f.company = unescapeVCardText(f.company);
    f.jobTitle = text("TITLE");
    f.note = text("NOTE");
    if (const Line* adr = first("ADR")) {
        const std::vector<std::string> address = parts(adr->value);
        f.street = part(address, 2);
        f.city = part(address, 3);
        f.state = part(address, 4);
        f.postalCode = part(address, 5);
        f.country = part(address, 6);
    }
    f.birthday = text("BDAY");
    // "19850412" and "1985-04-12T..." are read as their date.
    if (f.birthday.size() == 8 && f.birthday.find_first_not_of("0123456789") == std::string::npos)
        f.birthday = f.birthday.substr(0, 4) + "-" + f.birthday.substr(4, 2) + "-" + f.birthday.substr(6, 2);
    if (f.birthday.size() > 10 && f.birthday[10] == 'T') f.birthday.resize(10);
    f.imageAvailable = first("PHOTO") != nullptr;
    return f;
}

std::vector<std::string> ContactCard::all(std::string_view name) const {
    std::vector<std::string> out;
    for (const Line& line : lines) {
        if (line.name == name) out.push_back(unescapeVCardText(line.value));
    }
    return out;
}

std::vector<std::string> ContactCard::categories() const {
    std::vector<std::string> out;
    for (const Line& line : lines) {
        if (line.name != "CATEGORIES") continue;
        std::string current;
        for (std::size_t i = 0; i < line.value.size(); ++i) {
            if (line.value[i] == '\\' && i + 1 < line.value.size()) {
                // Escapes stay intact until the value is split: "a\,b,c" gives "a,b" and "c".
                // Unescaping first would make three categories.
                current += line.value.substr(i, 2);
                ++i;
            } else if (line.value[i] == ',') {
                out.push_back(unescapeVCardText(current));
                current.clear();
            } else {
                current += line.value[i];
            }
        }
        out.push_back(unescapeVCardText(current));
    }
    // Empty entries, as from "x,,y" or an empty value, are removed.
    std::erase_if(out, [](const std::string& c) { return c.empty(); });
    return out;
}

std::string ContactCard::uid() const {
    const Line* line = first("UID");
    return line ? unescapeVCardText(line->value) : std::string();
}

void ContactCard::setUid(const std::string& uid) {
    setText("UID", uid);
}

void ContactCard::setNames(const std::string& firstName, const std::string& lastName) {
    Line* n = first("N");
    if (!n) n = &add("N", "");
    std::vector<std::string> names = parts(n->value);
    // Grows to the five components of N but does not cut longer values, and the others keep their
    // text: "Doe;Jane;Q" set to Ann Roe becomes "Roe;Ann;Q;;".
    names.resize(std::max<std::size_t>(names.size(), 5));
    names[0] = escapeVCardText(lastName);
    names[1] = escapeVCardText(firstName);
    n->value = joined(names);
    n->raw.clear();
    // The display name is trimmed, so a missing first or last name leaves no stray blank; with
    // both empty, FN is written empty.
    std::string full = firstName + " " + lastName;
    const std::size_t begin = full.find_first_not_of(" \t");
    full = begin == std::string::npos ? std::string()
                                      : full.substr(begin, full.find_last_not_of(" \t") - begin + 1);
    // May add a line and so invalidate `n`, which is why N is finished first.
    setText("FN", full);
}

void ContactCard::setText(std::string_view name, const std::string& value) {
    Line* line = first(name);
    if (!line) line = &add(name, "");
    // An existing line keeps its group, parameters and place in the card; later lines of the same
    // name are not touched.
    line->value = escapeVCardText(value);
    line->raw.clear();
}

void ContactCard::setFirst(std::string_view name, const std::string& value, std::string_view label) {
    Line* line = first(name);
    // `label` matters for a newly added line; an existing one keeps the type it has.
    if (!line) line = &add(name, ";TYPE=" + std::string(label));
    line->value = escapeVCardText(value);
    line->raw.clear();
}

void ContactCard::setFirstAddress(const ContactFields& address) {
    Line* adr = first("ADR");
    if (!adr) adr = &add("ADR", ";TYPE=HOME");
    std::vector<std::string> fields = parts(adr->value);
    // Seven components are needed for the indexes below. The first two, post office box and
    // extended address, are carried over from the existing value.
    fields.resize(std::max<std::size_t>(fields.size(), 7));
    fields[2] = escapeVCardText(address.street);
    fields[3] = escapeVCardText(address.city);
    fields[4] = escapeVCardText(address.state);
    fields[5] = escapeVCardText(address.postalCode);
    fields[6] = escapeVCardText(address.country);
    adr->value = joined(fields);
    adr->raw.clear();
}

} // namespace tolvarine
