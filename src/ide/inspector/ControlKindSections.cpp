#include "ide/inspector/ControlKindSections.h"

#include "ide/inspector/InspectorRows.h"

namespace tolvarine {

void addControlKindSections(InspectorColumn&, const std::shared_ptr<FormControl>&) {}

} // namespace tolvarine
