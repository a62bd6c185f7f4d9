/*
 * Separates the inspector from the code that edits a form's source, so that the object doing the
 * writing can be swapped without the rows noticing. `InspectorView::writers()` picks the
 * implementation; `CodeWriters` passes a call on to a `FormCodeWriter` built for that call alone
 * over the window's `FormDesignState`, so this layer keeps nothing between calls but its reference
 * to that state. Creating a control's event handler is the exception: it runs over a wrapper of
 * the state that drops the switch to the code editor and the scroll. Arguments are not checked
 * here and reach the writer as given.
 */
#pragma once
// The form-code writers as the inspector calls them. The panel holds one of these: `CodeWriters` writes
// into the window's text through `FormCodeWriter`; a test may hand the panel a recording stand-in. Each
// call is one writer of `FormCodeWriter` with the same arguments (see there for what it writes).

#include "forms/model/FormCodeWriter.h"
#include "forms/model/FormDesignState.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tolvarine {

class InspectorWriters {
public:
    virtual ~InspectorWriters() = default;

    // The window being designed.
    virtual void updateFormTitle(const std::string& title) = 0;
    // Both dimensions travel in one call, unlike a control's, whose width and height have a writer
    // each and so take two calls when both change.
    virtual void updateFormSize(std::int64_t width, std::int64_t height) = 0;
    virtual void updateFormWindowType(FormWindowType type) = 0;
    virtual void setFormBoolProperty(const std::string& property, bool value) = 0;
    virtual void setFormBackgroundColor(const std::string& property, const std::string& color) = 0;
    virtual void setFormNumberProperty(const std::string& property, double value) = 0;
    virtual void removeFormProperty(const std::string& property) = 0;
    virtual void createWindowEventHandler(const std::string& event) = 0;
    // Takes the name of a handler, whereas the create calls take the name of an event. Both are
    // plain strings, so the compiler does not notice when one is passed for the other.
    virtual void goToEventHandler(const std::string& handler) = 0;

    // One control of the current form.
    virtual void renameControlCode(FormControl& control, const std::string& newName) = 0;
    // The control is passed non-const here, as in the rename above and the two size writers below,
    // so the writer may change the model object as well as the text. After a read-back of the
    // forms, get the object from `InspectorView::liveControl` first, or the change lands on a
    // control the current form no longer holds.
    virtual void updateControlPosition(FormControl& control, std::int64_t x, std::int64_t y) = 0;
    virtual void updateControlWidth(FormControl& control, std::int64_t width) = 0;
    virtual void updateControlHeight(FormControl& control, std::int64_t height) = 0;
    // The control is const here and carries a single current state, so the parent it had before
    // comes as an argument of its own.
    virtual void updateControlParentTab(const FormControl& control, const std::string& previousParent) = 0;
    virtual void updateControlText(const FormControl& control, const std::string& text) = 0;
    virtual void setControlStringProperty(const FormControl& control, const std::string& key,
                                          const std::string& text) = 0;
    virtual void setControlNumberProperty(const FormControl& control, const std::string& key,
                                          double value) = 0;
    virtual void setControlBoolProperty(const FormControl& control, const std::string& key, bool value) = 0;
    virtual void setControlColorProperty(const FormControl& control, const std::string& key,
                                         const std::string& color) = 0;
    virtual void removeControlProperty(const FormControl& control, const std::string& key) = 0;
    virtual void setControlLineBool(const FormControl& control, const std::string& property, bool value) = 0;
    virtual void setControlLineString(const FormControl& control, const std::string& property,
                                      const std::string& text) = 0;
    // Takes a whole number, while `setControlNumberProperty` takes a double. A fraction passed
    // here is cut by the implicit conversion before the writer sees it: 0.5 arrives as 0.
    virtual void setControlLineNumber(const FormControl& control, const std::string& property,
                                      std::int64_t value) = 0;
    virtual void updateControlItems(const FormControl& control, const std::vector<std::string>& items) = 0;
    virtual void updateControlTabs(const FormControl& control, const std::vector<std::string>& tabs) = 0;
    // No shadow value is passed: the writer has only the control and the window's state to work
    // from. The same holds for the gradient below.
    virtual void setControlShadow(const FormControl& control) = 0;
    virtual void setControlGradient(const FormControl& control) = 0;
    virtual void updateToolbarItems(const FormControl& control, const std::vector<ToolbarItemDef>& items) = 0;
    virtual void createControlEventHandler(const FormControl& control, const std::string& event) = 0;
};

