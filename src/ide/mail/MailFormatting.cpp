/*
 * Turns mail records and raw text into what the mail views show: names, dates, HTML documents,
 * coloured source text, status lines and file names. Dates are parsed to milliseconds and then
 * formatted through ICU, with the start of the original text as fallback; the formats and the
 * calendar are static and shared between calls. For HTML, a builder picks the best content of a
 * record, and document() checks its size and wraps it in a template. Source text is split into
 * header and body and becomes styled runs. shownText and withLongLinesCut bound the length of what
 * is laid out.
 */
#include "ide/mail/MailFormatting.h"

#include "ide/state/MailDates.h"
#include "mail/core/MailText.h"
#include "mail/core/MimeDecoding.h"
#include "platform/Base64.h"
#include "platform/Utf8.h"
#include "ui/Theme.h"

#include <QColor>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QPalette>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

namespace tolvarine {

// The length is passed along, so the view needs no terminating zero.
QString utf8Text(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

namespace {

// Both libraries store UTF-16, so the units are copied as they are, with the length in units and
// not in characters.
QString qtText(const icu::UnicodeString& text) {
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// The first `count` user-perceived characters of a text (all of it when shorter).
QString leadingCharacters(std::string_view text, int count) {
    // A character is a few bytes; a cut inside the last one only shortens what is never reached.
    const QString whole = utf8Text(text.substr(0, std::size_t(count) * 64));
    // For a count of 11 at most 704 bytes are converted, however long the text is. The loop steps
    // from one grapheme boundary to the next, so a letter is not parted from its accents; -1 means
    // the text ended early, and all of it is returned.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, whole);
    qsizetype end = 0;
    for (int taken = 0; taken < count; ++taken) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) return whole;
        end = next;
    }
    return whole.left(end);
}

// In bytes; a text of exactly this length is still parsed.
constexpr std::size_t kLongestDate = 200;

// Returns null when ICU cannot build the format, which formatLocal turns into an empty string.
std::unique_ptr<icu::SimpleDateFormat> makeFormat(const char* pattern, const icu::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    auto format = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(pattern, -1, US_INV), locale,
                                                          status);
    if (U_FAILURE(status)) return nullptr;
    format->setLenient(false);
    return format;
}

// Written in the user's locale and time zone. The three formats are made once, on the GUI thread.
QString formatLocal(double millis, const char* pattern) {
    // Patterns are compared by their characters, but only the pointer is kept, so callers must
    // pass string literals or other text that lives as long as the program. A format keeps the
    // locale that was the default when its pattern was first used.
    static std::vector<std::pair<const char*, std::unique_ptr<icu::SimpleDateFormat>>> formats;
    icu::SimpleDateFormat* format = nullptr;
    for (auto& [made, kept] : formats)
        if (std::string_view(made) == pattern) format = kept.get();
    if (!format) {
        formats.emplace_back(pattern, makeFormat(pattern, icu::Locale::getDefault()));
        format = formats.back().second.get();
    }
    if (!format) return {};
    icu::UnicodeString written;
    format->format(millis, written);
    return qtText(written);
}

// Compares era, year and day of the year, not the time between: 23:59 on 31 December and 00:01 on
// 1 January are two minutes apart but differ in year and day. If there is no calendar or ICU
// reports an error, the days count as different, and shortDate then writes a date.
bool sameLocalDay(double a, double b) {
    static const std::unique_ptr<icu::Calendar> calendar = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Calendar> made(icu::Calendar::createInstance(status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    if (!calendar) return false;
    // One status serves both conversions: ICU calls do nothing once it holds a failure, so a
    // single check at the end covers them all.
    UErrorCode status = U_ZERO_ERROR;
    auto day = [&](double millis) {
        calendar->setTime(millis, status);
        return std::array{calendar->get(UCAL_ERA, status), calendar->get(UCAL_YEAR, status),
                          calendar->get(UCAL_DAY_OF_YEAR, status)};
    };
    const auto first = day(a);
    const auto second = day(b);
    return U_SUCCESS(status) && first == second;
}

// A time on the same day as `nowMillis` is written like "14:05", any other like "05 Mar", without
// the year even when that differs.
QString shortDate(double millis, double nowMillis) {
    return formatLocal(millis, sameLocalDay(millis, nowMillis) ? "HH:mm" : "dd MMM");
}

// Removes every double quote, also those inside the text, not just a surrounding pair.
std::string withoutQuotes(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (char c : text)
        if (c != '"') result += c;
    return result;
}

// The templates of the Mail tab: the document head and style, which the content follows directly.
constexpr std::string_view kMailTemplate =
    "<!DOCTYPE html><html><head>\n"
    "<meta charset=\"utf-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
    "<style>\n"
    "    body {\n"
    "        font-family: -apple-system, BlinkMacSystemFont, \"Helvetica Neue\", sans-serif;\n"
    "        font-size: 14px; line-height: 1.5; color: #333;\n"
    "        padding: 20px; margin: 0; word-wrap: break-word;\n"
    "    }\n"
    "    img { max-width: 100%; height: auto; }\n"
    "    a { color: #0066cc; }\n"
    "    blockquote { border-left: 3px solid #ddd; margin: 8px 0; padding-left: 12px; color: #666; }\n"
    "    pre, code { background: #f5f5f5; padding: 2px 6px; border-radius: 3px; font-size: 13px; }\n"
    "    pre { padding: 10px; overflow-x: auto; }\n"
    "    table { border-collapse: collapse; max-width: 100%; }\n"
    "    td, th { padding: 4px 8px; }\n"
    "    @media (prefers-color-scheme: dark) {\n"
    "        body { color: #e0e0e0; background: #1e1e1e; }\n"
    "        a { color: #4da6ff; }\n"
    "        blockquote { border-left-color: #555; color: #aaa; }\n"
    "        pre, code { background: #2a2a2a; }\n"
    "    }\n"
    "</style>\n"
    "</head><body>";

// A shorter head than kMailTemplate: it has no viewport line and no rules for quotations, code or
// tables.
constexpr std::string_view kOutboxTemplate =
    "<!DOCTYPE html><html><head>\n"
    "<meta charset=\"utf-8\">\n"
    "<style>\n"
    "    body {\n"
    "        font-family: -apple-system, BlinkMacSystemFont, sans-serif;\n"
    "        font-size: 14px; line-height: 1.5; color: #333;\n"
    "        padding: 20px; margin: 0; word-wrap: break-word;\n"
    "    }\n"
    "    img { max-width: 100%; height: auto; }\n"
    "    a { color: #0066cc; }\n"
    "    @media (prefers-color-scheme: dark) {\n"
    "        body { color: #e0e0e0; background: #1e1e1e; }\n"
    "        a { color: #4da6ff; }\n"
    "    }\n"
    "</style>\n"
    "</head><body>";

// Closes both templates, so document() counts it in the fixed part of the size.
constexpr std::string_view kDocumentEnd = "</body></html>";

// Checks the alphabet only; "=" passes at any place, and it is left to the decoder to refuse a
// malformed text. An empty line is not base64.
bool isBase64Line(std::string_view line) {
    for (char c : line) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                        c == '/' || c == '=';
        if (!ok) return false;
    }
    return !line.empty();
}

// A body that is nothing but four or more lines of base64 (a part the decoder could not place): its
// decoded text, when it decodes and is UTF-8.
std::optional<std::string> base64Body(std::string_view body) {
    // A line that is not base64 ends the search at once: most bodies are text, and a long one must not
    // be read whole to learn that.
    std::vector<std::string_view> pieces;
    std::size_t size = 0;
    LineReader lines(trimSpacesAndLineBreaks(body));
    std::string_view line;
    while (lines.next(line)) {
        line = trimSpacesAndTabs(line);
        if (line.empty()) continue;
        if (!isBase64Line(line)) return std::nullopt;
        pieces.push_back(line);
        size += line.size();
    }
    // Ordinary words also consist of base64 letters: a body that only says "Thanks" passes the
    // line check. Asking for four lines keeps such short texts from being decoded.
    if (pieces.size() < 4) return std::nullopt;
    std::string joined;
    joined.reserve(size);
    for (std::string_view piece : pieces) joined += piece;
    // The lines are joined before decoding because a group of four characters may run across a
    // line end.
    std::optional<Bytes> bytes = base64Decode(joined);
    if (!bytes) return std::nullopt;
    std::string text(bytes->begin(), bytes->end());
    // Decoded binary data, such as a picture, is refused here, and the caller goes on to show the
    // body as text.
    if (!isValidUtf8(text)) return std::nullopt;
    return text;
}

// Fits text between tags only: quotes are not escaped, so the result does not suit an attribute
// value. Line feeds become <br>, since HTML would otherwise fold them into spaces.
void appendEscaped(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\n': out += "<br>"; break;
        default: out += c;
        }
    }
}

