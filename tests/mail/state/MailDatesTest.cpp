// The instants behind the mail lists' dates, read the same in every locale.

#include "ide/state/MailDates.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace tolvarine::testing {
namespace {

TEST(MailDates, OutboxTimesAreTheStoresLocalTimeReadStrictly) {
    OutgoingMail mail;
    mail.createdAt = "2026-12-13 08:05:09";
    ASSERT_TRUE(outboxMailDate(mail));
    // A QDateTime built without a zone is in local time, so this expectation moves with the
    // machine's zone just as the stored text does.
    EXPECT_EQ(*outboxMailDate(mail), QDateTime(QDate(2026, 12, 13), QTime(8, 5, 9)));
    for (const std::string& bad :
         std::vector<std::string>{"", "   ", "2026-13-01 00:00:00", "2026-12-13 08:05", "2026-12-13T08:05:09",
                                  "13.12.2026 08:05:09", std::string(5'000'000, '7')}) {
        mail.createdAt = bad;
        // The last input is five million digits, so a failure message gets no more than its first
        // 40 characters.
        EXPECT_FALSE(outboxMailDate(mail)) << bad.substr(0, 40);
    }
}

TEST(MailDates, ReceivedDatesTakeTheFirstFormThatReads) {
    struct Case {
        const char* date;
        std::optional<QDateTime> instant;
    };
    const QDateTime at8 = QDateTime(QDate(2026, 12, 13), QTime(8, 0), QTimeZone::utc());
    // QDateTime equality compares instants, so 09:00 at +0100 matches at8, which is 08:00 UTC. The
    // rows for 7 December are at8 less six days, with the day written as one digit or two.
    const Case cases[] = {
        {"Sun, 13 Dec 2026 08:00:00 +0000", at8},
        {"Sun, 13 Dec 2026 09:00:00 +0100", at8},
        {"13 Dec 2026 08:00:00 +0000", at8},
        {"Sun, 13 Dec 2026 08:00:00 GMT", at8},
        {"Mon, 7 Dec 2026 08:00:00 +0000", at8.addDays(-6)},
        {"Mon, 07 Dec 2026 08:00:00 +0000", at8.addDays(-6)},
        {"7 Dec 2026 09:00:00 +0100", at8.addDays(-6)},
        {"Mon, 7 Dec 2026 08:00:00 GMT", at8.addDays(-6)},
        {"Sun, 13 Dec 2026 08:00:00 +0000 (UTC)", std::nullopt},
        {"", std::nullopt},
        {"tomorrow", std::nullopt},
        {"Sun, 32 Dec 2026 08:00:00 +0000", std::nullopt},
    };
    MailMessage huge;
    // The text before the spaces is the first row of the cases, which reads, so the padding alone
    // makes this date fail.
    huge.date = "Sun, 13 Dec 2026 08:00:00 +0000" + std::string(5'000'000, ' ');
    EXPECT_FALSE(receivedMailDate(huge));
    for (const Case& c : cases) {
        MailMessage message;
        message.date = c.date;
        EXPECT_EQ(receivedMailDate(message), c.instant) << c.date;
    }
}

} // namespace
} // namespace tolvarine::testing