// The writers on a window's text.
class CodeWriters final : public InspectorWriters {
public:
    // Only binds the reference, so the state must outlive this object.
    explicit CodeWriters(FormDesignState& state) : state(state) {}

    void updateFormTitle(const std::string& title) override { w().updateFormTitle(title); }
    void updateFormSize(std::int64_t width, std::int64_t height) override { w().updateFormSize(width, height); }
    void updateFormWindowType(FormWindowType type) override { w().updateFormWindowType(type); }
    void setFormBoolProperty(const std::string& property, bool value) override {
        w().setFormBoolProperty(property, value);
    }
    void setFormBackgroundColor(const std::string& property, const std::string& color) override {
        w().setFormBackgroundColor(property, color);
    }
    void setFormNumberProperty(const std::string& property, double value) override {
        w().setFormNumberProperty(property, value);
    }
    void removeFormProperty(const std::string& property) override { w().removeFormProperty(property); }
    // Goes through `w()` and thus the unwrapped state, so a request by the writer to show the code
    // or scroll there does reach the window, unlike in `createControlEventHandler`.
    void createWindowEventHandler(const std::string& event) override { w().createWindowEventHandler(event); }
    void goToEventHandler(const std::string& handler) override { w().goToEventHandler(handler); }

    void renameControlCode(FormControl& control, const std::string& newName) override {
        w().renameControlCode(control, newName);
    }
    void updateControlPosition(FormControl& control, std::int64_t x, std::int64_t y) override {
        w().updateControlPosition(control, x, y);
    }
    void updateControlWidth(FormControl& control, std::int64_t width) override {
        w().updateControlWidth(control, width);
    }
    void updateControlHeight(FormControl& control, std::int64_t height) override {
        w().updateControlHeight(control, height);
    }
    void updateControlParentTab(const FormControl& control, const std::string& previousParent) override {
        w().updateControlParentTab(control, previousParent);
    }
    void updateControlText(const FormControl& control, const std::string& text) override {
        w().updateControlText(control, text);
    }
    void setControlStringProperty(const FormControl& control, const std::string& key,
                                  const std::string& text) override {
        w().setControlStringProperty(control, key, text);
    }
    void setControlNumberProperty(const FormControl& control, const std::string& key, double value) override {
        w().setControlNumberProperty(control, key, value);
    }
    void setControlBoolProperty(const FormControl& control, const std::string& key, bool value) override {
        w().setControlBoolProperty(control, key, value);
    }
    void setControlColorProperty(const FormControl& control, const std::string& key,
                                 const std::string& color) override {
        w().setControlColorProperty(control, key, color);
    }
    void removeControlProperty(const FormControl& control, const std::string& key) override {
        w().removeControlProperty(control, key);
    }
    void setControlLineBool(const FormControl& control, const std::string& property, bool value) override {
        w().setControlLineBool(control, property, value);
    }
    void setControlLineString(const FormControl& control, const std::string& property,
                              const std::string& text) override {
        w().setControlLineString(control, property, text);
    }
    void setControlLineNumber(const FormControl& control, const std::string& property,
                              std::int64_t value) override {
        w().setControlLineNumber(control, property, value);
    }
    void updateControlItems(const FormControl& control, const std::vector<std::string>& items) override {
        w().updateControlItems(control, items);
    }
    void updateControlTabs(const FormControl& control, const std::vector<std::string>& tabs) override {
        w().updateControlTabs(control, tabs);
    }
    void setControlShadow(const FormControl& control) override { w().setControlShadow(control); }
    void setControlGradient(const FormControl& control) override { w().setControlGradient(control); }
    void updateToolbarItems(const FormControl& control, const std::vector<ToolbarItemDef>& items) override {
        w().updateToolbarItems(control, items);
    }
    // "Add Handler" and "Custom Function": the card becomes bound in place and the designer stays on
    // show; only "Go to handler" and the badge open the code.
    void createControlEventHandler(const FormControl& control, const std::string& event) override {
        // A local declared ahead of the writer, so the wrapper is still alive for the whole call
        // that uses it. It costs one reference and is dropped on return.
        StayInDesigner here(state);
        FormCodeWriter(here).createControlEventHandler(control, event);
    }

private:
    // The window as a writer sees it, less the switch to the code and the scroll there.
    class StayInDesigner final : public FormDesignState {
    public:
        // A function added to `FormDesignState` needs a forwarder in this class. If it is pure
        // virtual the compiler says so; if it has a default body, the default would silently run
        // on the wrapper instead of on the window's state.
        explicit StayInDesigner(FormDesignState& inner) : inner(inner) {}
        // Hands out the window's own string by reference; the wrapper holds no copy, so text set
        // through it is seen at once by later reads.
        const std::string& currentFileContent() const override { return inner.currentFileContent(); }
        void setCurrentFileContent(const std::string& text) override { inner.setCurrentFileContent(text); }
        std::optional<std::string> activeTabContent() const override { return inner.activeTabContent(); }
        void setActiveTabContent(const std::string& text) override { inner.setActiveTabContent(text); }
        // Saving is passed through as well, with the result and the error text both coming from
        // the window's state.
        bool saveActiveTab(std::string& error) override { return inner.saveActiveTab(error); }
        void setModified(bool modified) override { inner.setModified(modified); }
        void reportError(const std::string& line, const std::string& status) override {
            inner.reportError(line, status);
        }
        std::vector<std::shared_ptr<FormDefinition>> readForms() override { return inner.readForms(); }
        void setParsedForms(std::vector<std::shared_ptr<FormDefinition>> forms) override {
            inner.setParsedForms(std::move(forms));
        }
        std::int64_t detectedFormCount() const override { return inner.detectedFormCount(); }
        void setDetectedFormCount(std::int64_t count) override { inner.setDetectedFormCount(count); }
        std::int64_t selectedFormIndex() const override { return inner.selectedFormIndex(); }
        void setSelectedFormIndex(std::int64_t index) override { inner.setSelectedFormIndex(index); }
        std::shared_ptr<FormDefinition> currentForm() const override { return inner.currentForm(); }
        void setCurrentForm(std::shared_ptr<FormDefinition> form) override { inner.setCurrentForm(std::move(form)); }
        std::shared_ptr<FormControl> selectedFormControl() const override { return inner.selectedFormControl(); }
        void setSelectedFormControl(std::shared_ptr<FormControl> control) override {
            inner.setSelectedFormControl(std::move(control));
        }
        // Must stay forwarded: the inspector builds its column anew after a read-back, which is
        // how a new handler comes to show on its card.
        void formsReadBack() override { inner.formsReadBack(); }
        // Empty on purpose: forwarding this would take the user out of the designer.
        void showCodeEditor() override {}
        // Swallows a line number and an empty optional alike, so a scroll target the window
        // already has is neither replaced nor cleared.
        void setScrollToLine(std::optional<std::int64_t>) override {}

    private:
        FormDesignState& inner;
    };

    // Returns a new writer by value; as a temporary it lives until the end of the forwarding
    // statement, long enough for the call. It can be const because a reference member does not
    // pass constness on to the state it names.
    FormCodeWriter w() const { return FormCodeWriter(state); }
    FormDesignState& state;
};

} // namespace tolvarine
