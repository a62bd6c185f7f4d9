// Contacts: the user's address book, kept here as one vCard 3.0 file per contact in a folder of the user's
// (the host's contactsFolder setting, else "Contacts" in the user's data folder). Groups are the cards'
// categories. Access needs the user's consent through the host. Failures write one "[ERROR] " line and
// give a neutral value; nothing throws.
#include "stdlib/core/ModuleSupport.h"
#include "stdlib/net/ContactCard.h"
#include "stdlib/net/PersonalStoreFolder.h"

#include <QString>
#include <QUuid>
#include <algorithm>
#include <memory>

namespace tolvarine {

namespace {

// Turns the vCard files of the store folder into Contact objects and writes changes on those
// objects back. Reading goes through loadCards, which parses and sorts the whole store on each
// call; the searches, All, Count and Groups build on it and keep no cache. Each Contact object
// carries plain properties for the program to edit, plus a ContactRecord shared by its Save and
// Delete that remembers which card it came from and the field values last read or saved. Save
// reads the file again, puts only the differences from those values on the card and splices the
// card back, so a card must have been saved or loaded before Delete can find it.
constexpr std::string_view kCardExtension = ".vcf";

// Writes the error line itself, so a caller only has to return its own neutral value when this
// gives false.
bool accessGranted(Interpreter& interpreter) {
    if (interpreter.host().personalDataAccess(PersonalData::contacts)) return true;
    writeModuleError(interpreter, "Contacts access denied");
    return false;
}

std::optional<std::filesystem::path> storeFolder(Interpreter& interpreter, std::string& error) {
    return personalStoreFolder(interpreter, RunSetting::contactsFolder, "Contacts", error);
}

// The file name and the index together name one card, since a file may hold several. The fields
// are worked out once here and then serve the sorting, the searches and the Contact object.
struct StoredCard {
    std::string identifier; // the file's name without ".vcf"
    std::size_t index = 0;  // which card of the file
    ContactCard card;
    ContactFields fields;
};

// Every card of the store, ordered by last and first name. Files that are no vCard are passed over.
std::optional<std::vector<StoredCard>> loadCards(Interpreter& interpreter, std::string& error) {
    // On failure the reason is left in `error` and nothing is printed, so that each caller can put
    // its own words in front of it.
    const std::optional<std::filesystem::path> folder = storeFolder(interpreter, error);
    if (!folder) return std::nullopt;
    std::vector<StoredCard> cards;
    std::error_code problem;
    for (const auto& entry : std::filesystem::directory_iterator(*folder, problem)) {
        const std::filesystem::path& path = entry.path();
        if (path.extension() != kCardExtension) continue;
        const std::optional<std::string> text = readStoreFile(path);
        // A file that cannot be read is skipped rather than failing the call, so one bad file does
        // not hide the other contacts.
        if (!text) continue;
        const auto spans = ContactCard::split(*text);
        // The index counts every span of the file, also those that do not parse. findCard counts
        // the same way, so an index stored here still points at the same card there.
        for (std::size_t index = 0; index < spans.size(); ++index) {
            const auto [begin, end] = spans[index];
            std::optional<ContactCard> card =
                ContactCard::parse(std::string_view(*text).substr(begin, end - begin));
            if (!card) continue;
            // Taken before the card is moved into the list on the next line; a moved-from card
            // could no longer give its fields.
            ContactFields fields = card->fields();
            cards.push_back({path.stem().string(), index, std::move(*card), std::move(fields)});
        }
    }
    if (problem) {
        error = problem.message();
        return std::nullopt;
    }
    // Directory order is unspecified and std::sort does not keep equal elements in order, so the
    // identifier and index break ties: two contacts with the same name come out in the same order
    // on each call. Names compare by code unit, so "Zed" sorts before "adam".
    std::sort(cards.begin(), cards.end(), [](const StoredCard& a, const StoredCard& b) {
        return std::tie(a.fields.lastName, a.fields.firstName, a.identifier, a.index) <
               std::tie(b.fields.lastName, b.fields.firstName, b.identifier, b.index);
    });
    return cards;
}

// A property that is missing reads as empty text, and a value of another type is read through its
// description.
std::string propertyText(const TolvarineInstance& object, std::string_view name) {
    const TolvarineValue* value = object.properties.find(name);
    return value ? value->description() : std::string();
}

std::string trimmedBlanks(const std::string& text) {
    const std::size_t begin = text.find_first_not_of(" \t");
    // Text of blanks alone ends here; without this check substr would be given npos as its start
    // and throw.
    if (begin == std::string::npos) return {};
    // For "  Ann " the first kept character is at 2 and the last at 4, so the length is 4 - 2 + 1
    // = 3.
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// Accepts only a real calendar day written as "yyyy-MM-dd" with ASCII digits.
bool isDateText(const std::string& text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    // Checks every position but the two hyphens. This must come before std::stoi, which throws on
    // text that does not start with a number.
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    const int year = std::stoi(text.substr(0, 4)), month = std::stoi(text.substr(5, 2)),
              day = std::stoi(text.substr(8, 2));
    // February has 29 here so that the range check lets leap days through; the last line then
    // refuses them in other years. "2023-02-29" fails because 2023 % 4 is 3, "1900-02-29" because
    // 1900 divides by 100 but not by 400, and "2000-02-29" passes.
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return false;
    return !(month == 2 && day == 29 && (year % 4 != 0 || (year % 100 == 0 && year % 400 != 0)));
}

// The fields a program object holds now.
ContactFields fieldsOf(const TolvarineInstance& object) {
    // The names must match those makeContactObject sets, as a misspelt one would silently read as
    // empty and look like a change. ImageAvailable is not read, so a program's change to it never
    // reaches the card.
    ContactFields f;
    f.firstName = propertyText(object, "FirstName");
    f.lastName = propertyText(object, "LastName");
    f.email = propertyText(object, "Email");
    f.phone = propertyText(object, "Phone");
    f.company = propertyText(object, "Company");
    f.jobTitle = propertyText(object, "JobTitle");
    f.note = propertyText(object, "Note");
    f.street = propertyText(object, "Street");
    f.city = propertyText(object, "City");
    f.postalCode = propertyText(object, "PostalCode");
    f.state = propertyText(object, "State");
    f.country = propertyText(object, "Country");
    f.birthday = propertyText(object, "Birthday");
    return f;
}

// Writes onto the card the fields the program changed since `before` (everything it set, for a new card).
// A changed e-mail address, phone number or postal address replaces only the first one, keeping its
// label and the others; an empty one leaves them as they are.
void applyChanges(ContactCard& card, const ContactFields& now, const ContactFields& before) {
    // Both names go together even when one changed, because setNames takes the pair.
    if (now.firstName != before.firstName || now.lastName != before.lastName)
        card.setNames(now.firstName, now.lastName);
    // Pointers to members let one loop compare and write the three fields. Unlike the e-mail
    // address and phone number below, these are passed on even when the program emptied them.
    const std::pair<const char*, std::string ContactFields::*> texts[] = {{"ORG", &ContactFields::company},
                                                                          {"TITLE", &ContactFields::jobTitle},
                                                                          {"NOTE", &ContactFields::note}};
    for (auto [name, field] : texts) {
        if (now.*field != before.*field) card.setText(name, now.*field);
    }
    if (now.email != before.email && !now.email.empty()) card.setFirst("EMAIL", now.email, "HOME");
    if (now.phone != before.phone && !now.phone.empty()) card.setFirst("TEL", now.phone, "VOICE");
    // Ties references to the five parts, so two addresses compare part by part without copying. A
    // change in any one part makes the whole address count as changed.
    const auto address = [](const ContactFields& f) {
        return std::tie(f.street, f.city, f.postalCode, f.state, f.country);
    };
    const bool anyAddress = !(now.street + now.city + now.postalCode + now.state + now.country).empty();
    if (address(now) != address(before) && anyAddress) card.setFirstAddress(now);
    // A birthday that is empty or no real date is not written, and the BDAY the card has stays.
    if (now.birthday != before.birthday && isDateText(now.birthday)) card.setText("BDAY", now.birthday);
}

// What a contact object's Save and Delete share: where its card is, and the fields as last read or saved.
struct ContactRecord {
    std::string identifier; // empty until the first Save
    std::size_t index = 0;  // the card's place in its file
    std::string uid;        // the card's UID as read, to find it again when the file has changed
    ContactFields saved;
};

// A card's place in a file that holds it, found by its UID (else by its place); the whole text read.
struct CardInFile {
    std::string text;
    std::size_t begin = 0, end = 0, count = 0;
    ContactCard card;
};

// Gives nothing when the file cannot be read or holds no matching card. The offsets belong to the
// text returned with them, so they must be used on that text and not on a later reading of the
// file.
std::optional<CardInFile> findCard(const std::filesystem::path& file, const ContactRecord& record) {
    std::optional<std::string> text = readStoreFile(file);
    if (!text) return std::nullopt;
    const auto spans = ContactCard::split(*text);
    std::optional<CardInFile> found;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        std::optional<ContactCard> card = ContactCard::parse(
            std::string_view(*text).substr(spans[i].first, spans[i].second - spans[i].first));
        if (!card) continue;
        // The UID finds the card after others were added or removed before it: a card read at
        // index 1 is still found once it has moved to index 0. The index decides only for a card
        // read without a UID. If two cards share a UID, the first one is taken.
        const bool same = record.uid.empty() ? i == record.index : card->uid() == record.uid;
        if (same) {
            found =
                CardInFile{std::string(), spans[i].first, spans[i].second, spans.size(), std::move(*card)};
            break;
        }
    }
    // Moved only after the loop, since the string views parsed there point into this text. The
    // begin and end are offsets, so they stay valid after the move.
    if (found) found->text = std::move(*text);
    return found;
}

// `stored` is null for a contact that is not in the store yet; its record then has an empty
// identifier, which is what Save and Delete test for.
TolvarineValue makeContactObject(const StoredCard* stored, const ContactFields& f) {
    InstanceRef object = TolvarineInstance::make("Contact");
    const std::pair<const char*, const std::string*> texts[] = {
        {"FirstName", &f.firstName}, {"LastName", &f.lastName}, {"Email", &f.email}, {"Phone", &f.phone},
        {"Company", &f.company},     {"JobTitle", &f.jobTitle}, {"Note", &f.note}};
    for (auto [name, value] : texts)
        object->properties.set(name, TolvarineValue::makeText(*value));
    object->properties.set("ImageAvailable", TolvarineValue::makeBoolean(f.imageAvailable));
    const std::pair<const char*, const std::string*> address[] = {
        {"Street", &f.street}, {"City", &f.city},       {"PostalCode", &f.postalCode},
        {"State", &f.state},   {"Country", &f.country}, {"Birthday", &f.birthday}};
    for (auto [name, value] : address)
        object->properties.set(name, TolvarineValue::makeText(*value));

    auto record = std::make_shared<ContactRecord>(
        stored ? ContactRecord{stored->identifier, stored->index, stored->card.uid(), f}
               : ContactRecord{"", 0, "", f});
    // The methods belong to the object, so a counted reference back to it would keep it alive for
    // good. They share this plain pointer instead, which is cleared when the object ends; a
    // FullName or Save kept longer then gives empty text or False.
    auto self = std::make_shared<TolvarineInstance*>(object.get());
    whenInstanceEnds(*object, [self] { *self = nullptr; });
    object->addMethod("FullName", "Contact.FullName", 0, [self](Arguments, Interpreter&) {
        if (!*self) return TolvarineValue::makeText("");
        // The trim removes the joining blank when one name is missing: "Ann" and "" give "Ann",
        // and two empty names give empty text.
        return TolvarineValue::makeText(
            trimmedBlanks(propertyText(**self, "FirstName") + " " + propertyText(**self, "LastName")));
    });
    object->addMethod("Save", "Contact.Save", 0, [record, self](Arguments, Interpreter& in) {
        if (!*self) return TolvarineValue::makeBoolean(false);
        // Reads the properties at the time of the call, so whatever the program assigned since the
        // object was made is included.
        const ContactFields now = fieldsOf(**self);
        const bool isNew = record->identifier.empty();
        const std::string failure = isNew ? "Failed to save contact: " : "Failed to update contact: ";
        std::string error;
        const std::optional<std::filesystem::path> folder = storeFolder(in, error);
        if (!folder) {
            writeModuleError(in, failure + error);
            return TolvarineValue::makeBoolean(false);
        }
        // Taken before the file is read and held until the method returns, so that another writer
        // using this lock cannot change the file between the reading and the writing, which would
        // lose its change.
        StoreWriterLock lock(*folder);
        ContactCard card;
        // A local copy, put into the record only after the write succeeded. A first Save that
        // fails leaves the contact unsaved, and the next try starts again as a new one.
        std::string identifier = record->identifier;
        std::optional<CardInFile> stored;
        if (isNew) {
            // The same UUID becomes the file name and the card's UID, so a later findCard can
            // recognise the card by its UID.
            identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
            card.setUid(identifier);
        } else {
            // The card is read afresh instead of kept from loading, so fields another program
            // changed meanwhile survive unless this program changed them too.
            stored = findCard(*folder / (identifier + std::string(kCardExtension)), *record);
            if (!stored) {
                writeModuleError(in, failure + "The contact could not be found.");
                return TolvarineValue::makeBoolean(false);
            }
            card = std::move(stored->card);
        }
        // A new card is compared with empty fields, so everything the program filled in counts as
        // changed, including the names given to Create. A stored card is compared with the values
        // last read or saved.
        applyChanges(card, now, isNew ? ContactFields{} : record->saved);
        // Needed for a contact with no name at all: both names equal the empty ones, so
        // applyChanges would not have set them.
        if (isNew) card.setNames(now.firstName, now.lastName);
        // The other cards of the file stay as they were.
        std::string content = card.text();
        // Replaces just the card's own span. If a file holds cards at 0 to 120 and 120 to 260 and
        // the second is saved, the first 120 bytes are written back untouched, whatever the new
        // length of the second.
        if (stored) content = stored->text.replace(stored->begin, stored->end - stored->begin, content);
        error = writeStoreFile(*folder / (identifier + std::string(kCardExtension)), content);
        if (!error.empty()) {
            writeModuleError(in, failure + error);
            return TolvarineValue::makeBoolean(false);
        }
        // From here on the contact counts as stored: the next Save updates this card and writes
        // only what changes after `now`, and Delete can find it.
        record->identifier = identifier;
        record->uid = card.uid();
        record->saved = now;
        return TolvarineValue::makeBoolean(true);
    });
    // Needs only the record and not the object, so it still works when the method outlives its
    // contact.
    object->addMethod("Delete", "Contact.Delete", 0, [record](Arguments, Interpreter& in) {
        if (record->identifier.empty()) {
            writeModuleError(in, "Cannot delete unsaved contact");
            return TolvarineValue::makeBoolean(false);
        }
        std::string error;
        const std::optional<std::filesystem::path> folder = storeFolder(in, error);
        if (folder) {
            StoreWriterLock lock(*folder);
            const std::filesystem::path file = *folder / (record->identifier + std::string(kCardExtension));
            std::optional<CardInFile> stored = findCard(file, *record);
            // The count includes cards that do not parse, so a file is removed whole only when
            // this card is the only one in it.
            if (stored && stored->count > 1) {
                // Only this card goes; the file keeps the others.
                error = writeStoreFile(file, stored->text.erase(stored->begin, stored->end - stored->begin));
                if (error.empty()) return TolvarineValue::makeBoolean(true);
            } else {
                std::error_code problem;
                // `stored` is tested first, so a file in which the card was not found is never
                // removed. remove gives false without an error code when the file is already gone,
                // and the next line then reports the contact as not found.
                if (stored && std::filesystem::remove(file, problem))
                    return TolvarineValue::makeBoolean(true);
                error = problem ? problem.message() : "The contact could not be found.";
            }
        }
        // Reached by each failure above, with `error` holding the reason from the folder, the
        // write or the removal.
        writeModuleError(in, "Failed to delete contact: " + error);
        return TolvarineValue::makeBoolean(false);
    });
    return TolvarineValue::makeObject(object);
}

// Qt's case folding also covers letters outside ASCII, which a byte-wise lower-casing would miss.
QString folded(const std::string& text) {
    return QString::fromStdString(text).toCaseFolded();
}

std::string digitsOf(const std::string& text) {
    std::string digits;
    for (char c : text) {
        if (c >= '0' && c <= '9') digits += c;
    }
    return digits;
}

// The contacts whose card `matches` accepts, or an empty array after the error line.
template <class Matches>
TolvarineValue matching(Interpreter& interpreter, const char* failure, Matches matches) {
    std::string error;
    const std::optional<std::vector<StoredCard>> cards = loadCards(interpreter, error);
    if (!cards) {
        writeModuleError(interpreter, failure + error);
        return TolvarineValue::makeArray();
    }
    std::vector<TolvarineValue> found;
    for (const StoredCard& stored : *cards) {
        if (matches(stored)) found.push_back(makeContactObject(&stored, stored.fields));
    }
    return TolvarineValue::makeArray(std::move(found));
}

TolvarineValue search(Arguments args, Interpreter& interpreter) {
    if (!accessGranted(interpreter)) return TolvarineValue::makeArray();
    const QString wanted = folded(args[0].description());
    return matching(interpreter, "Search failed: ", [&](const StoredCard& c) {
        const QString full = folded(c.fields.firstName + " " + c.fields.lastName);
        // Both orders are tried, so "ann lee" and "lee ann" each find Ann Lee. An empty search
        // text is contained in any name and so gives all contacts.
        return full.contains(wanted) || folded(c.fields.lastName + " " + c.fields.firstName).contains(wanted);
    });
}

TolvarineValue searchByEmail(Arguments args, Interpreter& interpreter) {
    if (!accessGranted(interpreter)) return TolvarineValue::makeArray();
    const QString wanted = folded(trimmedBlanks(args[0].description()));
    return matching(interpreter, "Search failed: ", [&](const StoredCard& c) {
        const auto emails = c.card.all("EMAIL");
        // Without the test for an empty text, a blank argument would match cards that have an
        // empty EMAIL line. The whole address must match, apart from case and surrounding blanks.
        return !wanted.isEmpty() && std::any_of(emails.begin(), emails.end(), [&](const std::string& e) {
            return folded(trimmedBlanks(e)) == wanted;
        });
    });
}

TolvarineValue searchByPhone(Arguments args, Interpreter& interpreter) {
    if (!accessGranted(interpreter)) return TolvarineValue::makeArray();
    // Only the digits count, so "+1 555-0100" becomes "15550100" and matches "1 (555) 0100". They
    // must all agree: "555-0100" does not find that number. An argument without digits finds
    // nothing.
    const std::string wanted = digitsOf(args[0].description());
    return matching(interpreter, "Search failed: ", [&](const StoredCard& c) {
        const auto phones = c.card.all("TEL");
        return !wanted.empty() && std::any_of(phones.begin(), phones.end(),
                                              [&](const std::string& p) { return digitsOf(p) == wanted; });
    });
}

TolvarineValue all(Arguments, Interpreter& interpreter) {
    if (!accessGranted(interpreter)) return TolvarineValue::makeArray();
    return matching(interpreter, "Failed to fetch contacts: ", [](const StoredCard&) { return true; });
}

TolvarineValue count(Arguments, Interpreter& interpreter) {
    if (!accessGranted(interpreter)) return TolvarineValue::makeInteger(0);
    // The cards All() gives: every card of every readable file, not the files.
    std::string error;
    const std::optional<std::vector<StoredCard>> cards = loadCards(interpreter, error);
    if (!cards) {
        writeModuleError(interpreter, "Failed to count contacts: " + error);
        return TolvarineValue::makeInteger(0);
    }
    return TolvarineValue::makeInteger(std::int64_t(cards->size()));
}

// Writes nothing to the store; the contact exists only as an object until its Save is called.
TolvarineValue create(Arguments args, Interpreter& interpreter) {
    if (!accessGranted(interpreter)) return TolvarineValue::makeBoolean(false);
    ContactFields fields;
    fields.firstName = args[0].description();
    fields.lastName = args[1].description();
    return makeContactObject(nullptr, fields);
}

TolvarineValue groups(Arguments, Interpreter& interpreter) {
    if (!accessGranted(interpreter)) return TolvarineValue::makeArray();
    std::string error;
    const std::optional<std::vector<StoredCard>> cards = loadCards(interpreter, error);
    if (!cards) {
        writeModuleError(interpreter, "Failed to fetch groups: " + error);
        return TolvarineValue::makeArray();
    }
    std::vector<std::string> names;
    for (const StoredCard& stored : *cards) {
        for (std::string& category : stored.card.categories()) {
            // The linear search keeps the names in the order they are first met, going through the
            // cards by name. The comparison is exact, so "Work" and "work" are two groups.
            if (std::find(names.begin(), names.end(), category) == names.end())
                names.push_back(std::move(category));
        }
    }
    std::vector<TolvarineValue> found;
    for (const std::string& name : names) {
        InstanceRef group = TolvarineInstance::make("ContactGroup");
        group->properties.set("Name", TolvarineValue::makeText(name));
        // A category has nothing but its name to be known by, so the name serves as the identifier
        // too.
        group->properties.set("Identifier", TolvarineValue::makeText(name));
        found.push_back(TolvarineValue::makeObject(group));
    }
    return TolvarineValue::makeArray(std::move(found));
}

// Builds the text from the object's present properties and does not look at the stored card, so
// unsaved changes are in it, while further addresses, numbers and other lines of that card are
// not.
TolvarineValue vCard(Arguments args, Interpreter& interpreter) {
    if (!args[0].isObject()) {
        writeModuleError(interpreter, "VCard requires a Contact object");
        return TolvarineValue::makeText("");
    }
    const ContactFields f = fieldsOf(args[0].instance());
    // Each value is escaped on its own before the separators are added; otherwise a ";" inside a
    // last name would start a new part of N, and a line break in a note would start a new line.
    const auto e = [](const std::string& text) { return escapeVCardText(text); };
    // N puts the last name first and ends with three empty parts, while FN is the name as shown.
    // The trim drops the blank left at the end of FN when there is no last name.
    std::vector<std::string> lines = {"BEGIN:VCARD", "VERSION:3.0",
                                      "N:" + e(f.lastName) + ";" + e(f.firstName) + ";;;",
                                      trimmedBlanks("FN:" + e(f.firstName) + " " + e(f.lastName))};
    const std::pair<const char*, const std::string*> optional[] = {
        {"EMAIL:", &f.email}, {"TEL:", &f.phone}, {"ORG:", &f.company}, {"TITLE:", &f.jobTitle}};
    for (auto [prefix, value] : optional) {
        if (!value->empty()) lines.push_back(prefix + e(*value));
    }
    // The two empty parts in front stand for the post office box and the extended address, which
    // ContactFields does not have; they must stay so that the street lands in the third place.
    if (!f.street.empty() || !f.city.empty())
        lines.push_back("ADR:;;" + e(f.street) + ";" + e(f.city) + ";" + e(f.state) + ";" + e(f.postalCode) +
                        ";" + e(f.country));
    if (!f.note.empty()) lines.push_back("NOTE:" + e(f.note));
    if (!f.birthday.empty()) lines.push_back("BDAY:" + e(f.birthday));
    lines.push_back("END:VCARD");
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) text += '\n';
        text += lines[i];
    }
    return TolvarineValue::makeText(std::move(text));
}

// The number is how many arguments the function takes. The functions index `args` without checking
// its size, so it must cover the highest index they use: Create reads args[1] and needs 2.
const ModuleFunction kContactsFunctions[] = {
    {"Search", 1, search},               // Contacts.Search(name): contacts whose name holds the text
    {"SearchByEmail", 1, searchByEmail}, // Contacts.SearchByEmail(address)
    {"SearchByPhone", 1, searchByPhone}, // Contacts.SearchByPhone(number): the same digits
    {"All", 0, all},                     // Contacts.All()
    {"Count", 0, count},                 // Contacts.Count()
    {"Create", 2, create},               // Contacts.Create(first, last): a new contact, saved by its Save
    {"Groups", 0, groups},               // Contacts.Groups(): ContactGroup objects
    {"VCard", 1, vCard},                 // Contacts.VCard(contact): vCard 3.0 text
};

} // namespace

void registerContactsModule(Interpreter& interpreter) {
    bindModule(interpreter, "Contacts", makeModuleObject("Contacts", kContactsFunctions));
}

} // namespace tolvarine