// The size of `text` once escapeMailText has escaped it.
std::size_t escapedSize(std::string_view text) {
    // Adds what each replacement is longer than its character: 4 for "&", 3 for "<", ">" and a
    // line feed. For "a<b&c" and a line feed that is 6 + 3 + 4 + 3 = 16. It must change together
    // with appendEscaped, because document() relies on it for its limit.
    std::size_t size = text.size();
    for (char c : text) size += c == '&' ? 4 : c == '<' || c == '>' || c == '\n' ? 3 : 0;
    return size;
}

// The document around `content` (escaped first when `escape` says so); nothing when it would be longer
// than `largest`, which is found before anything is built.
std::optional<std::string> document(std::string_view head, std::string_view content, bool escape,
                                    std::size_t largest) {
    // The limit covers the whole document, head and end included, and a document of exactly
    // `largest` bytes is still built.
    const std::size_t fixed = head.size() + kDocumentEnd.size();
    // Escaping never shortens a text, so a content longer than the room is too long without counting.
    if (content.size() > largest || fixed + content.size() > largest) return std::nullopt;
    const std::size_t size = fixed + (escape ? escapedSize(content) : content.size());
    if (size > largest) return std::nullopt;
    std::string result;
    result.reserve(size);
    result += head;
    if (escape)
        appendEscaped(result, content);
    else
        result += content;
    result += kDocumentEnd;
    return result;
}

