#pragma once
// Whether the desktop asks for a dark appearance: the desktop portal's "color-scheme" setting over D-Bus
// when a portal answers, else the lightness of the application palette's window colour.

namespace tolvarine {

bool desktopPrefersDark();

} // namespace tolvarine
