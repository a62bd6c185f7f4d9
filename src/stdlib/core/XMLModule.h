#pragma once
// XML: XmlDocument and XmlElement objects over pugixml trees.

#include <cstddef>

namespace tolvarine {

class Interpreter;

void registerXMLModule(Interpreter& interpreter);

// How many XmlElement objects the element registry knows: each leaves it when it ends, and the run-end
// clean-up empties it.
std::size_t xmlElementRegistrySize();

} // namespace tolvarine
