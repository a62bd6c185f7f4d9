#pragma once
// The event cards of the Events tabs: one card per event, showing whether a handler function is bound and
// letting the user open it, unbind it or add one; the table of events each control kind offers; the
// click action of a button without a handler; and the placeholder of kinds without events.

#include "forms/model/FormModel.h"

#include <QFrame>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

class QPushButton;
class QToolButton;

namespace tolvarine {

class InspectorColumn;

// The events a control kind offers, in display order (none for a line and the kinds without events).
std::span<const std::string_view> eventNamesForControlType(FormControlType type);
// "OnLoad", "OnClose", "OnResize".
std::span<const std::string_view> windowEventNames();

// One event's card. `handler` is the bound function's name, or none; `unboundEditor` replaces the
// "Add Handler" button while nothing is bound (the click action of a button).
class EventCard : public QFrame {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> goTo;
        std::function<void()> unbind;
        std::function<void()> add;
    };
    EventCard(const QString& event, const std::optional<QString>& handler, QWidget* unboundEditor,
              Actions actions, QWidget* parent = nullptr);

    bool isBound() const { return bound; }
    // The parts of the card (null when the card's state does not show them).
    QPushButton* handlerLink() const { return link; }
    QToolButton* unbindButton() const { return trash; }
    QPushButton* addButton() const { return add; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool bound;
    QPushButton* link = nullptr;
    QToolButton* trash = nullptr;
    QPushButton* add = nullptr;
};

// The Events tab of the window section: "EVENTS" and a card per window event.
void addWindowEvents(InspectorColumn& column);
// The Events tab of a control: "EVENTS" and a card per event of its kind, or "No events available".
void addControlEvents(InspectorColumn& column, const std::shared_ptr<FormControl>& control);

} // namespace tolvarine
