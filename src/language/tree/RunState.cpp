#include "language/tree/RunState.h"

namespace tolvarine {

RunState::~RunState() {
    tearDown();
}

void RunState::tearDown() {
    // A tear-down may touch a later slot (a window's close handler writing a file); going round until every
    // slot is empty lets go of what such a step made.
    bool any = true;
    while (any) {
        any = false;
        for (std::unique_ptr<RunSlot>& held : kindSlots) {
            if (!held) continue;
            any = true;
            held->tearDown();
            std::unique_ptr<RunSlot> gone = std::move(held);
            gone.reset();
        }
    }
}

} // namespace tolvarine
