#pragma once
// The two sections of the form inspector: the designed window's, and the selected control's (its header,
// tab bar, common rows and events; the rows of its kind come from `ControlKindSections.h`).

#include "forms/model/FormModel.h"
#include "ide/inspector/InspectorView.h"
#include "ui/Theme.h"

#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace tolvarine {

class InspectorColumn;

void addWindowSection(InspectorColumn& column);
void addControlSection(InspectorColumn& column, const std::shared_ptr<FormControl>& control);

// The heading of a section: a 20 px symbol in `colour` beside a title (13 px semibold) over a subtitle
// (11 px, secondary), padded 12 on all sides.
QWidget* makeSectionTitle(const QString& symbol, NamedColor colour, const QString& title, const QString& subtitle,
                          QWidget* parent);

// The Properties / Events bar of a section, 12 px in from both sides with 6 px below; `choose` gets a press.
void addTabBar(InspectorColumn& column, InspectorTab shown, std::function<void(InspectorTab)> choose,
               const QString& name);

} // namespace tolvarine
