#include "mail/core/MailRecords.h"

#include <functional>

namespace tolvarine {

SenderColor senderColor(const MailMessage& message) {
    // An unsigned hash has no most negative value to overflow on.
    return SenderColor(std::hash<std::string>{}(message.from) % 8);
}

} // namespace tolvarine
