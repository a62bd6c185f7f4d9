/*
 * Loads the project file into typed records and writes it back without disturbing members it has
 * no field for. Loading uses the document in two forms side by side: the parsed Json supplies the
 * field values, while the raw text supplies the exact spelling of unknown members and mistyped
 * fields, stored in keptText under the dotted path of their object. When loading ends, the records
 * are copied as the as-read state. Writing starts each object from its kept texts, lays the fields
 * over them, and leaves a mistyped field's text in place while the field still equals its as-read
 * value. Reader and writer must spell the paths alike, or the kept texts are not found again.
 */
#include "ide/state/ProjectConfig.h"

#include "ide/state/FileStore.h"
#include "ide/state/JsonFields.h"
#include "platform/Version.h"

#include <QCoreApplication>
#include <algorithm>
#include <initializer_list>
#include <map>
#include <string_view>
#include <type_traits>

namespace tolvarine {

namespace {

using json_fields::Json;

// ---- The document's members as written -----------------------------------------------------------
// Values the IDE does not read (unknown keys, and known keys of another type) are kept as the text they
// were read as, so that writing the file never re-indents or reorders what another program put there.

std::size_t skipSpace(std::string_view text, std::size_t at) {
    // The four characters tested are the whole of JSON whitespace. At the end of the text the
    // result is text.size(), so callers check the bound before they index.
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
        ++at;
    return at;
}

// The end of the value that starts at `at`, in text already known to be valid JSON.
std::size_t skipValue(std::string_view text, std::size_t at) {
    if (at >= text.size()) return text.size();
    // Numbers, true, false and null have no closing mark, so they run up to the next comma,
    // bracket, brace or space, or to the end of the text.
    if (text[at] != '"' && text[at] != '[' && text[at] != '{') {
        const std::size_t end = text.find_first_of(",]} \t\n\r", at);
        return end == std::string_view::npos ? text.size() : end;
    }
    int depth = 0;
    bool inString = false;
    // Brackets inside strings must not count. In {"a":"}"} the brace at index 6 is passed over as
    // string content, and the one at index 8 brings the depth back to 0, giving 9, one past the
    // value.
    for (std::size_t i = at; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                // The character after a backslash is skipped unseen, so an escaped quote does not
                // end the string.
                ++i;
            } else if (c == '"') {
                inString = false;
                // A string inside an array or object only ends itself; at depth 0 the string is
                // the whole value.
                if (depth == 0) return i + 1;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if ((c == ']' || c == '}') && --depth == 0) {
            return i + 1;
        }
    }
    return text.size();
}

// The key is decoded and owned, but the value is a view into the scanned text, so that text must
// outlive the member. Whoever keeps a value for longer copies it into a std::string.
struct RawMember {
    std::string key;
    std::string_view value;
};

// The members of the object whose text is `object`, in the order written (a repeated key: the last).
std::vector<RawMember> rawMembers(std::string_view object) {
    std::vector<RawMember> members;
    std::size_t at = skipSpace(object, 0);
    if (at >= object.size() || object[at] != '{') return members;
    at = skipSpace(object, at + 1);
    while (at < object.size() && object[at] == '"') {
        const std::size_t keyEnd = skipValue(object, at);
        // Parsing the quoted key decodes its escapes, so a key written with escapes still compares
        // equal to the plain field name.
        std::string key = Json::parse(object.substr(at, keyEnd - at)).get<std::string>();
        at = skipSpace(object, keyEnd);
        at = skipSpace(object, at + 1); // the colon
        const std::size_t valueEnd = skipValue(object, at);
        std::string_view value = object.substr(at, valueEnd - at);
        // The parser also lets the last of repeated keys win, so the raw text and the parsed value
        // stay in step: {"a":1,"a":2} leaves one member whose text is 2.
        std::erase_if(members, [&](const RawMember& m) { return m.key == key; });
        members.push_back({std::move(key), value});
        at = skipSpace(object, valueEnd);
        if (at < object.size() && object[at] == ',') at = skipSpace(object, at + 1);
    }
    return members;
}

// An empty view means the key is absent; it cannot be mistaken for a value, since even an empty
// JSON string has its two quotes as text.
std::string_view rawMember(const std::vector<RawMember>& members, std::string_view key) {
    for (const RawMember& member : members)
        if (member.key == key) return member.value;
    return {};
}

// ---- Reading -------------------------------------------------------------------------------------------

using KeptText = std::map<std::string, std::map<std::string, std::string>>;

// Both references point into the ProjectConfig being loaded, so a reader lives no longer than that
// load. The outer key of `kept` is the path of an object, the inner one a member of it.
struct Reader {
    KeptText& kept;
    std::vector<std::string>& mistyped;

