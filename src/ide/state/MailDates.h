#pragma once
// The instants behind the dates the mail lists show, read the same in every locale ("en_US_POSIX"); the
// views write them in the user's locale and time zone.

#include "mail/core/MailRecords.h"

#include <QDateTime>
#include <optional>

namespace tolvarine {

// When a program's mail was recorded: the store's local time "yyyy-MM-dd HH:mm:ss"; nothing when the
// text is not one.
std::optional<QDateTime> outboxMailDate(const OutgoingMail& mail);

// The Date header of a received message in the first of the forms "EEE, dd MMM yyyy HH:mm:ss Z",
// "dd MMM yyyy HH:mm:ss Z" and "EEE, dd MMM yyyy HH:mm:ss z" that reads it; nothing when none does.
std::optional<QDateTime> receivedMailDate(const MailMessage& message);

} // namespace tolvarine
