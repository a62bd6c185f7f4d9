#pragma once
// One contact as a vCard text: read (folded lines, quoted-printable soft breaks, escapes, groups,
// parameters), changed field by field, and written back with every line it did not change kept byte for
// byte (lines it cannot read and cards nested in it too), so nothing another program put on the card is
// lost.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvarine {

// The fields programs see: the first e-mail address, phone number and postal address only.
struct ContactFields {
    std::string firstName, lastName, email, phone, company, jobTitle, note;
    std::string street, city, postalCode, state, country;
    std::string birthday; // "yyyy-MM-dd", or empty
    bool imageAvailable = false;
};

class ContactCard {
public:
    // A card with no lines but its frame.
    ContactCard();
    // Nothing when the text holds no "BEGIN:VCARD" ... "END:VCARD".
    static std::optional<ContactCard> parse(std::string_view text);
    // Where each card of a file's text begins and ends (whole lines; a card nested in a card is part of
    // it), in order.
    static std::vector<std::pair<std::size_t, std::size_t>> split(std::string_view text);
    std::string text() const;

    ContactFields fields() const;
    // Every e-mail address and phone number, for the searches.
    std::vector<std::string> all(std::string_view name) const;
    // The card's groups (CATEGORIES), in order.
    std::vector<std::string> categories() const;
    std::string uid() const;

    void setUid(const std::string& uid);
    void setNames(const std::string& first, const std::string& last);
    // A single-valued text field (ORG, TITLE, NOTE, BDAY): replaced, or added when missing.
    void setText(std::string_view name, const std::string& value);
    // The first EMAIL or TEL: its value replaced keeping its label; added with `label` when there is none.
    void setFirst(std::string_view name, const std::string& value, std::string_view label);
    // The first ADR: street, city, state, postal code and country replaced, its label and other parts kept.
    void setFirstAddress(const ContactFields& address);

private:
    struct Line {
        std::string group;  // "item1" of "item1.EMAIL", or empty
        std::string name;   // upper case
        std::string params; // ";TYPE=HOME" as written, or empty
        std::string value;  // as written (escaped)
        // The line's text as read, its continuation lines and line ends included; written back as it is
        // until the line is changed. A line that is not read (no name, a nested card) has only this.
        std::string raw;
    };
    const Line* first(std::string_view name) const;
    Line* first(std::string_view name);
    Line& add(std::string_view name, std::string params);
    std::vector<Line> lines;
};

// vCard text escaping of one value: "\" ";" "," and line breaks.
std::string escapeVCardText(std::string_view text);
std::string unescapeVCardText(std::string_view text);

} // namespace tolvarine
