#pragma once
// Texts put into a menu item or a button are read for mnemonics: an "&" marks the next letter as the
// item's Alt key and is not shown. A text that is meant as written ("Run & Debug", a file name) goes
// through actionText first, so every "&" shows as itself.

#include <QString>

namespace tolvarine {

inline QString actionText(QString text) {
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

} // namespace tolvarine
