#pragma once
// XML: XmlDocument and XmlElement objects over pugixml trees, read by libxml2.

#include <cstddef>

namespace tolvarine {

class Interpreter;
class RunState;

void registerXMLModule(Interpreter& interpreter);

// How many XmlElement objects the run's element registry knows: each leaves it when it ends, and the
// run's end empties it.
std::size_t xmlElementRegistrySize(const RunState& runState);

} // namespace tolvarine