// Appends a run, joining it to the last one when both look the same, so a long text stays a few runs.
// A text of its own is taken without a copy (a message's body may be megabytes).
void append(MailTextRuns& runs, std::string&& text, MailTextRun::Weight weight, MailTextRun::Tint tint) {
    // When the runs differ in look, the text is moved into a new run; when they match, it is
    // copied onto the end of the last one.
    if (!runs.empty() && runs.back().weight == weight && runs.back().tint == tint) {
        runs.back().text += text;
        return;
    }
    runs.push_back({std::move(text), weight, tint});
}

// Copies first, for callers that have only a view into a larger text.
void append(MailTextRuns& runs, std::string_view text, MailTextRun::Weight weight, MailTextRun::Tint tint) {
    append(runs, std::string(text), weight, tint);
}

void appendHeaderLines(MailTextRuns& runs, std::string_view header) {
    using W = MailTextRun::Weight;
    using T = MailTextRun::Tint;
    // Every line gets a line feed, also the last one if the header has none, so an empty header
    // still yields one empty line. Carriage returns are dropped.
    std::size_t start = 0;
    while (true) {
        const std::size_t end = header.find('\n', start);
        std::string line;
        for (char c : header.substr(start, end == std::string_view::npos ? end : end - start))
            if (c != '\r') line += c;
        line = withLongLinesCut(line);
        const std::size_t colon = line.find(':');
        // A line that starts with a space or tab continues the header above, and a colon in it, as
        // in "12:30", ends no name. For "Subject: Hi" the part "Subject:" becomes bold blue, and "
        // Hi" takes the label colour.
        const bool plain = line.starts_with(' ') || line.starts_with('\t') || colon == std::string::npos;
        if (plain) {
            append(runs, line + '\n', W::regular, T::label);
        } else {
            append(runs, std::string_view(line).substr(0, colon + 1), W::semibold, T::blue);
            append(runs, line.substr(colon + 1) + '\n', W::regular, T::label);
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
}

// Gives "1 attachment", but "3 attachments".
QString attachmentItem(int count) {
    return QString::number(count) + QStringLiteral(" attachment") + (count == 1 ? QString() : QStringLiteral("s"));
}

const QString kSeparator = QStringLiteral("  \u2022  ");

} // namespace

// Takes the part before "<" without its quotes, so "Support Desk" <...> gives Support Desk. With
// no "<", or only blanks before it, the whole text is shown.
QString mailDisplayName(std::string_view address) {
    const std::size_t open = address.find('<');
    if (open == std::string_view::npos) return shownText(address);
    const std::string_view trimmed = trimSpacesAndTabs(address.substr(0, open));
    if (trimmed.empty()) return shownText(address);
    return shownText(withoutQuotes(trimmed));
}

// Differs from mailDisplayName in when it tests for an empty name: here the quotes are already
// gone, so a name of nothing but quotes falls back to the whole address instead of giving an empty
// text.
QString mailReaderDisplayName(std::string_view address) {
    const std::size_t open = address.find('<');
    if (open == std::string_view::npos) return shownText(address);
    const std::string name = withoutQuotes(trimSpacesAndTabs(address.substr(0, open)));
    return name.empty() ? shownText(address) : shownText(name);
}

// Returns what stands between the first "<" and the next ">". If either is absent the result is
// empty, also for a bare address, so a caller can tell that there is nothing to show beside the
// name.
QString mailAddress(std::string_view address) {
    const std::size_t open = address.find('<');
    if (open == std::string_view::npos) return {};
    const std::size_t close = address.find('>', open + 1);
    if (close == std::string_view::npos) return {};
    return utf8Text(address.substr(open + 1, close - open - 1));
}

// Takes a whole grapheme, so a letter made of a base and combining marks is not split. An empty
// name has no initial.
QString mailInitial(const QString& displayName) {
    if (displayName.isEmpty()) return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, displayName);
    const qsizetype end = finder.toNextBoundary();
    return displayName.left(end < 0 ? displayName.size() : end).toUpper();
}

