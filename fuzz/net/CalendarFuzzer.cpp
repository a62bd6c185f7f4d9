// Reads calendar files from arbitrary bytes through the calendar store, then saves an event into each and
// reads it again: no input may crash or hang the store, and a save never loses the text it did not change.

#include "stdlib/net/CalendarStore.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

const std::filesystem::path& folder() {
    static const std::filesystem::path made = [] {
        char pattern[] = "/tmp/tolvarine-calendar-fuzz-XXXXXX";
        return std::filesystem::path(mkdtemp(pattern));
    }();
    return made;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path file = folder() / "Fuzz.ics";
    const std::string original(reinterpret_cast<const char*>(data), size);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << original;
    tolvarine::CalendarStore store(folder());
    std::string error;
    store.calendars(error);
    store.events(0, 4102444800, error); // to 2100
    store.reminders(false, error);
    tolvarine::CalendarEventData event;
    event.uid = "fuzz-event";
    event.calendar = "Fuzz";
    event.title = "Saved";
    event.start = 1735689600;
    if (store.save(event).empty()) {
        std::ifstream in(file, std::ios::binary);
        const std::string saved{std::istreambuf_iterator<char>(in), {}};
        // An event of a new UID is added: nothing read is lost.
        if (original.find("fuzz-event") == std::string::npos && saved.size() < original.size()) __builtin_trap();
        store.events(0, 4102444800, error);
    }
    return 0;
}
