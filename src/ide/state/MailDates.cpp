#include "ide/state/MailDates.h"

#include "language/values/DateText.h"

namespace tolvarine {

namespace {

// No date of these forms is longer; a longer text is none of them, and reading it would take ICU's
// parser far longer than a list row may.
constexpr std::size_t kLongestDateText = 128;

std::optional<QDateTime> read(const std::string& text, const char* pattern) {
    if (text.size() > kLongestDateText) return std::nullopt;
    const std::optional<double> millis = readDateText(text, pattern);
    if (!millis) return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(*millis));
}

} // namespace

std::optional<QDateTime> outboxMailDate(const OutgoingMail& mail) {
    return read(mail.createdAt, "yyyy-MM-dd HH:mm:ss");
}

std::optional<QDateTime> receivedMailDate(const MailMessage& message) {
    // A day of one digit ("Mon, 7 Dec 2026") is as valid a header as one of two.
    for (const char* pattern :
         {"EEE, dd MMM yyyy HH:mm:ss Z", "dd MMM yyyy HH:mm:ss Z", "EEE, dd MMM yyyy HH:mm:ss z",
          "EEE, d MMM yyyy HH:mm:ss Z", "d MMM yyyy HH:mm:ss Z", "EEE, d MMM yyyy HH:mm:ss z"})
        if (std::optional<QDateTime> instant = read(message.date, pattern)) return instant;
    return std::nullopt;
}

} // namespace tolvarine
