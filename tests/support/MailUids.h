#pragma once
// The UIDs of fetched or stored messages in their order, for comparing a mailbox's answer at a glance.

#include "mail/core/MailRecords.h"

#include <cstdint>
#include <vector>

namespace tolvarine::testing {

inline std::vector<std::int64_t> uidsOf(const std::vector<MailMessage>& messages) {
    std::vector<std::int64_t> uids;
    for (const MailMessage& message : messages)
        uids.push_back(message.uid);
    return uids;
}

} // namespace tolvarine::testing