// The order of this table fixes which colour a SenderColor value gets. The remainder keeps the
// index inside the eight entries: a value of 9 would give entry 1, purple.
QColor senderQColor(SenderColor color, const QPalette& palette) {
    static constexpr NamedColor kColors[] = {NamedColor::blue, NamedColor::purple, NamedColor::orange,
                                             NamedColor::teal, NamedColor::pink,   NamedColor::indigo,
                                             NamedColor::green, NamedColor::red};
    return theme::named(kColors[std::size_t(color) % std::size(kColors)], palette);
}

// Milliseconds since the epoch as a double, the form ICU takes and the parsers below return.
double mailNowMillis() {
    return double(QDateTime::currentMSecsSinceEpoch());
}

std::optional<double> parseMailDate(std::string_view date) {
    // A text far longer than any date is none (and is not copied into a record to find that out).
    if (date.size() > kLongestDate) return std::nullopt;
    // receivedMailDate reads a whole record, so the text is put into an otherwise empty one.
    MailMessage message;
    message.date = date;
    const std::optional<QDateTime> read = receivedMailDate(message);
    return read ? std::optional<double>(double(read->toMSecsSinceEpoch())) : std::nullopt;
}

// The counterpart for the stored time of a sent mail, which is read by outboxMailDate.
std::optional<double> parseStoredTime(std::string_view createdAt) {
    if (createdAt.size() > kLongestDate) return std::nullopt;
    OutgoingMail mail;
    mail.createdAt = createdAt;
    const std::optional<QDateTime> read = outboxMailDate(mail);
    return read ? std::optional<double>(double(read->toMSecsSinceEpoch())) : std::nullopt;
}

// A date that cannot be parsed shows its first 11 characters, which for "Mon, 05 Mar 2024 14:07"
// are "Mon, 05 Mar".
QString mailListDate(std::string_view date, double nowMillis) {
    if (std::optional<double> millis = parseMailDate(date)) return shortDate(*millis, nowMillis);
    return leadingCharacters(date, 11);
}

// The fallback here is 16 characters, enough for a text such as "2024-03-05 14:07" without its
// seconds.
QString outboxListDate(std::string_view createdAt, double nowMillis) {
    if (std::optional<double> millis = parseStoredTime(createdAt)) return shortDate(*millis, nowMillis);
    return leadingCharacters(createdAt, 16);
}

