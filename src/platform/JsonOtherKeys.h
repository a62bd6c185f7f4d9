#pragma once
// The members of a JSON object that a reader does not know, kept as their JSON text: a file that a later
// program wrote keeps them when this one writes it back. The style file and the settings file share it.

#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace tolvarine {

// Key to the member's JSON text.
using JsonOtherKeys = std::map<std::string, std::string>;

// The members of `object` whose keys `isKnown` does not take; nothing when it is no object.
JsonOtherKeys otherJsonKeys(const nlohmann::json& object, const std::function<bool(std::string_view)>& isKnown);

// The other keys into `object`, beside the ones it holds: a known key keeps its own value.
void writeOtherJsonKeys(nlohmann::json& object, const JsonOtherKeys& others);

} // namespace tolvarine
