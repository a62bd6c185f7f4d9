#pragma once
// What the mail column, the detail views and the reader windows show of a record, as plain functions:
// names and addresses taken from address texts, the three date forms, the Mail tab's HTML document, the
// styled runs of the Source and Headers tabs, the reader's status line and the export's proposed name.
// The views only turn these into widgets, so every rule here is tested without a window.

#include "mail/core/MailRecords.h"

#include <QString>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QColor;
class QLocale;
class QPalette;
class QTime;

namespace tolvarine {

// A record's UTF-8 text as the views show it.
QString utf8Text(std::string_view utf8);

// The name a row shows for an address text ("Ann Lee" <ann@example.org> gives Ann Lee): the part before
// the first "<", trimmed of spaces and tabs and without double quotes; the whole text when there is no
// "<" or nothing but spaces stands before it.
QString mailDisplayName(std::string_view address);
// The reader's header takes the whole text also when the name is nothing but double quotes.
QString mailReaderDisplayName(std::string_view address);
// The text between the first "<" and the first ">" after it; empty when there is none.
QString mailAddress(std::string_view address);
// The first user-perceived character of a display name in upper case; empty for an empty name.
QString mailInitial(const QString& displayName);

// The avatar colour of a sender, from the appearance `palette` shows.
QColor senderQColor(SenderColor color, const QPalette& palette);

// Milliseconds since 1970 (UTC), the clock the date forms compare with.
double mailNowMillis();
// A received date read as the mail header writes it ("Mon, 01 Jan 2024 10:00:00 +0000" and its two
// siblings); nothing when none of the three patterns reads the whole text.
std::optional<double> parseMailDate(std::string_view date);
// A sent mail's time as the store writes it ("yyyy-MM-dd HH:mm:ss", local time).
std::optional<double> parseStoredTime(std::string_view createdAt);
// The date of an inbox row: "HH:mm" today, "dd MMM" on another day (in the user's locale and zone), the
// first 11 characters when it does not read.
QString mailListDate(std::string_view date, double nowMillis);
// The date of an outbox row: as above, the first 16 characters when it does not read.
QString outboxListDate(std::string_view createdAt, double nowMillis);
// The reader's date: "dd MMM yyyy, HH:mm", or the first 20 characters when it does not read.
QString mailReaderDate(std::string_view date);

// The inbox's refresh time: hours and minutes in the form of `locale`, never seconds.
QString hoursAndMinutes(const QTime& time, const QLocale& locale);

// HTML escaping of plain text: "&" first, then "<", ">", and a line feed becomes "<br>".
std::string escapeMailText(std::string_view text);
// The whole document the Mail tab shows, or nothing when it would be longer than `largest` bytes: a message
// too large to lay out formatted is known as such before its document is built.
std::optional<std::string> buildMailHTML(const MailMessage& message, std::size_t largest);
std::optional<std::string> buildOutboxHTML(const OutgoingMail& mail, std::size_t largest);

// One piece of a styled Source or Headers text.
struct MailTextRun {
    enum class Weight { regular, semibold };
    enum class Tint { none, label, secondary, blue };
    std::string text;
    Weight weight = Weight::regular;
    Tint tint = Tint::label;
    bool operator==(const MailTextRun&) const = default;
};
using MailTextRuns = std::vector<MailTextRun>;

// Header lines (name up to its first ":" in semibold blue, the rest plain), a blank line, then the body
// in the secondary colour. The outbox shows a line of its own when nothing was saved.
MailTextRuns mailSourceRuns(std::string_view rawMessage);
MailTextRuns outboxSourceRuns(std::string_view rawMessage);
MailTextRuns mailHeadersRuns(std::string_view rawHeaders);

// The size of a raw message as a byte count in decimal units ("1.2 kB").
QString mailSizeText(std::string_view rawMessage);
// The reader's status line: its items joined by "  •  ".
QString mailStatusText(const MailMessage& message);
QString outboxStatusText(const OutgoingMail& mail);

// The name the export proposes: the subject's letters and digits in words joined by "_", then ".eml";
// "message.eml" for an empty subject.
QString exportFileName(std::string_view subject);

// "(No Subject)" for an empty subject; a subject of spaces stands as it is. Shown as `shownText` shows it.
QString subjectOrPlaceholder(std::string_view subject);

// The most of one header value or one line of a raw text that a view lays out: a mail may carry a header
// of megabytes, and laying that out would hold the window for seconds. The record stays whole for Copy
// and Export.
inline constexpr std::size_t kLongestShownText = 2000;
// `text` cut after kLongestShownText bytes (at a character's start) with "\u2026" after it.
QString shownText(std::string_view text);
// Every line of `text` so cut.
std::string withLongLinesCut(std::string_view text);

} // namespace tolvarine
