#include "ide/state/ProjectConfig.h"

#include "ide/state/FileStore.h"
#include "ide/state/JsonFields.h"
#include "platform/Version.h"

#include <QCoreApplication>

namespace tolvarine {

namespace {

using json_fields::Json;

#define TOLVARINE_READ_FIELD(type, name, fallback) json_fields::read(object, #name, record.name, fallback);
#define TOLVARINE_WRITE_FIELD(type, name, fallback) object[#name] = json_fields::write(record.name);

// A nested object: a missing key or another type gives all its defaults.
const Json& section(const Json& object, const char* key) {
    static const Json empty = Json::object();
    const Json* value = json_fields::member(object, key);
    return value && value->is_object() ? *value : empty;
}

// Known keys are written over what was read, so unknown keys beside them stay.
Json& writableSection(Json& object, const char* key) {
    Json& value = object[key];
    if (!value.is_object()) value = Json::object();
    return value;
}

ProjectState readState(const Json& object) {
    ProjectState record;
    TOLVARINE_PROJECT_STATE_FIELDS(TOLVARINE_READ_FIELD)
    return record;
}

ExportSettings readExport(const Json& object) {
    ExportSettings record;
    TOLVARINE_EXPORT_SETTINGS_FIELDS(TOLVARINE_READ_FIELD)
    return record;
}

ProjectInternal readInternal(const Json& object) {
    ProjectInternal record;
    TOLVARINE_PROJECT_INTERNAL_FIELDS(TOLVARINE_READ_FIELD)
    record.state = readState(section(object, "state"));
    record.exportSettings = readExport(section(object, "exportSettings"));
    return record;
}

ProjectSettings readSettings(const Json& object) {
    ProjectSettings record;
    TOLVARINE_PROJECT_SETTINGS_FIELDS(TOLVARINE_READ_FIELD)
    return record;
}

void writeInternal(Json& object, const ProjectInternal& record) {
    TOLVARINE_PROJECT_INTERNAL_FIELDS(TOLVARINE_WRITE_FIELD)
}

void writeState(Json& object, const ProjectState& record) {
    TOLVARINE_PROJECT_STATE_FIELDS(TOLVARINE_WRITE_FIELD)
}

void writeExport(Json& object, const ExportSettings& record) {
    TOLVARINE_EXPORT_SETTINGS_FIELDS(TOLVARINE_WRITE_FIELD)
}

void writeSettings(Json& object, const ProjectSettings& record) {
    TOLVARINE_PROJECT_SETTINGS_FIELDS(TOLVARINE_WRITE_FIELD)
}

} // namespace

std::optional<ProjectConfig> ProjectConfig::fromJson(const QByteArray& bytes, QString* error) {
    Json document = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        if (error)
            *error = document.is_discarded()
                         ? QStringLiteral("The project file is not valid JSON.")
                         : QStringLiteral("The project file does not hold a JSON object.");
        return std::nullopt;
    }
    ProjectConfig config;
    config.tolvarine = readInternal(section(document, "tolvarine"));
    config.settings = readSettings(section(document, "settings"));
    config.unknownKeys = std::move(document);
    return config;
}

QByteArray ProjectConfig::toJson() const {
    Json document = unknownKeys.is_object() ? unknownKeys : Json::object();
    Json& internal = writableSection(document, "tolvarine");
    writeInternal(internal, tolvarine);
    writeState(writableSection(internal, "state"), tolvarine.state);
    writeExport(writableSection(internal, "exportSettings"), tolvarine.exportSettings);
    writeSettings(writableSection(document, "settings"), settings);
    // nlohmann's objects keep their keys sorted, so every object comes out in ascending key order.
    return QByteArray::fromStdString(document.dump(2)) + '\n';
}

QString ProjectConfig::save(const QString& projectFolder) const {
    return writeFileAtomically(projectFolder + QLatin1Char('/') + QLatin1String(kProjectFileName), toJson())
        .error;
}

QString appVersion() {
    return QLatin1String(kVersion);
}

} // namespace tolvarine