// Written with year and time whatever the day, unlike the list dates; the fallback is 20
// characters.
QString mailReaderDate(std::string_view date) {
    if (std::optional<double> millis = parseMailDate(date)) return formatLocal(*millis, "dd MMM yyyy, HH:mm");
    return leadingCharacters(date, 20);
}

QString hoursAndMinutes(const QTime& time, const QLocale& locale) {
    // The locale's short form, less its seconds (some, such as the C locale, show them).
    static const QRegularExpression seconds(QStringLiteral("[:.]s+|\\.z+"));
    // Taking the separator out along with the seconds turns "HH:mm:ss" into "HH:mm" and "h:mm:ss
    // AP" into "h:mm AP".
    return locale.toString(time, locale.timeFormat(QLocale::ShortFormat).remove(seconds));
}

std::string escapeMailText(std::string_view text) {
    std::string result;
    // An eighth of spare room is only a guess at the growth; the string grows further if the text
    // needs it.
    result.reserve(text.size() + text.size() / 8);
    appendEscaped(result, text);
    return result;
}

// Tries the sources in order: the HTML field, an HTML part inside the body, a body that is all
// base64, then the plain body. The first that applies decides: if its document is longer than
// `largest`, the result is empty, and no later source is tried. HTML goes in as it is, plain text
// is escaped.
std::optional<std::string> buildMailHTML(const MailMessage& message, std::size_t largest) {
    if (!message.html.empty()) return document(kMailTemplate, message.html, false, largest);
    if (std::optional<std::string> part = extractHtmlPart(message.body))
        return document(kMailTemplate, *part, false, largest);
    if (std::optional<std::string> decoded = base64Body(message.body)) {
        // Decoded text may be HTML or plain, so it counts as markup only if one of these tags
        // occurs in it, in any letter case; otherwise it is escaped.
        const bool markup = containsIgnoringCase(*decoded, "<html") || containsIgnoringCase(*decoded, "<body") ||
                            containsIgnoringCase(*decoded, "<div");
        return document(kMailTemplate, *decoded, !markup, largest);
    }
    return document(kMailTemplate, message.body, true, largest);
}

// The HTML of a sent mail wins over its text body, which is used only when there is no HTML.
std::optional<std::string> buildOutboxHTML(const OutgoingMail& mail, std::size_t largest) {
    return mail.html.empty() ? document(kOutboxTemplate, mail.body, true, largest)
                             : document(kOutboxTemplate, mail.html, false, largest);
}

MailTextRuns mailSourceRuns(std::string_view raw) {
    // The header ends at the first blank line, looked for with CRLF line ends if such a blank line
    // occurs and with bare line feeds otherwise. In "A: b\n\ntext" the separator is found at 4 and
    // the body starts at 6. Without a blank line everything is treated as header.
    const std::string_view separator = raw.find("\r\n\r\n") != std::string_view::npos ? "\r\n\r\n" : "\n\n";
    const std::size_t at = raw.find(separator);
    const std::string_view header = at == std::string_view::npos ? raw : raw.substr(0, at);
    const std::string_view rest = at == std::string_view::npos ? std::string_view() : raw.substr(at + separator.size());
    MailTextRuns runs;
    appendHeaderLines(runs, header);
    if (!rest.empty()) {
        // The header lines already end in a line feed, so one more makes the blank line before the
        // body.
        append(runs, std::string_view("\n"), MailTextRun::Weight::regular, MailTextRun::Tint::none);
        append(runs, withLongLinesCut(rest), MailTextRun::Weight::regular, MailTextRun::Tint::secondary);
    }
    return runs;
}

MailTextRuns outboxSourceRuns(std::string_view raw) {
    if (raw.empty())
        return {{"(No raw source saved for this message)", MailTextRun::Weight::regular, MailTextRun::Tint::secondary}};
    return mailSourceRuns(raw);
}

MailTextRuns mailHeadersRuns(std::string_view rawHeaders) {
    MailTextRuns runs;
    appendHeaderLines(runs, rawHeaders);
    return runs;
}

// Counts bytes in decimal units with one decimal: 1500000 bytes give "1.5 MB", written in the
// default locale's way.
QString mailSizeText(std::string_view raw) {
    return QLocale().formattedDataSize(qint64(raw.size()), 1, QLocale::DataSizeSIFormat);
}

