#pragma once
// The five modal dialogs of the Form module. Each runs on the GUI thread while the run thread waits; a
// stop of the run closes an open dialog and ends the run. Without widgets every dialog answers as if
// cancelled at once.

#include "language/values/Value.h"

namespace tolvarine {

class Interpreter;

TolvarineValue formInputBox(Arguments args, Interpreter& interpreter);
TolvarineValue formMsgBox(Arguments args, Interpreter& interpreter);
TolvarineValue formAlert(Arguments args, Interpreter& interpreter);
TolvarineValue formConfirm(Arguments args, Interpreter& interpreter);
TolvarineValue formAsk(Arguments args, Interpreter& interpreter);

} // namespace tolvarine
