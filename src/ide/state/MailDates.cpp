#include "ide/state/MailDates.h"

#include "language/DateText.h"

namespace tolvarine {

namespace {

std::optional<QDateTime> instant(std::optional<double> millis) {
    if (!millis) return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(*millis));
}

} // namespace

std::optional<QDateTime> outboxMailDate(const OutgoingMail& mail) {
    return instant(readDateText(mail.createdAt, "yyyy-MM-dd HH:mm:ss"));
}

std::optional<QDateTime> receivedMailDate(const MailMessage& message) {
    for (const char* pattern : {"EEE, dd MMM yyyy HH:mm:ss Z", "dd MMM yyyy HH:mm:ss Z", "EEE, dd MMM yyyy HH:mm:ss z"})
        if (std::optional<QDateTime> read = instant(readDateText(message.date, pattern))) return read;
    return std::nullopt;
}

} // namespace tolvarine
