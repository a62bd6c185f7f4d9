#pragma once
// The console panel as the window shows it, for the benchmarks of what it takes in: its rows and the view
// over them, at the bottom panel's size and on show.

#include "ide/editor/ConsoleRows.h"
#include "ide/editor/ConsoleView.h"

namespace tolvarine::bench {

struct ShownConsole {
    ConsoleRows rows;
    ConsoleView view{rows};
    ShownConsole() {
        view.resize(900, 300);
        view.show();
    }
};

} // namespace tolvarine::bench
