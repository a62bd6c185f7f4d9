#pragma once
// Mail a program sends: the MIME message built from its fields (headers, base64 parts, the alternative
// and mixed layouts), the recipient lists, the SMTP envelope addresses and the check that keeps line
// breaks out of the address headers. Pure functions apart from reading the attachment files.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvarine {

struct OutgoingFields {
    std::string from;
    std::string to;
    std::string cc;
    std::string subject;
    std::string body;
    std::string html;
    // Files to attach, in order; one that cannot be read whole is left out without a trace.
    std::vector<std::filesystem::path> attachments;
};

// The two boundaries of one message: "==TolvarineMixed" and "==TolvarineAlt", each followed by eight
// upper-case hexadecimal digits of a new random UUID and "==".
struct MimeBoundaries {
    std::string mixed;
    std::string alternative;

    static MimeBoundaries make();
};

// The whole message, every line ended by CR LF. `date` is the Date header's value.
std::string buildMimeMessage(const OutgoingFields& fields, std::string_view date, const MimeBoundaries& boundaries);

// Base64 broken after every 76 characters with CR LF, no break after the last line.
std::string base64Lines(std::string_view bytes);
// The same appended to `out`, without a second base64 copy of the bytes.
void appendBase64Lines(std::string& out, std::string_view bytes);

// The Subject header's value: UTF-8 base64 encoded words of at most 75 characters, each cut between
// characters, the second and later ones on continuation lines (CR LF and a space). A subject whose word
// fits stays one word; the empty subject is "=?UTF-8?B??=".
std::string encodedSubject(std::string_view subject);

// A MIME parameter value in double quotes: backslash and double quote escaped, line breaks and other
// control characters replaced by "_" so that a file name cannot end the header line.
std::string quotedParameter(std::string_view value);

// The pieces of a comma-separated list, trimmed of spaces and tabs, empty ones dropped, in order.
std::vector<std::string> splitRecipients(std::string_view list);

// What MAIL FROM or RCPT TO carries between "<" and ">": the address inside the last "<...>" of the
// entry when it has one ("Bob <bob@example.com>", "<bob>"), else the entry as it stands.
std::string envelopeAddress(std::string_view entry);

// The first of From, To, Cc and BCC that holds CR, LF or NUL, as "Invalid address: " + the field's name;
// nothing when all four can be sent.
std::optional<std::string> refusedAddressField(std::string_view from, std::string_view to, std::string_view cc,
                                               std::string_view bcc);

} // namespace tolvarine