    // Keeps the text of every member of `raw` that is not one of the known keys.
    void keepUnknown(std::string_view raw, const std::string& prefix, std::initializer_list<std::string_view> known) {
        for (const RawMember& member : rawMembers(raw)) {
            if (std::find(known.begin(), known.end(), member.key) == known.end())
                kept[prefix][member.key] = std::string(member.value);
        }
    }

    // type_identity_t keeps the fallback out of template deduction: T comes from `out` alone, and
    // a literal or braces given as the default converts to it.
    template <typename T>
    void field(const Json& object, std::string_view raw, const std::string& prefix, const char* key, T& out,
               const std::type_identity_t<T>& fallback) {
        if (json_fields::read(object, key, out, fallback)) return;
        // A key k of the settings object is listed as settings.k; with an empty prefix the bare
        // key is listed, without a leading dot.
        mistyped.push_back(prefix.empty() ? key : prefix + "." + key);
        // The raw object is scanned again here, but only for a key that failed to read, so a
        // well-formed file does not pay for it.
        const std::string_view text = rawMember(rawMembers(raw), key);
        if (!text.empty()) kept[prefix][key] = std::string(text);
    }
};

// A nested object: a missing key or another type gives all its defaults.
const Json& section(const Json& object, const char* key) {
    // Static because the function returns a reference, which must stay valid after the call.
    static const Json empty = Json::object();
    const Json* value = json_fields::member(object, key);
    return value && value->is_object() ? *value : empty;
}

// Tests the same condition as section(), so the parsed object and the raw text handed to
// readRecord describe the same thing: the real object in both, or an empty one in both.
std::string_view rawSection(const Json& object, std::string_view raw, const char* key) {
    const Json* value = json_fields::member(object, key);
    return value && value->is_object() ? rawMember(rawMembers(raw), key) : std::string_view("{}");
}

// These macros expand once per entry of a record's field list, so a field added to the list is
// read and known by name together. The read macro relies on the enclosing function naming its
// variables reader, object, raw, prefix and record.
#define TOLVARINE_FIELD_NAME(type, name, fallback) #name,
#define TOLVARINE_READ_FIELD(type, name, fallback) reader.field(object, raw, prefix, #name, record.name, fallback);

// Declared without a body: a record type with no specialization below fails at link time instead
// of being read as nothing.
template <typename Record>
void readRecord(Reader&, const Json&, std::string_view, const std::string&, Record&);

template <>
void readRecord(Reader& reader, const Json& object, std::string_view raw, const std::string& prefix,
                ProjectState& record) {
    TOLVARINE_PROJECT_STATE_FIELDS(TOLVARINE_READ_FIELD)
    reader.keepUnknown(raw, prefix, {TOLVARINE_PROJECT_STATE_FIELDS(TOLVARINE_FIELD_NAME)});
}

template <>
void readRecord(Reader& reader, const Json& object, std::string_view raw, const std::string& prefix,
                ExportSettings& record) {
    TOLVARINE_EXPORT_SETTINGS_FIELDS(TOLVARINE_READ_FIELD)
    reader.keepUnknown(raw, prefix, {TOLVARINE_EXPORT_SETTINGS_FIELDS(TOLVARINE_FIELD_NAME)});
}

// Must follow the specializations for ProjectState and ExportSettings, because its calls would
// otherwise instantiate the primary template before they are declared.
template <>
void readRecord(Reader& reader, const Json& object, std::string_view raw, const std::string& prefix,
                ProjectInternal& record) {
    TOLVARINE_PROJECT_INTERNAL_FIELDS(TOLVARINE_READ_FIELD)
    readRecord(reader, section(object, "state"), rawSection(object, raw, "state"), prefix + ".state",
               record.state);
    readRecord(reader, section(object, "exportSettings"), rawSection(object, raw, "exportSettings"),
               prefix + ".exportSettings", record.exportSettings);
    // The nested objects are named as known keys so that they are not also kept as unknown text.
    // No comma stands before "state" because the name macro ends each entry with one.
    reader.keepUnknown(raw, prefix,
                       {TOLVARINE_PROJECT_INTERNAL_FIELDS(TOLVARINE_FIELD_NAME) "state", "exportSettings"});
}

template <>
void readRecord(Reader& reader, const Json& object, std::string_view raw, const std::string& prefix,
                ProjectSettings& record) {
    TOLVARINE_PROJECT_SETTINGS_FIELDS(TOLVARINE_READ_FIELD)
    reader.keepUnknown(raw, prefix, {TOLVARINE_PROJECT_SETTINGS_FIELDS(TOLVARINE_FIELD_NAME)});
}

// ---- Writing -------------------------------------------------------------------------------------------

// One object being written: its members' texts by key, printed sorted as nlohmann's own `dump(2)` does.
struct ObjectText {
    std::map<std::string, std::string> members;

