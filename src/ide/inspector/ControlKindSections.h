#pragma once
// The Properties tab of the selected control after its common "CONTROL" and "TAB" sections: the
// sections that depend on the control's kind, from "PIN" to "STATES", each begun with
// `InspectorColumn::addHeader`. Their rows are made with the column's row builders and commit through
// `InspectorEdits`; a model-only edit that shows or hides rows asks the column to `rebuildWhen` its field.

#include "forms/model/FormModel.h"

#include <memory>

namespace tolvarine {

class InspectorColumn;

void addControlKindSections(InspectorColumn& column, const std::shared_ptr<FormControl>& control);

} // namespace tolvarine
