#pragma once
// The rows that edit one fixed property of the selected control: its name, its symbol and its picture
// file. Each adds itself to the column.

#include "forms/model/FormModel.h"

#include <memory>

namespace tolvarine {

class InspectorColumn;

// "tag" "Name": the name field, checked against the form's controls; a new name renames the control
// in its code.
void addNameRow(InspectorColumn& column, const std::shared_ptr<FormControl>& control);
// "star.square" "Symbol": a preview of the symbol, its name ("SystemImage"; empty removes it) and a
// browse button, disabled: no symbol browser comes with this system.
void addSymbolRow(InspectorColumn& column, const std::shared_ptr<FormControl>& control);
// "photo" "Image": the picture's path ("Image"; empty removes it) and a browse button that opens a file
// dialog for pictures; a file inside the project is written relative to the program's folder.
void addImageRow(InspectorColumn& column, const std::shared_ptr<FormControl>& control);

} // namespace tolvarine