    // A value the IDE reads, laid out at the nesting `depth` of the object.
    void add(const std::string& key, const Json& value, int depth) {
        std::string text = value.dump(2);
        const std::string indent(std::size_t(2 * depth), ' ');
        for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
            text.insert(at + 1, indent);
        members[key] = std::move(text);
    }

    // The texts go out exactly as held, so kept ones retain their own layout. At depth 1 the
    // members stand at four spaces and the closing brace at two; the opening brace gets no indent
    // because it follows its key on the same line.
    std::string print(int depth) const {
        if (members.empty()) return "{}";
        const std::string inner(std::size_t(2 * (depth + 1)), ' ');
        std::string out = "{\n";
        bool first = true;
        for (const auto& [key, text] : members) {
            if (!first) out += ",\n";
            first = false;
            // Dumping the key as JSON restores the quotes and escapes that were decoded when it
            // was read.
            out += inner + Json(key).dump() + ": " + text;
        }
        return out + "\n" + std::string(std::size_t(2 * depth), ' ') + "}";
    }
};

struct Writer {
    const ProjectConfig& config;

    // The kept texts of the object at `path`.
    void addKept(ObjectText& object, const std::string& path) const {
        auto found = config.keptText.find(path);
        if (found == config.keptText.end()) return;
        for (const auto& [key, text] : found->second)
            object.members[key] = text;
    }

    bool isKept(const std::string& path, const char* key) const {
        auto found = config.keptText.find(path);
        return found != config.keptText.end() && found->second.count(key);
    }

