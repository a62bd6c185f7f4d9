#pragma once
// Shared by the screenshot programs (not tests: pictures for a person to look at): the set-up they all
// make, one run per appearance, and the grab that settles, saves and says what it wrote.

#include <QString>
#include <functional>

class QApplication;
class QImage;
class QWidget;

namespace tolvarine::testing {

// What one appearance's pictures need: the application (themed light or dark), the folder the pictures
// go to, and which appearance this is.
struct Appearance {
    QApplication& app;
    QString folder;
    bool dark = false;
    // "light" or "dark".
    QString name;
    // FOLDER/<stem>-light.png or FOLDER/<stem>-dark.png.
    QString file(const QString& stem) const;
};

// Runs a screenshot program: a private home, the application, the C number format and the output folder
// from the first argument (made where missing; without it a usage line naming `program` and exit code
// 2), then `shoot` once in the light and once in the dark appearance. `shoot` says whether every
// picture of its appearance was written; the exit code is 0 when all were, else 1.
int runScreenshots(int argc, char** argv, const char* program,
                   const std::function<bool(const Appearance&)>& shoot);

// Saves the picture and says "wrote PATH" or "could not write PATH" on the standard output; whether it
// was written.
bool saveImage(const QImage& image, const QString& path);
// Shows the widget where it is a window not shown yet, lets pending events lay out and paint, then saves a
// picture of the widget as drawn (see saveImage).
bool saveGrab(QWidget& widget, const QString& path);

} // namespace tolvarine::testing