// UID and size are always present, the other items only when the record has them. The content type
// is cut at its first ";", so "text/plain; charset=utf-8" shows as "text/plain".
QString mailStatusText(const MailMessage& message) {
    QStringList items{QStringLiteral("UID: ") + QString::number(message.uid), mailSizeText(message.rawMessage)};
    if (message.attachmentCount >= 1) items << attachmentItem(message.attachmentCount);
    if (!message.contentType.empty()) {
        const std::string_view type = message.contentType;
        items << utf8Text(trimSpacesAndTabs(type.substr(0, type.find(';'))));
    }
    if (!message.messageId.empty()) items << shownText(message.messageId);
    return items.join(kSeparator);
}

QString outboxStatusText(const OutgoingMail& mail) {
    QStringList items{mail.success ? QStringLiteral("Sent") : QStringLiteral("Failed"), mailSizeText(mail.rawMessage)};
    if (mail.attachmentCount >= 1) items << attachmentItem(mail.attachmentCount);
    // The stored time is shown as the record holds it, without parsing or local formatting.
    items << utf8Text(mail.createdAt);
    return items.join(kSeparator);
}

QString exportFileName(std::string_view subject) {
    if (subject.empty()) return QStringLiteral("message.eml");
    QStringList words;
    QString word;
    // Walks over code points rather than UTF-16 units, so a letter stored as a surrogate pair is
    // tested whole. Letters, digits and combining marks build words, and any run of other
    // characters, slashes and dots included, ends one: "Re: Q3 report" becomes "Re_Q3_report.eml".
    for (char32_t c : utf8Text(subject).toUcs4()) {
        const QChar::Category category = QChar::category(c);
        const bool keep = QChar::isLetterOrNumber(c) || category == QChar::Mark_NonSpacing ||
                          category == QChar::Mark_SpacingCombining || category == QChar::Mark_Enclosing;
        if (keep) {
            word += QString::fromUcs4(&c, 1);
        } else if (!word.isEmpty()) {
            words << word;
            word.clear();
        }
    }
    if (!word.isEmpty()) words << word;
    return words.join(QLatin1Char('_')) + QStringLiteral(".eml");
}

// Only an empty subject gets the placeholder; one made of spaces is shown as it is.
QString subjectOrPlaceholder(std::string_view subject) {
    return subject.empty() ? QStringLiteral("(No Subject)") : shownText(subject);
}

namespace {

// The first kLongestShownText bytes of a text, ending where a character starts.
std::string_view shownPart(std::string_view text) {
    // The limit is in bytes, so the cut moves back to the start of a character instead of leaving
    // half of one at the end.
    if (text.size() <= kLongestShownText) return text;
    return text.substr(0, codePointStartAtOrBefore(text, kLongestShownText));
}

} // namespace

QString shownText(std::string_view text) {
    // A part shorter than the text means that something was cut, and only then is the ellipsis
    // added.
    const std::string_view part = shownPart(text);
    return part.size() == text.size() ? utf8Text(text) : utf8Text(part) + QChar(0x2026);
}

std::string withLongLinesCut(std::string_view text) {
    // Most texts have no line to cut, and are copied whole.
    bool cut = false;
    // Looks for the first line over the limit and stops there. The limit holds for each line and
    // not for the text, so a long text of short lines comes back complete.
    for (std::size_t start = 0; start < text.size() && !cut;) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        cut = end - start > kLongestShownText;
        start = end + 1;
    }
    if (!cut) return std::string(text);
    std::string out;
    // The room reserved stops at 1048576 bytes, because cut lines can make the result far shorter
    // than the text.
    out.reserve(std::min(text.size(), std::size_t(1) << 20));
    std::size_t start = 0;
    // The last round may start exactly at the end, after a closing line feed. It then adds an
    // empty line without a line feed of its own, so the text keeps the same line ends as before.
    while (start <= text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
        const std::string_view part = shownPart(line);
        out += part;
        if (part.size() != line.size()) out += "\u2026";
        if (end == std::string_view::npos) break;
        out += '\n';
        start = end + 1;
    }
    return out;
}

} // namespace tolvarine
