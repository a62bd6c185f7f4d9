/*
 * Builds the Events tabs of the form inspector as a stack of cards. A fixed table gives the event
 * names for a control kind or for the window; each name is looked up in the model's handler map,
 * and the result decides what the card shows and which callbacks it gets. The card knows nothing
 * of forms: its buttons call the closures it was given, and those go through `InspectorEdits`. A
 * card has no refresh of its own, so a changed binding shows once the cards are built again.
 */
#include "ide/inspector/ControlEvents.h"

#include "forms/model/FormDesignState.h"
#include "ide/inspector/InspectorEdits.h"
#include "ide/inspector/InspectorRows.h"
#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <array>

namespace tolvarine {

namespace {

using Names = std::span<const std::string_view>;

// The arrays have static storage, so the spans handed out below stay valid for the whole run.
// Their order is the order of the cards.
constexpr std::string_view kClickRight[] = {"OnClick", "OnRightClick"};
constexpr std::string_view kClick[] = {"OnClick"};
constexpr std::string_view kText[] = {"OnChange", "OnFocus", "OnBlur"};
constexpr std::string_view kChange[] = {"OnChange"};
constexpr std::string_view kList[] = {"OnChange", "OnDoubleClick", "OnSelect"};
constexpr std::string_view kCanvas[] = {"OnClick",     "OnMouseDown", "OnMouseDrag", "OnMouseUp",
                                        "OnMouseMove", "OnPaint",     "OnRightClick"};
constexpr std::string_view kTable[] = {"OnDoubleClick", "OnSelect"};
constexpr std::string_view kWindow[] = {"OnLoad", "OnClose", "OnResize"};

struct ButtonAction {
    // `label` and `symbol` are what the picker shows; `value` is the text compared with the
    // control's `buttonAction` and handed to `applyButtonAction`.
    const char* label;
    const char* symbol;
    const char* value;
};
constexpr ButtonAction kCloseWindow{"Close Window", "xmark.circle", "CloseWindow"};
constexpr ButtonAction kNoAction{"No Action", "minus.circle", "NoAction"};
constexpr ButtonAction kCustom{"Custom Function...", "function", "CustomFunction"};

std::optional<QString> handlerOf(const TextMap& handlers, std::string_view event) {
    // No entry means unbound. An entry counts as bound whatever its text is, since the card tests
    // for the presence of a value and not for a non-empty name.
    const auto found = handlers.find(std::string(event));
    if (found == handlers.end()) return std::nullopt;
    return QString::fromStdString(found->second);
}

void addEventsHeader(InspectorColumn& column) {
    column.addHeader(QStringLiteral("EVENTS"));
}

// The cards stacked 6 px apart, 12 px in from both sides.
QVBoxLayout* addCardStack(InspectorColumn& column) {
    auto* stack = new QWidget(column.host());
    stack->setObjectName(QStringLiteral("eventCards"));
    auto* layout = new QVBoxLayout(stack);
    layout->setContentsMargins(inspector_metrics::kMargin, 0, inspector_metrics::kMargin, 0);
    layout->setSpacing(6);
    // The stack joins the column while still empty; the caller fills it through the returned
    // layout.
    column.addWidget(stack);
    return layout;
}

} // namespace

std::span<const std::string_view> eventNamesForControlType(FormControlType type) {
    using T = FormControlType;
    switch (type) {
    case T::Button:
    case T::Rectangle:
    case T::Circle:
        return kClickRight;
    case T::Label:
        return kClick;
    case T::TextField:
    case T::TextArea:
        return kText;
    case T::CheckBox:
    case T::RadioButton:
    case T::ComboBox:
    case T::Slider:
        return kChange;
    case T::ListBox:
        return kList;
    case T::Canvas:
        return kCanvas;
    case T::Table:
        return kTable;
    // Kinds without a case, such as a line, get an empty span, which `addControlEvents` turns into
    // the placeholder.
    default:
        return {};
    }
}

std::span<const std::string_view> windowEventNames() {
    return kWindow;
}

// The card takes over `unboundEditor` whatever its state: a bound card deletes it, an unbound one
// makes it its child. The caller must not use the pointer afterwards unless it knows the card is
// unbound.
EventCard::EventCard(const QString& event, const std::optional<QString>& handler, QWidget* unboundEditor,
                     Actions actions, QWidget* parent)
    : QFrame(parent), bound(handler.has_value()) {
    setObjectName(QStringLiteral("eventCard/") + event);
    const QPalette& p = palette();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);

