/*
 * Sets aside the members a reader does not recognise as dumped JSON text, and later parses that
 * text back into an object about to be written.
 */
#include "platform/JsonOtherKeys.h"

#include <nlohmann/json.hpp>

namespace tolvarine {

JsonOtherKeys otherJsonKeys(const nlohmann::json& object, const std::function<bool(std::string_view)>& isKnown) {
    JsonOtherKeys others;
    if (!object.is_object()) return others;
    for (const auto& [key, value] : object.items())
        if (!isKnown(key)) others.emplace(key, value.dump());
    return others;
}

void writeOtherJsonKeys(nlohmann::json& object, const JsonOtherKeys& others) {
    for (const auto& [key, text] : others) {
        if (object.contains(key)) continue;
        // Parsing with exceptions off turns bad text into a discarded value, so that key is
        // dropped instead of throwing.
        nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
        if (!value.is_discarded()) object[key] = std::move(value);
    }
}

} // namespace tolvarine
