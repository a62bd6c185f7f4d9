#pragma once
// The open row of the mail column: one whole record with its header rows, its body (or a placeholder),
// an "Open" button for a reader window and a collapsed "Technical Details" section with the raw texts and
// "Copy Raw Message". Read-only: the views change nothing and call no operation of the window.
//
//   MailDetailView(message)   a received message (the whole record, loaded by UID)
//   OutboxDetailView(mail)    a mail a program sent (the whole record)

#include "mail/core/MailRecords.h"

#include <QToolButton>
#include <QWidget>
#include <functional>

class QVBoxLayout;

namespace tolvarine {

// A titled section that opens and closes under its title; its content is made the first time it opens.
class DisclosureSection : public QWidget {
    Q_OBJECT
public:
    DisclosureSection(const QString& title, int titleSize, QFont::Weight weight,
                      std::function<QWidget*(QWidget* parent)> makeContent, QWidget* parent = nullptr);
    bool isExpanded() const { return expanded; }
    void setExpanded(bool open);
    QToolButton& titleButton() const { return *title; }
    QString titleText() const;

private:
    QToolButton* title;
    QVBoxLayout* column;
    QWidget* content = nullptr;
    std::function<QWidget*(QWidget* parent)> make;
    bool expanded = false;
};

class MailDetailBase : public QWidget {
    Q_OBJECT
public:
    // The header rows shown, as "Label: value" lines, for tests.
    QStringList headerRows() const;
    // The body text, or the placeholder shown in its place.
    QString bodyText() const;
    bool showsPlaceholder() const { return placeholder; }
    DisclosureSection* technicalSection() const { return technical; }
    QAbstractButton& openButton() const { return *open; }
    // The "Copy Raw Message" button inside the technical section (made when it opens).
    QAbstractButton* copyButton() const;
    QString errorLine() const;

protected:
    explicit MailDetailBase(QWidget* parent);
    void addRow(const QString& label, const std::string& value);
    void addError(const std::string& error);
    void addOpenButton();
    void addBody(const std::string& body, const QString& placeholderText);
    void addTechnical(std::function<QWidget*(QWidget* parent)> makeContent);
    void finish();

    QVBoxLayout* column;
    QStringList rows;
    QString body;
    bool placeholder = false;
    QString error;
    QAbstractButton* open = nullptr;
    DisclosureSection* technical = nullptr;
};

class MailDetailView : public MailDetailBase {
    Q_OBJECT
public:
    explicit MailDetailView(const MailMessage& message, QWidget* parent = nullptr);
    const MailMessage& record() const { return message; }

private:
    MailMessage message;
};

class OutboxDetailView : public MailDetailBase {
    Q_OBJECT
public:
    explicit OutboxDetailView(const OutgoingMail& mail, QWidget* parent = nullptr);
    const OutgoingMail& record() const { return mail; }

private:
    OutgoingMail mail;
};

} // namespace tolvarine
