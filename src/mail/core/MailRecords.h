#pragma once
// The two mail records passed between the IMAP client, the store, the window state and the mail views:
// a received message, identified by its IMAP UID, and a mail a program sent, identified by its row id.

#include <cstdint>
#include <string>
#include <vector>

namespace tolvarine {

struct MailMessage {
    std::int64_t uid = 0;
    std::string from;
    std::string to;
    std::string cc;
    std::string subject;
    std::string date;
    std::string body;
    std::string html;
    int attachmentCount = 0;
    std::string rawHeaders;
    std::string rawMessage;
    std::string messageId;
    std::string contentType;
    std::vector<std::string> receivedHeaders;

    // The record's identity everywhere: the decimal text of the UID.
    std::string id() const { return std::to_string(uid); }

    bool operator==(const MailMessage&) const = default;
};

struct OutgoingMail {
    std::int64_t id = 0;
    std::string from;
    std::string to;
    std::string cc;
    std::string bcc;
    std::string subject;
    std::string body;
    std::string html;
    int attachmentCount = 0;
    bool success = false;
    std::string error;
    std::string createdAt;
    std::string rawMessage;

    bool operator==(const OutgoingMail&) const = default;
};

// The palette of a sender's avatar and header, in the order the sender's hash indexes it.
enum class SenderColor : std::uint8_t { Blue, Purple, Orange, Teal, Pink, Indigo, Green, Red };

// The colour of the whole `from` text (not a display name taken from it): equal texts get equal colours
// for as long as the process runs.
SenderColor senderColor(const MailMessage& message);

} // namespace tolvarine