    auto* header = new QHBoxLayout();
    header->setSpacing(4);
    auto* bolt = new QLabel(this);
    bolt->setPixmap(icons::pixmap(QStringLiteral("bolt.fill"), theme::named(NamedColor::yellow, p), 9,
                                  devicePixelRatioF()));
    header->addWidget(bolt);
    auto* name = new QLabel(event, this);
    name->setFont(theme::systemFont(11, QFont::Medium));
    name->setObjectName(QStringLiteral("eventName"));
    header->addWidget(name);
    header->addStretch(1);
    if (bound) {
        auto* dot = new QLabel(this);
        dot->setObjectName(QStringLiteral("boundDot"));
        dot->setPixmap(icons::pixmap(QStringLiteral("circle.fill"), theme::named(NamedColor::green, p), 6,
                                     devicePixelRatioF()));
        dot->setToolTip(QStringLiteral("Handler bound"));
        header->addWidget(dot);
    }
    layout->addLayout(header);

    if (bound) {
        auto* line = new QHBoxLayout();
        line->setSpacing(6);
        const QColor blue = theme::named(NamedColor::blue, p);
        link = new QPushButton(*handler, this);
        link->setObjectName(QStringLiteral("handlerLink"));
        link->setIcon(icons::icon(QStringLiteral("function"), blue, 9));
        link->setIconSize(QSize(9, 9));
        link->setFont(theme::monospacedFont(11));
        link->setFlat(true);
        link->setCursor(Qt::PointingHandCursor);
        link->setToolTip(QStringLiteral("Go to %1").arg(*handler));
        link->setStyleSheet(focusRingRules("QPushButton", palette()) +
                            QStringLiteral(" QPushButton { padding: 0px 1px; color: %1; text-align: left; }").arg(blue.name()));
        link->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // An explicit minimum replaces the one Qt derives from the text, so a long handler name
        // can be cut off instead of forcing the inspector wider.
        link->setMinimumWidth(20);
        // The closure copies just the one callback it needs. The test matters because calling an
        // empty `std::function` throws, and `Actions` may be left partly unset.
        connect(link, &QPushButton::clicked, this, [go = actions.goTo] {
            if (go) go();
        });
        line->addWidget(link, 1);
        trash = makeSecondaryIconButton(QStringLiteral("trash"), 10, QStringLiteral("Unbind handler"), this);
        trash->setObjectName(QStringLiteral("unbindButton"));
        connect(trash, &QToolButton::clicked, this, [unbind = actions.unbind] {
            if (unbind) unbind();
        });
        line->addWidget(trash);
        layout->addLayout(line);
        // A bound card has no place for the editor. Deleting null does nothing, so callers without
        // an editor need no special case.
        delete unboundEditor;
    } else if (unboundEditor) {
        // The editor arrives with another parent; from here on it is destroyed together with the
        // card.
        unboundEditor->setParent(this);
        layout->addWidget(unboundEditor);
    } else {
        add = makeAddActionButton(QStringLiteral("Add Handler"), 10, this);
        add->setObjectName(QStringLiteral("addHandlerButton"));
        connect(add, &QPushButton::clicked, this, [addHandler = actions.add] {
            if (addHandler) addHandler();
        });
        layout->addWidget(add, 0, Qt::AlignLeft);
    }
}

void EventCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The fill is the text colour at 4 percent, so it follows the palette: a faint dark tint under
    // dark text, a faint light one under light text. `QFrame`'s own painting is not called, so no
    // frame is drawn.
    painter.setBrush(theme::withOpacity(palette().color(QPalette::WindowText), 0.04));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

