/*
 * Turns a committed row value into a call on the panel's writers. Edits to the code go through
 * `editForm` or `editControl`, which post a closure and look up the form or control again when it
 * runs, so a target that has gone drops the edit. The closures copy their values, because the
 * caller's arguments may no longer exist by then. The methods for previews and dragging skip the
 * post and change the model directly.
 */
#include "ide/inspector/InspectorEdits.h"

#include "forms/model/FormDesignState.h"
#include "ide/inspector/InspectorFields.h"
#include "ide/state/EditorState.h"
#include "ide/state/OpenProject.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>

namespace tolvarine {

// The closure takes the panel's address and not `this`, as an `InspectorEdits` is a small object
// that may be gone when the posted work runs.
void InspectorEdits::editForm(std::function<void(InspectorWriters&, FormDefinition&)> edit) const {
    InspectorView* view = &panel;
    panel.post([view, edit = std::move(edit)] {
        const auto form = view->formDesign().currentForm();
        if (form) edit(view->writers(), *form);
    });
}

// The shared pointer in the closure keeps the row's control alive until the post runs, so
// `liveControl` can still match it. A null control posts nothing.
void InspectorEdits::editControl(const std::shared_ptr<FormControl>& control,
                                 std::function<void(InspectorWriters&, FormControl&)> edit) const {
    if (!control) return;
    InspectorView* view = &panel;
    panel.post([view, control, edit = std::move(edit)] {
        if (const auto live = view->liveControl(control)) edit(view->writers(), *live);
    });
}

// Runs inside the call, without `post`, so `change` may be taken by reference and need not be
// copied.
void InspectorEdits::showOnControl(const std::shared_ptr<FormControl>& control,
                                   const std::function<void(FormControl&)>& change) const {
    if (const auto live = panel.liveControl(control)) change(*live);
}

// ---- window

void InspectorEdits::setTitle(const std::string& title) const {
    editForm([title](InspectorWriters& w, FormDefinition&) { w.updateFormTitle(title); });
}

// The writer takes both dimensions. The height is read when the edit runs, not when it is posted,
// and loses its fraction: 480.75 is passed as 480.
void InspectorEdits::setWindowWidth(std::int64_t width) const {
    editForm([width](InspectorWriters& w, FormDefinition& form) {
        w.updateFormSize(width, wholeNumber(form.formHeight));
    });
}

void InspectorEdits::setWindowHeight(std::int64_t height) const {
    editForm([height](InspectorWriters& w, FormDefinition& form) {
        w.updateFormSize(wholeNumber(form.formWidth), height);
    });
}

void InspectorEdits::setWindowType(FormWindowType type) const {
    editForm([type](InspectorWriters& w, FormDefinition&) { w.updateFormWindowType(type); });
}

void InspectorEdits::setWindowBackground(const std::string& hex) const {
    editForm([hex](InspectorWriters& w, FormDefinition&) { w.setFormBackgroundColor("BackgroundColor", hex); });
}

void InspectorEdits::showWindowBackground(const std::string& hex) const {
    if (const auto form = panel.formDesign().currentForm()) form->set<&FormDefinition::backgroundColor>(hex);
}

void InspectorEdits::dragWindowOpacity(double opacity) const {
    if (const auto form = panel.formDesign().currentForm()) form->set<&FormDefinition::opacity>(opacity);
}

// A value of 0.995 is 0.005 from 1, so the property is removed. 0.876 becomes round(87.6) / 100
// and is written as 0.88.
void InspectorEdits::commitWindowOpacity(double opacity) const {
    editForm([opacity](InspectorWriters& w, FormDefinition&) {
        if (std::abs(opacity - 1.0) < 0.01)
            w.removeFormProperty("Opacity");
        else
            w.setFormNumberProperty("Opacity", std::round(opacity * 100) / 100);
    });
}

// With a default of true, true removes the property and false writes it; with a default of false
// it is the other way round.
void InspectorEdits::applyWindowFlag(bool flag, bool defaultFlag, const std::string& property) const {
    editForm([=](InspectorWriters& w, FormDefinition&) {
        if (flag != defaultFlag)
            w.setFormBoolProperty(property, flag);
        else
            w.removeFormProperty(property);
    });
}

void InspectorEdits::addWindowHandler(const std::string& event) const {
    editForm([event](InspectorWriters& w, FormDefinition&) { w.createWindowEventHandler(event); });
}

void InspectorEdits::removeWindowHandler(const std::string& event) const {
    editForm([event](InspectorWriters& w, FormDefinition&) { w.removeFormProperty(event); });
}

// Needs no form or control, so it posts directly, with its own copy of the handler's name.
void InspectorEdits::goToHandler(const std::string& handler) const {
    InspectorView* view = &panel;
    panel.post([view, handler] { view->writers().goToEventHandler(handler); });
}

// ---- control

void InspectorEdits::rename(const std::shared_ptr<FormControl>& control, const std::string& name) const {
    // The model's name is not set here: the writer receives the control as it stands, together
    // with the new name.
    editControl(control, [name](InspectorWriters& w, FormControl& c) { w.renameControlCode(c, name); });
}

// The writer takes a whole position, so y comes from the live control when the edit runs, its
// fraction dropped. `setY` does the same with x.
void InspectorEdits::setX(const std::shared_ptr<FormControl>& control, std::int64_t x) const {
    editControl(control, [x](InspectorWriters& w, FormControl& c) {
        w.updateControlPosition(c, x, wholeNumber(c.y));
    });
}

void InspectorEdits::setY(const std::shared_ptr<FormControl>& control, std::int64_t y) const {
    editControl(control, [y](InspectorWriters& w, FormControl& c) {
        w.updateControlPosition(c, wholeNumber(c.x), y);
    });
}

void InspectorEdits::setWidth(const std::shared_ptr<FormControl>& control, std::int64_t width) const {
    editControl(control, [width](InspectorWriters& w, FormControl& c) { w.updateControlWidth(c, width); });
}

void InspectorEdits::setHeight(const std::shared_ptr<FormControl>& control, std::int64_t height) const {
    editControl(control, [height](InspectorWriters& w, FormControl& c) { w.updateControlHeight(c, height); });
}

void InspectorEdits::setText(const std::shared_ptr<FormControl>& control, const std::string& text) const {
    editControl(control, [text](InspectorWriters& w, FormControl& c) { w.updateControlText(c, text); });
}

void InspectorEdits::setOrRemoveControlString(const std::shared_ptr<FormControl>& control, const std::string& key,
                                              const std::string& text, StringWriter writer) const {
    // `[=]` copies the key, the text and the member pointer `writer`, so none of them depends on
    // the caller when the edit runs.
    editControl(control, [=](InspectorWriters& w, FormControl& c) {
        if (text.empty())
            w.removeControlProperty(c, key);
        else
            (w.*writer)(c, key, text);
    });
}

void InspectorEdits::setHint(const std::shared_ptr<FormControl>& control, const std::string& text) const {
    setOrRemoveControlString(control, "Placeholder", text, &InspectorWriters::setControlStringProperty);
}

// Paths are made absolute and cleaned before they are compared. With project /w/app and program
// folder /w/app/src, the file /w/app/img/a.png becomes "../img/a.png". The file /w/pics/a.png is
// outside the project and stays absolute. Without a project the result is absolute too.
QString imagePathForProject(const QString& path, const std::optional<QString>& projectFolder,
                            const QString& programFolder) {
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (!projectFolder || projectFolder->isEmpty()) return absolute;
    const auto inside = [](const QString& folder, const QString& file) {
        const QString relative = QDir(folder).relativeFilePath(file);
        // Tests for "../" with the slash, so a folder inside whose name merely begins with two
        // dots, such as "..data", still counts as inside. The last test catches a file on another
        // Windows drive, for which Qt returns an absolute path.
        return !relative.isEmpty() && relative != QLatin1String("..") && !relative.startsWith(QLatin1String("../")) &&
               !QDir::isAbsolutePath(relative);
    };
    const QString root = QDir::cleanPath(QFileInfo(*projectFolder).absoluteFilePath());
    if (!inside(root, absolute)) return absolute;
    // A running program reads a relative path from its own folder.
    QString base = root;
    if (!programFolder.isEmpty()) {
        const QString folder = QDir::cleanPath(QFileInfo(programFolder).absoluteFilePath());
        // A program folder outside the project is ignored, and the path stays relative to the
        // project folder.
        if (folder == root || inside(root, folder)) base = folder;
    }
    return QDir(base).relativeFilePath(absolute);
}

// The path is worked out now, from the project and file open at the time of the choice; the posted
// edit just writes the finished text. An editor without a file gives an empty program folder, so
// the project folder is the base.
void InspectorEdits::setImageFile(const std::shared_ptr<FormControl>& control, const QString& path) const {
    const QString project = panel.project().projectURL();
    const QString file = panel.editor().currentFileURL();
    const std::string written =
        imagePathForProject(path, project.isEmpty() ? std::nullopt : std::optional<QString>(project),
                            file.isEmpty() ? QString() : QFileInfo(file).absolutePath())
            .toStdString();
    editControl(control, [written](InspectorWriters& w, FormControl& c) {
        w.setControlStringProperty(c, "Image", written);
    });
}

void InspectorEdits::setParentTab(const std::shared_ptr<FormControl>& control, const std::string& parent) const {
    editControl(control, [parent](InspectorWriters& w, FormControl& c) {
        // Copied before the model changes, because the writer needs the old parent as well as the
        // new one.
        const std::string previous = c.tabParent;
        c.set<&FormControl::tabParent>(parent);
        // Keeps parent and page in step: a control without a parent has page -1, one with a parent
        // has 0 or more. Entering a tab control from -1 selects page 0, while moving from one tab
        // control to another on page 2 keeps page 2.
        if (!parent.empty() && c.tabIndex < 0) c.set<&FormControl::tabIndex>(std::int64_t(0));
        if (parent.empty() && c.tabIndex != -1) c.set<&FormControl::tabIndex>(std::int64_t(-1));
        w.updateControlParentTab(c, previous);
    });
}

void InspectorEdits::setTabPage(const std::shared_ptr<FormControl>& control, std::int64_t page) const {
    editControl(control, [page](InspectorWriters& w, FormControl& c) {
        // The model takes the page before the writer runs, so the writer sees a control that
        // already has it.
        c.set<&FormControl::tabIndex>(page);
        w.setControlNumberProperty(c, "Tab", double(page));
    });
}

// The key wins when both names are given, and with neither nothing is written. For a key with
// default true, true removes the entry and false writes it.
void InspectorEdits::controlToggleCommit(const std::shared_ptr<FormControl>& control, bool flag,
                                         const std::optional<std::string>& key, bool defaultFlag,
                                         const std::optional<std::string>& lineProperty) const {
    editControl(control, [=](InspectorWriters& w, FormControl& c) {
        if (key) {
            if (flag != defaultFlag)
                w.setControlBoolProperty(c, *key, flag);
            else
                w.removeControlProperty(c, *key);
        } else if (lineProperty) {
            // No default is compared here, so the statement is written for true and for false.
            w.setControlLineBool(c, *lineProperty, flag);
        }
    });
}

// With a default of 0, the value 0 removes the entry and 5 writes it. The writer takes a `double`,
// hence the cast.
void InspectorEdits::numberOrRemove(const std::shared_ptr<FormControl>& control, const std::string& key,
                                    std::int64_t value, std::int64_t defaultValue) const {
    editControl(control, [=](InspectorWriters& w, FormControl& c) {
        if (value == defaultValue)
            w.removeControlProperty(c, key);
        else
            w.setControlNumberProperty(c, key, double(value));
    });
}

// Unlike `setOrRemoveControlString`, empty text is no special case: with a default that is not
// empty, clearing the field writes an empty string.
void InspectorEdits::textOrRemove(const std::shared_ptr<FormControl>& control, const std::string& key,
                                  const std::string& text, const std::string& defaultText) const {
    editControl(control, [=](InspectorWriters& w, FormControl& c) {
        if (text == defaultText)
            w.removeControlProperty(c, key);
        else
            w.setControlStringProperty(c, key, text);
    });
}

// ---- events

void InspectorEdits::addControlHandler(const std::shared_ptr<FormControl>& control, const std::string& event) const {
    editControl(control, [event](InspectorWriters& w, FormControl& c) { w.createControlEventHandler(c, event); });
}

void InspectorEdits::removeEventBinding(const std::shared_ptr<FormControl>& control,
                                        const std::string& event) const {
    editControl(control, [event](InspectorWriters& w, FormControl& c) { w.removeControlProperty(c, event); });
}

// The model takes the action before the code is touched, whichever branch follows.
// `CustomFunction` creates a handler for `event`, `NoAction` is written as an entry, and any other
// action removes the entry.
void InspectorEdits::applyButtonAction(const std::shared_ptr<FormControl>& control, const std::string& action,
                                       const std::string& event) const {
    editControl(control, [action, event](InspectorWriters& w, FormControl& c) {
        c.set<&FormControl::buttonAction>(action);
        if (action == "CustomFunction")
            w.createControlEventHandler(c, event);
        else if (action == "NoAction")
            w.setControlStringProperty(c, "ButtonAction", "NoAction");
        else
            w.removeControlProperty(c, "ButtonAction");
    });
}

} // namespace tolvarine