    // A mistyped key keeps its text until its field holds another value than the one read.
    template <typename T>
    void field(ObjectText& object, const std::string& prefix, const char* key, const T& value, const T& asRead,
               int depth) const {
        // Returning early leaves the text that addKept put into the object, which is why addKept
        // has to run before the fields. Once the value differs from the one read, add() replaces
        // that text under the same key.
        if (isKept(prefix, key) && value == asRead) return;
        object.add(key, json_fields::write(value), depth);
    }
};

// Expects writer, object, prefix, record, asRead and depth in the enclosing function, as each
// write function below declares them.
#define TOLVARINE_WRITE_FIELD(type, name, fallback)                                                          \
    writer.field(object, prefix, #name, record.name, asRead.name, depth);

std::string writeState(const Writer& writer, const ProjectState& record, const ProjectState& asRead) {
    const std::string prefix = "tolvarine.state";
    // The depth counts the objects around this one: the document is 0, tolvarine is 1, and its
    // state is 2.
    const int depth = 2;
    ObjectText object;
    writer.addKept(object, prefix);
    TOLVARINE_PROJECT_STATE_FIELDS(TOLVARINE_WRITE_FIELD)
    return object.print(depth);
}

std::string writeExport(const Writer& writer, const ExportSettings& record, const ExportSettings& asRead) {
    const std::string prefix = "tolvarine.exportSettings";
    const int depth = 2;
    ObjectText object;
    writer.addKept(object, prefix);
    TOLVARINE_EXPORT_SETTINGS_FIELDS(TOLVARINE_WRITE_FIELD)
    return object.print(depth);
}

std::string writeInternal(const Writer& writer, const ProjectInternal& record, const ProjectInternal& asRead) {
    const std::string prefix = "tolvarine";
    const int depth = 1;
    ObjectText object;
    writer.addKept(object, prefix);
    TOLVARINE_PROJECT_INTERNAL_FIELDS(TOLVARINE_WRITE_FIELD)
    object.members["state"] = writeState(writer, record.state, asRead.state);
    object.members["exportSettings"] = writeExport(writer, record.exportSettings, asRead.exportSettings);
    return object.print(depth);
}

std::string writeSettings(const Writer& writer, const ProjectSettings& record, const ProjectSettings& asRead) {
    const std::string prefix = "settings";
    const int depth = 1;
    ObjectText object;
    writer.addKept(object, prefix);
    TOLVARINE_PROJECT_SETTINGS_FIELDS(TOLVARINE_WRITE_FIELD)
    return object.print(depth);
}

} // namespace

std::optional<ProjectConfig> ProjectConfig::fromJson(const QByteArray& bytes, QString* error) {
    const std::string_view text(bytes.constData(), std::size_t(bytes.size()));
    auto fail = [&](const char* reason) -> std::optional<ProjectConfig> {
        if (error) *error = QString::fromUtf8(reason);
        return std::nullopt;
    };
    // Checked on the plain text before parsing, so a document nested beyond the limit is never
    // built as a Json value.
    if (!json_fields::nestsWithin(text, json_fields::kDeepestNesting))
        return fail("The project file is nested too deeply.");
    const Json document = Json::parse(text.begin(), text.end(), nullptr, false);
    if (document.is_discarded()) return fail("The project file is not valid JSON.");
    if (!document.is_object()) return fail("The project file does not hold a JSON object.");
    ProjectConfig config;
    Reader reader{config.keptText, config.mistyped};
    std::string_view raw = text;
    // The raw scan expects the opening brace first, so the mark and any leading space are removed;
    // otherwise rawMembers would find no members and nothing would be kept.
    if (raw.starts_with("\xEF\xBB\xBF")) raw.remove_prefix(3); // a byte-order mark, which the parser skips
    raw = raw.substr(skipSpace(raw, 0));
    readRecord(reader, section(document, "tolvarine"), rawSection(document, raw, "tolvarine"), "tolvarine",
               config.tolvarine);
    readRecord(reader, section(document, "settings"), rawSection(document, raw, "settings"), "settings",
               config.settings);
    reader.keepUnknown(raw, "", {"tolvarine", "settings"});
    // Taken after all fields are read, so a mistyped field's as-read value is its fallback, and an
    // untouched field compares equal when written.
    config.tolvarineAsRead = config.tolvarine;
    config.settingsAsRead = config.settings;
    return config;
}

// Makes the present values count as the ones read. A mistyped field that was filled in after
// loading then equals its as-read value, and the file keeps the original text until the field
// changes again.
void ProjectConfig::acceptFilledDefaults() {
    tolvarineAsRead = tolvarine;
    settingsAsRead = settings;
}

QByteArray ProjectConfig::toJson() const {
    const Writer writer{*this};
    ObjectText document;
    // The empty path holds the unknown members of the document itself, which come out sorted among
    // the two sections.
    writer.addKept(document, "");
    document.members["tolvarine"] = writeInternal(writer, tolvarine, tolvarineAsRead);
    document.members["settings"] = writeSettings(writer, settings, settingsAsRead);
    return QByteArray::fromStdString(document.print(0)) + '\n';
}

// Being const, saving leaves the kept texts and as-read values as they were, so a later save
// compares against the same state.
FileResult ProjectConfig::save(const QString& projectFolder, DiskVersions* versions) const {
    return writeFileAtomically(projectFolder + QLatin1Char('/') + QLatin1String(kProjectFileName), toJson(),
                               0666, versions);
}

QString appVersion() {
    return QLatin1String(kVersion);
}

} // namespace tolvarine
