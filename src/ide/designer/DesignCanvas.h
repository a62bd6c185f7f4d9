#pragma once
// The form designer's stage: one painted widget that draws the design surface, every shown control's
// preview, the selection with its eight handles, the tab headers of tab controls, the event badges of
// events mode and the snap guides, and that hit-tests all of these itself (the last control first). It
// runs the move and resize gestures on the model and hands the finished gesture to its `FormEditorView`,
// which writes it into the code.

#include "ide/designer/ControlPreview.h"
#include "ide/designer/DesignCanvasGeometry.h"
#include "ide/designer/DesignSurface.h"
#include "forms/model/FormModel.h"

#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

namespace tolvarine {

class FormEditorView;

class DesignCanvas : public QWidget, private FormDefinition::Listener, private FormControl::Listener {
    Q_OBJECT
public:
    explicit DesignCanvas(FormEditorView& view, QWidget* parent = nullptr);
    ~DesignCanvas() override;

    // Shows `form` (none: an empty stage); any running gesture ends without a write.
    void setForm(std::shared_ptr<FormDefinition> form);
    // Sizes the widget to the stage of the form at the view's zoom and repaints.
    void refreshLayout();

    const std::vector<designer::SnapGuide>& snapGuides() const { return guides; }
    bool isResizing() const { return resizing; }
    const designer::ActiveDesignerTabs& activeDesignerTabs() const { return activeTabs; }
    void activateDesignerTab(const std::string& tabControlName, std::int64_t index);

    // Where things are drawn, in widget coordinates: the designed window's frame and content area, a
    // shown control's cell (empty when hidden), a handle of the selected control, a tab control's header
    // item, the badges of a control's handlers.
    QPointF surfaceOrigin() const;
    designer::DesignSurface::Frames frames() const;
    QRectF cellRect(const FormControl& control) const;
    QRectF handleRect(designer::ResizeHandle handle) const;
    QRectF tabHeaderItemRect(const FormControl& tabControl, int index) const;
    QRectF badgeRect(const FormControl& control, const std::string& event) const;
    // The shown control drawn in front at a widget point, or null.
    std::shared_ptr<FormControl> controlAt(QPointF point) const;

Q_SIGNALS:
    // A field of the shown form changed in the model (its title, say).
    void formFieldChanged(tolvarine::FormDefinitionField field);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void formDefinitionChanged(FormDefinition& form, FormDefinitionField field) override;
    void formControlChanged(FormControl& control, FormControlField field) override;
    void watchControls();
    void unwatch();

    struct Badge {
        std::shared_ptr<FormControl> control;
        std::string handler;
        QRectF rect;
    };
    // The badges of events mode in drawing order (later ones in front).
    std::vector<Badge> badges() const;
    ControlPreviewOptions previewOptions(const FormControl& control, QPointF origin) const;
    void paintControl(QPainter& painter, const FormControl& control, const QRectF& cell) const;
    void paintSelection(QPainter& painter, const QRectF& cell) const;
    void paintBadge(QPainter& painter, const Badge& badge) const;
    // The area a control occupies on screen with its outline, handles and badges, for partial repaints.
    QRectF paintedBounds(const FormControl& control) const;
    std::optional<std::pair<std::shared_ptr<FormControl>, int>> tabHeaderAt(QPointF point) const;
    void endGesture();

    enum class Gesture { none, moving, pendingResize, resizing };

    FormEditorView& view;
    std::shared_ptr<FormDefinition> form;
    std::vector<std::shared_ptr<FormControl>> watched;
    designer::DesignSurface surface;
    designer::ActiveDesignerTabs activeTabs;
    std::vector<designer::SnapGuide> guides;
    bool resizing = false;

    Gesture gesture = Gesture::none;
    std::shared_ptr<FormControl> gestureControl;
    designer::ResizeHandle gestureHandle;
    QPointF pressPoint;
    std::unique_ptr<designer::ControlLookup> gestureLookup;
};

} // namespace tolvarine
