#pragma once
// The forms of a main window's current file as the form designer works on them: the forms read from the
// text, which one is being designed and its selected control. The tab bar's Form switch and menu choose
// them, the status bar shows the designed form's figures.

#include "forms/model/FormModel.h"

#include <QObject>
#include <QString>
#include <memory>
#include <vector>

namespace tolvarine {

class WindowForms : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const std::vector<std::shared_ptr<FormDefinition>>& parsedForms() const { return parsed; }
    int selectedFormIndex() const { return selected; }
    // An empty form until one is chosen.
    const FormDefinition& currentForm() const { return *current; }
    const std::shared_ptr<FormControl>& selectedFormControl() const { return control; }

    // The forms of a source text, in the order of their window statements.
    static std::vector<std::shared_ptr<FormDefinition>> read(const QString& source);
    // The Form button: the first form of the text, alone (nothing changes when the text has none).
    void chooseFirst(const QString& source);
    // A form menu item: all forms of the text, designing the one at `index`.
    void choose(const QString& source, int index);

    // "MainForm — "Title"": how the tab bar's menu and the status bar name a form.
    static QString caption(const FormDefinition& form);

Q_SIGNALS:
    void changed();

private:
    std::vector<std::shared_ptr<FormDefinition>> parsed;
    int selected = 0;
    std::shared_ptr<FormDefinition> current = std::make_shared<FormDefinition>();
    std::shared_ptr<FormControl> control;
};

} // namespace tolvarine