void addWindowEvents(InspectorColumn& column) {
    addEventsHeader(column);
    QVBoxLayout* stack = addCardStack(column);
    InspectorEdits edits(column.panel());
    // The form is dereferenced for each name, so a current form must exist when the window section
    // is built.
    const auto form = column.panel().formDesign().currentForm();
    for (std::string_view name : windowEventNames()) {
        const std::string event(name);
        const auto handler = handlerOf(form->windowEventHandlers, name);
        EventCard::Actions actions;
        if (handler) {
            // The handler's name is copied as it is now. After a rebinding the old closure would
            // still open the old function, so the card has to be rebuilt.
            actions.goTo = [edits, h = handler->toStdString()] { edits.goToHandler(h); };
            actions.unbind = [edits, event] { edits.removeWindowHandler(event); };
        }
        // Set for bound cards too, which do no harm with it: a card with a handler makes no add
        // button to call it.
        actions.add = [edits, event] { edits.addWindowHandler(event); };
        stack->addWidget(new EventCard(QString::fromStdString(event), handler, nullptr, actions, column.host()));
    }
}

void addControlEvents(InspectorColumn& column, const std::shared_ptr<FormControl>& control) {
    addEventsHeader(column);
    const Names names = eventNamesForControlType(control->type);
    // A kind without events gets the symbol and text below instead of an empty card stack, and the
    // function ends there.
    if (names.empty()) {
        auto* placeholder = new QWidget(column.host());
        placeholder->setObjectName(QStringLiteral("noEventsPlaceholder"));
        auto* layout = new QVBoxLayout(placeholder);
        layout->setContentsMargins(0, 16, 0, 16);
        layout->setSpacing(4);
        const QColor tertiary = theme::text(TextStyle::tertiary, placeholder->palette());
        auto* symbol = new QLabel(placeholder);
        symbol->setPixmap(icons::pixmap(QStringLiteral("bolt.slash"), tertiary, 16, placeholder->devicePixelRatioF()));
        symbol->setAlignment(Qt::AlignCenter);
        layout->addWidget(symbol);
        auto* text = new QLabel(QStringLiteral("No events available"), placeholder);
        text->setFont(theme::systemFont(11));
        text->setAlignment(Qt::AlignCenter);
        theme::setTextStyle(*text, TextStyle::tertiary);
        layout->addWidget(text);
        column.addWidget(placeholder);
        return;
    }
    QVBoxLayout* stack = addCardStack(column);
    InspectorEdits edits(column.panel());
    for (std::string_view name : names) {
        const std::string event(name);
        const auto handler = handlerOf(control->eventHandlers, name);
        EventCard::Actions actions;
        if (handler) {
            actions.goTo = [edits, h = handler->toStdString()] { edits.goToHandler(h); };
            // The closures share ownership of the control, so it stays alive for as long as the
            // card can still call them.
            actions.unbind = [edits, control, event] { edits.removeEventBinding(control, event); };
        }
        actions.add = [edits, control, event] { edits.addControlHandler(control, event); };
        QWidget* unbound = nullptr;
        // A button has two events, and just one of them gets the picker: an unbound "OnClick"
        // offers the actions, while an unbound "OnRightClick" keeps the plain add button.
        if (!handler && control->type == FormControlType::Button && event == "OnClick") {
            auto* picker = new InspectorPicker(column.host());
            picker->setObjectName(QStringLiteral("buttonActionPicker"));
            picker->setAccessibleName(QStringLiteral("OnClick action"));
            for (const ButtonAction* a : {&kCloseWindow, &kNoAction})
                picker->addOption(QString::fromUtf8(a->label), QString::fromUtf8(a->value), QString::fromUtf8(a->symbol));
            picker->addDivider();
            picker->addOption(QString::fromUtf8(kCustom.label), QString::fromUtf8(kCustom.value),
                              QString::fromUtf8(kCustom.symbol));
            // The current action is shown before the signal is connected, so filling in the picker
            // cannot be taken for a choice by the user.
            picker->showValue(QString::fromStdString(control->buttonAction));
            // The picker is also the connection's context, so the connection ends with it.
            // Choosing "Close Window", for example, calls `applyButtonAction` with "CloseWindow"
            // and "OnClick".
            QObject::connect(picker, &InspectorPicker::chosen, picker, [edits, control, event](const QVariant& v) {
                edits.applyButtonAction(control, v.toString().toStdString(), event);
            });
            unbound = picker;
        }
        stack->addWidget(new EventCard(QString::fromStdString(event), handler, unbound, actions, column.host()));
    }
}

} // namespace tolvarine
