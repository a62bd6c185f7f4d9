#pragma once
// Shared by the mail view tests and the screenshots: a window's state with private settings (and so a
// private mail store), records made to measure, and a main that runs in a private home.

#include "TestSupport.h"
#include "ide/state/AppState.h"
#include "mail/core/MailRecords.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace tolvarine::testing {

struct MailViewsWindow {
    MailViewsWindow();
    QTemporaryDir dir;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<AppState> state;
};

// A whole received message with the UID: sender "Ann Lee <ann@example.org>", subject "Subject <uid>",
// body "Body of message <uid>", an HTML body, raw headers and raw text.
MailMessage wholeMessage(std::int64_t uid);
// Gives `message` the text `body` and a raw text of its raw headers and that body, so that what a reader
// shows of its source and its size is that of the new text.
void setBody(MailMessage& message, std::string body);
// The list columns of `count` messages, UIDs count..1 (highest first), as the state's list holds them.
std::vector<MailMessage> listMessages(int count);
// The whole messages 1..count in the window's store.
void storeMessages(AppState& state, int count);
OutgoingMail sentMail(std::int64_t id, bool success);
QByteArray readBytes(const QString& path);

// The C number format and the light appearance, once the application is made.
void useLightLook();
// Runs a Qt Test object in a QApplication with a private home and the light appearance.
int runMailViewTests(int argc, char** argv, QObject& test);
template <typename Test> int runMailViewTests(int argc, char** argv) {
    usePrivateHome();
    QApplication app(argc, argv);
    Test test;
    return runMailViewTests(argc, argv, test);
}

} // namespace tolvarine::testing
