#include "language/tree/RunHost.h"

namespace tolvarine {

std::string_view personalDataSettingKey(PersonalData which) {
    switch (which) {
    case PersonalData::calendar:
        return "calendarAccess";
    case PersonalData::reminders:
        return "remindersAccess";
    case PersonalData::contacts:
        return "contactsAccess";
    }
    return {};
}

RunHost& headlessRunHost() {
    static RunHost host; // holds no state: every service answers its default
    return host;
}

} // namespace tolvarine
