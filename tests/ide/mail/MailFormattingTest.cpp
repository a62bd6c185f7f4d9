// What the mail views show of a record: names, addresses and initials, the date forms, the Mail tab's
// document, the styled Source and Headers texts, the status line and the export's proposed name.

#include "ide/mail/MailFormatting.h"
#include "platform/Base64.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPalette>
#include <QSet>
#include <QTime>
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

using namespace tolvarine;

namespace {

// Dates are written in UTC and an English locale, whatever the machine says.
const bool kClockSet = [] {
    // This initializer runs before main, so both clocks are set before the first test asks for a
    // date. The C library reads TZ while ICU keeps a default time zone of its own, so setting one
    // would leave the other on the machine's zone.
    setenv("TZ", "UTC", 1);
    // adoptDefault takes ownership of the zone that createTimeZone allocates, so nothing here
    // deletes it.
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("UTC"));
    // ICU calls return at once when the status they are handed already holds a failure, so it has
    // to start as U_ZERO_ERROR.
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    return true;
}();

// Turns the text into UTF-8, so that the tables below can spell expected results as plain byte
// strings and a failed comparison prints both sides.
std::string q(const QString& text) {
    return text.toStdString();
}

// 2024-01-15 12:00:00 UTC.
constexpr double kNow = 1705320000000.0;

// The documents the Mail tab builds, without a bound on their size.
std::string wholeMailHTML(const MailMessage& message) {
    // The builder returns an empty optional for a document over the limit. No document can exceed
    // the largest size_t, so the result is dereferenced without a check.
    return *buildMailHTML(message, std::numeric_limits<std::size_t>::max());
}
std::string wholeOutboxHTML(const OutgoingMail& mail) {
    return *buildOutboxHTML(mail, std::numeric_limits<std::size_t>::max());
}

} // namespace

// Each row's text goes through four functions. The initial is taken from the display name rather
// than from the raw text, so a row whose name comes out empty has an empty initial too.
TEST(MailNames, DisplayNameAddressAndInitial) {
    struct Row {
        // The two names differ in one row, where the quotes hold nothing: the plain name is then
        // empty, while the reader's name falls back to the whole text.
        std::string text, name, readerName, address, initial;
    };
    // Edge cases: text starting with the bracket has no name before it and stays whole, spaces
    // included. Spaces and tabs around a name are trimmed, a newline is not. An unclosed bracket
    // still ends the name but yields no address, and of two bracket pairs the first counts. An
    // initial is a whole visible character, so e with a combining accent keeps it, and sharp s
    // becomes SS in upper case. Literals such as "\x9F" "eta" are split because the hex escape
    // would otherwise swallow the e.
    const std::vector<Row> rows = {
        {"\"Lee, Ann\" <ann@example.org>", "Lee, Ann", "Lee, Ann", "ann@example.org", "L"},
        {"ann@example.org", "ann@example.org", "ann@example.org", "", "A"},
        {"<ann@example.org>", "<ann@example.org>", "<ann@example.org>", "ann@example.org", "<"},
        {"   <a@b.c>", "   <a@b.c>", "   <a@b.c>", "a@b.c", " "},
        {"", "", "", "", ""},
        {"\"\" <a@b.c>", "", "\"\" <a@b.c>", "a@b.c", ""},
        {"\t J\xC3\xB6rg \xC3\x9cnal\t <j@x.de>", "J\xC3\xB6rg \xC3\x9cnal", "J\xC3\xB6rg \xC3\x9cnal", "j@x.de", "J"},
        {"\xC3\x9F" "eta <s@x.de>", "\xC3\x9F" "eta", "\xC3\x9F" "eta", "s@x.de", "SS"},
        {"e\xCC\x81mile <e@x.fr>", "e\xCC\x81mile", "e\xCC\x81mile", "e@x.fr", "E\xCC\x81"},
        {"Ann <a@b.c", "Ann", "Ann", "", "A"},
        {"Ann\n <a@b.c>", "Ann\n", "Ann\n", "a@b.c", "A"},
        {"A <x> <y>", "A", "A", "x", "A"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(q(mailDisplayName(row.text)), row.name);
        EXPECT_EQ(q(mailReaderDisplayName(row.text)), row.readerName);
        EXPECT_EQ(q(mailAddress(row.text)), row.address);
        EXPECT_EQ(q(mailInitial(mailDisplayName(row.text))), row.initial);
    }
    const std::string huge(5'000'000, 'x');
    // A name of megabytes is cut for display, not laid out whole.
    EXPECT_EQ(mailDisplayName(huge).size(), qsizetype(kLongestShownText + 1));
    // The address follows five million letters here, yet the name in front of it is still found,
    // cut and turned into its initial.
    EXPECT_EQ(q(mailInitial(mailDisplayName(huge + " <a@b.c>"))), "X");
}

// The set drops repeats, so 400 different senders must land on exactly eight colours: a hash that
// misses one gives fewer, a ninth colour gives more.
TEST(MailNames, SenderColourIsFixedPerTextAndCoversThePalette) {
    QSet<QRgb> colours;
    for (int i = 0; i < 400; ++i) {
        MailMessage message;
        message.from = "sender" + std::to_string(i) + "@example.org";
        // Comparing with a copy shows that the colour follows from the message's content and not
        // from the object's place in memory.
        EXPECT_EQ(senderColor(message), senderColor(MailMessage(message)));
        colours.insert(senderQColor(senderColor(message), QPalette()).rgb());
    }
    EXPECT_EQ(colours.size(), 8);
}

// The received forms are tried against a now of 15 January 2024, 12:00 UTC. A date on that day
// shows as a time in the list and one on another day as day and month, while the reader's form
// writes out both.
TEST(MailDates, ListReaderAndOutboxForms) {
    struct Row {
        std::string date, list, reader;
    };
    // Dates are moved to UTC before they are compared with today: 23:30 at -0200 on the 15th is
    // 01:30 on the 16th, so the list shows the day. Text that does not parse, such as day 32 or a
    // trailing "(UTC)", is shown as it stands, cut to 11 characters in the list and 20 in the
    // reader. The row of twelve two-byte letters proves that characters are counted, not bytes:
    // eleven remain.
    const std::vector<Row> received = {
        {"Mon, 15 Jan 2024 09:05:00 +0000", "09:05", "15 Jan 2024, 09:05"},
        {"15 Jan 2024 23:30:00 -0200", "16 Jan", "16 Jan 2024, 01:30"},
        {"Sun, 14 Jan 2024 10:00:00 GMT", "14 Jan", "14 Jan 2024, 10:00"},
        {"Mon, 01 Jan 2024 10:00:00 +0100", "01 Jan", "01 Jan 2024, 09:00"},
        {"Mon, 1 Jan 2024 10:00:00 +0100", "01 Jan", "01 Jan 2024, 09:00"},
        {"Mon, 32 Jan 2024 10:00:00 +0100", "Mon, 32 Jan", "Mon, 32 Jan 2024 10:"},
        {"Mon, 15 Jan 2024 09:05:00 +0000 (UTC)", "Mon, 15 Jan", "Mon, 15 Jan 2024 09:"},
        {"2024-01-15 09:05:00", "2024-01-15 ", "2024-01-15 09:05:00"},
        {"", "", ""},
        {"   ", "   ", "   "},
        {"yesterday", "yesterday", "yesterday"},
        {"\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4",
         "\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4",
         "\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4"},
    };
    for (const Row& row : received) {
        SCOPED_TRACE(row.date);
        EXPECT_EQ(q(mailListDate(row.date, kNow)), row.list);
        EXPECT_EQ(q(mailReaderDate(row.date)), row.reader);
    }
    // Sent mail carries the store's own date form. Other text is cut to 16 characters, which
    // leaves "2024-01-15T08:00" of the third row.
    const std::vector<std::pair<std::string, std::string>> sent = {
        {"2024-01-15 08:00:00", "08:00"},
        {"2024-01-10 08:00:00", "10 Jan"},
        {"2024-01-15T08:00:00Z and more", "2024-01-15T08:00"},
        {"", ""},
    };
    for (const auto& [createdAt, shown] : sent) {
        SCOPED_TRACE(createdAt);
        EXPECT_EQ(q(outboxListDate(createdAt, kNow)), shown);
    }
    EXPECT_EQ(q(mailListDate(std::string(5'000'000, '7'), kNow)), "77777777777");
}

TEST(MailDocument, TemplatesAreTheExactDocuments) {
    MailMessage message;
    const std::string mail = wholeMailHTML(message);
    const std::string end = "</body></html>";
    // The size checks below subtract the length of this ending, so the test stops here if the
    // document does not have it.
    ASSERT_TRUE(mail.ends_with(end));
    // 997 bytes is everything up to and including the opening body tag of an empty message.
    // ContentRules and the limit test cut and count with the same number, so a change to the
    // template has to be carried through all three.
    EXPECT_EQ(mail.size() - end.size(), 997u);
    EXPECT_TRUE(mail.starts_with("<!DOCTYPE html><html><head>\n<meta charset=\"utf-8\">\n<meta name=\"viewport\""));
    EXPECT_NE(mail.find("\n    @media (prefers-color-scheme: dark) {\n        body { color: #e0e0e0; background: "
                        "#1e1e1e; }\n"),
              std::string::npos);
    EXPECT_TRUE(mail.ends_with("</style>\n</head><body></body></html>"));
    // Counting the line breaks, together with the exact size, notices a reformatted template that
    // the searches for single phrases would let pass.
    EXPECT_EQ(std::count(mail.begin(), mail.end(), '\n'), 23);

    OutgoingMail sent;
    const std::string outbox = wholeOutboxHTML(sent);
    EXPECT_EQ(outbox.size() - end.size(), 480u);
    EXPECT_EQ(std::count(outbox.begin(), outbox.end(), '\n'), 15);
    EXPECT_EQ(outbox.find("viewport"), std::string::npos);
    EXPECT_NE(outbox.find("        font-family: -apple-system, BlinkMacSystemFont, sans-serif;\n"), std::string::npos);
}

TEST(MailDocument, ContentRules) {
    const std::string head = wholeMailHTML({}).substr(0, 997);
    // Returns what stands between the body tags: it drops the 997 bytes of the head and the 14 of
    // "</body></html>". The head is checked first, because the offsets mean nothing if a message
    // could alter it.
    auto content = [&](const MailMessage& message) {
        const std::string whole = wholeMailHTML(message);
        EXPECT_TRUE(whole.starts_with(head));
        return whole.substr(997, whole.size() - 997 - 14);
    };
    // Encodes the text and breaks it into lines of the given width, each ended by "\r\n". The last
    // piece may be shorter, since substr stops at the end of the string.
    auto lines = [](const std::string& text, std::size_t width) {
        const std::string encoded = base64Encode(text);
        std::string out;
        for (std::size_t at = 0; at < encoded.size(); at += width) out += encoded.substr(at, width) + "\r\n";
        return out;
    };
    // These 71 bytes encode to 96 characters. At a width of 20 they fill five lines and are
    // decoded, at 32 they fill three and are shown as the text they are.
    const std::string markup = "<div>Hello <b>there</b>, this is a longer text to span four lines</div>";
    // The lone "<b>" does not make this markup: the text is decoded and then escaped, so the
    // reader sees the tag as characters.
    const std::string plain = "Fish & chips <b> are not markup\nsecond line";
    struct Row {
        const char* what;
        MailMessage message;
        std::string shown;
    };
    std::vector<Row> rows;
    auto add = [&](const char* what, std::string body, std::string html, std::string shown) {
        MailMessage message;
        message.body = std::move(body);
        message.html = std::move(html);
        rows.push_back({what, std::move(message), std::move(shown)});
    };
    add("html wins unchanged", "body", "<p onclick=x>Hi</p><script>x()</script>", "<p onclick=x>Hi</p><script>x()</script>");
    add("html part of a multipart body",
        "--b1xyz\nContent-Type: text/plain\n\nplain\n--b1xyz\nContent-Type: text/html\n\n<p>Part</p>\n--b1xyz--\n", "",
        "<p>Part</p>");
    add("four base64 lines with markup", "  \n" + lines(markup, 20) + "\n", "", markup);
    add("three base64 lines are text", lines(markup, 32), "", escapeMailText(lines(markup, 32)));
    add("base64 without markup is escaped", lines(plain, 12), "", escapeMailText(plain));
    add("padding inside fails the decoding", "QUJD\nRA==\nQUJD\nQUJD\n", "", "QUJD<br>RA==<br>QUJD<br>QUJD<br>");
    add("decoded bytes not UTF-8", lines("\xFF\xFE\xFD\xFC\xFB\xFA\xF9\xF8\xF7", 3), "",
        escapeMailText(lines("\xFF\xFE\xFD\xFC\xFB\xFA\xF9\xF8\xF7", 3)));
    // The ampersand has to be escaped before the angle brackets, or the "&" of a fresh "&lt;"
    // would be escaped again. An entity already in the text becomes "&amp;lt;", so it shows as
    // written. Quotes stay as they are.
    add("escaping order", "a & b < c > d\n&lt; \"q\"", "", "a &amp; b &lt; c &gt; d<br>&amp;lt; \"q\"");
    add("empty body", "", "", "");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(content(row.message), row.shown);
    }

    OutgoingMail sent;
    sent.body = "1 < 2 & 3\n";
    EXPECT_TRUE(wholeOutboxHTML(sent).ends_with("</head><body>1 &lt; 2 &amp; 3<br></body></html>"));
    // The body is still set, so this also shows that the HTML takes precedence in sent mail, as it
    // does in received mail.
    sent.html = "<i>as sent</i>";
    EXPECT_TRUE(wholeOutboxHTML(sent).ends_with("</head><body><i>as sent</i></body></html>"));

    MailMessage big;
    big.body = std::string(5'000'000, '<');
    // Each "<" grows to the four bytes of "&lt;", so five million of them become twenty million.
    EXPECT_EQ(content(big).size(), 20'000'000u);
}

TEST(MailDocument, ALimitGivesTheSameDocumentOrNothing) {
    // Each way a document is made, at its exact size and a byte under it: the limit never changes what
    // is built, and a document over it is not built at all.
    const std::string encoded = base64Encode(std::string("<div>Hello <b>there</b>, a text long enough for four lines</div>"));
    std::string base64Lines;
    // The 64 bytes above encode to 88 characters, which at 16 a line make six lines, the last of
    // 8.
    for (std::size_t at = 0; at < encoded.size(); at += 16) base64Lines += encoded.substr(at, 16) + "\r\n";
    std::vector<std::pair<const char*, MailMessage>> messages;
    auto add = [&](const char* what, std::string body, std::string html) {
        MailMessage message;
        message.body = std::move(body);
        message.html = std::move(html);
        messages.emplace_back(what, std::move(message));
    };
    add("html", "", "<p>Hi</p>");
    add("html part", "--b1xyz\nContent-Type: text/html\n\n<p>Part</p>\n--b1xyz--\n", "");
    add("base64 markup", base64Lines, "");
    // The body grows to 300 * 4 + 5 + 4 = 1209 bytes, counting "&amp;" and "<br>". The limit
    // therefore has to be held against the escaped size and not against the 302 bytes given.
    add("escaped text", std::string(300, '<') + "&\n", "");
    add("empty", "", "");
    for (const auto& [what, message] : messages) {
        SCOPED_TRACE(what);
        const std::string whole = wholeMailHTML(message);
        // The limit is inclusive: a document of exactly that many bytes is returned whole.
        EXPECT_EQ(buildMailHTML(message, whole.size()), whole);
        EXPECT_EQ(buildMailHTML(message, whole.size() - 1), std::nullopt);
    }
    OutgoingMail sent;
    sent.body = "1 < 2 & 3\n";
    const std::string whole = wholeOutboxHTML(sent);
    EXPECT_EQ(buildOutboxHTML(sent, whole.size()), whole);
    EXPECT_EQ(buildOutboxHTML(sent, whole.size() - 1), std::nullopt);
    // Escaping makes a text that fits unescaped too large.
    MailMessage angles;
    angles.body = std::string(1000, '<');
    // The thousand brackets escape to 4000 bytes, so the whole document takes 997 + 14 + 4000 =
    // 5011. One byte less gives nothing.
    EXPECT_EQ(buildMailHTML(angles, 997 + 14 + 3999), std::nullopt);
    EXPECT_TRUE(buildMailHTML(angles, 997 + 14 + 4000).has_value());
}

TEST(MailSource, StyledRuns) {
    using W = MailTextRun::Weight;
    using T = MailTextRun::Tint;
    struct Row {
        const char* what;
        MailTextRuns runs;
        MailTextRuns expected;
    };
    // Neighbouring pieces of one style are joined into one run, which is why a header's value and
    // the plain lines after it share a run. Header lines lose their "\r" and the last one gains a
    // "\n" if it had none, but the body after the first blank line keeps its bytes. The headers
    // form does not split at a blank line, so "B:" there is styled as a header again.
    const std::vector<Row> rows = {
        {"CRLF split at the first blank line, header lines lose their CR",
         mailSourceRuns("Subject: a: b\r\nX-Y: 1\r\n\r\nbody\r\n\r\nmore"),
         {{"Subject:", W::semibold, T::blue},
          {" a: b\n", W::regular, T::label},
          {"X-Y:", W::semibold, T::blue},
          {" 1\n", W::regular, T::label},
          {"\n", W::regular, T::none},
          {"body\r\n\r\nmore", W::regular, T::secondary}}},
        {"folded and colon-less lines are plain",
         mailSourceRuns("Received: from a\n\tby b; Mon\nno colon here\n\nx"),
         {{"Received:", W::semibold, T::blue},
          {" from a\n\tby b; Mon\nno colon here\n", W::regular, T::label},
          {"\n", W::regular, T::none},
          {"x", W::regular, T::secondary}}},
        {"no blank line: all header style", mailSourceRuns("A: 1\nbody text"),
         {{"A:", W::semibold, T::blue}, {" 1\nbody text\n", W::regular, T::label}}},
        {"empty raw message: one empty line", mailSourceRuns(""), {{"\n", W::regular, T::label}}},
        {"empty sent raw message", outboxSourceRuns(""),
         {{"(No raw source saved for this message)", W::regular, T::secondary}}},
        {"headers tab has no rest", mailHeadersRuns("A: 1\n\nB: 2"),
         {{"A:", W::semibold, T::blue}, {" 1\n\n", W::regular, T::label}, {"B:", W::semibold, T::blue},
          {" 2\n", W::regular, T::label}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The loop below indexes both lists by the same number, so a difference in length has to
        // end the test first.
        ASSERT_EQ(row.runs.size(), row.expected.size());
        for (std::size_t i = 0; i < row.runs.size(); ++i) EXPECT_EQ(row.runs[i], row.expected[i]) << i;
    }
    // A big message stays a few runs, so the text view fills in one pass.
    std::string raw = "Subject: big\n\n";
    for (int i = 0; i < 100'000; ++i) raw += "line of a long body, number " + std::to_string(i) + "\n";
    // The four runs are "Subject:", its value, the blank line and the entire body.
    EXPECT_EQ(mailSourceRuns(raw).size(), 4u);
}

// The same message is stripped step by step. Sizes are decimal, so 1234 bytes read as 1.2 kB. The
// content type is trimmed and cut at its semicolon, and a zero attachment count, an empty type or
// an empty id leaves out its part together with the separator.
TEST(MailStatus, StatusLines) {
    MailMessage message;
    message.uid = 42;
    message.rawMessage = std::string(1234, 'x');
    message.attachmentCount = 2;
    message.contentType = " multipart/mixed ; boundary=x";
    message.messageId = "<id@x>";
    EXPECT_EQ(q(mailStatusText(message)),
              "UID: 42  \u2022  1.2 kB  \u2022  2 attachments  \u2022  multipart/mixed  \u2022  <id@x>");
    message.attachmentCount = 1;
    message.contentType = "text/plain";
    message.messageId.clear();
    EXPECT_EQ(q(mailStatusText(message)), "UID: 42  \u2022  1.2 kB  \u2022  1 attachment  \u2022  text/plain");
    message.attachmentCount = 0;
    message.contentType.clear();
    message.rawMessage.clear();
    EXPECT_EQ(q(mailStatusText(message)), "UID: 42  \u2022  0 bytes");

    OutgoingMail mail;
    mail.success = true;
    mail.rawMessage = "abc";
    mail.createdAt = "2024-01-15 08:00:00";
    EXPECT_EQ(q(outboxStatusText(mail)), "Sent  \u2022  3 bytes  \u2022  2024-01-15 08:00:00");
    mail.success = false;
    mail.createdAt.clear();
    mail.attachmentCount = 3;
    // The date is the last part of a sent mail's line and is added even when empty, so the line
    // ends with a bare separator.
    EXPECT_EQ(q(outboxStatusText(mail)), "Failed  \u2022  3 bytes  \u2022  3 attachments  \u2022  ");
}

// Runs of characters that are neither letters nor digits become one underscore, and those at
// either end are dropped, so "../../etc/passwd" turns into "etc_passwd". Letters beyond ASCII
// stay. An empty subject gets the name "message", while one made of punctuation or spaces leaves
// nothing before ".eml".
TEST(MailExport, ProposedNames) {
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"", "message.eml"},
        {"Re: Hello, World!", "Re_Hello_World.eml"},
        {"Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln", "Gr\xC3\xBC\xC3\x9F" "e_aus_K\xC3\xB6ln.eml"},
        {"?!... --", ".eml"},
        {"../../etc/passwd", "etc_passwd.eml"},
        {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 2024", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82_2024.eml"},
        {" ", ".eml"},
    };
    for (const auto& [subject, name] : rows) {
        SCOPED_TRACE(subject);
        EXPECT_EQ(q(exportFileName(subject)), name);
    }
    EXPECT_EQ(q(subjectOrPlaceholder("")), "(No Subject)");
    // The placeholder stands in for an empty subject, not for a blank one.
    EXPECT_EQ(q(subjectOrPlaceholder(" ")), " ");
}

TEST(MailDates, RefreshTimeShowsHoursAndMinutesOnly) {
    // The 42 seconds match neither the hour nor the minute, so finding "42" in a result can mean
    // only that seconds were shown.
    const QTime time(9, 5, 42);
    EXPECT_EQ(q(hoursAndMinutes(time, QLocale::c())), "09:05");
    EXPECT_EQ(q(hoursAndMinutes(time, QLocale(QLocale::German, QLocale::Germany))), "09:05");
    // Position 0 rules out a leading zero, and whatever the locale writes after the minutes is
    // left open.
    EXPECT_EQ(q(hoursAndMinutes(QTime(21, 5, 42), QLocale(QLocale::English, QLocale::UnitedStates)))
                  .find("9:05"), 0u);
    for (const QLocale& locale : {QLocale(QLocale::French, QLocale::France), QLocale(QLocale::Japanese, QLocale::Japan)})
        EXPECT_EQ(q(hoursAndMinutes(time, locale)).find("42"), std::string::npos) << q(locale.name());
}

TEST(MailFormatting, LongHeaderLinesAreCutForDisplayOnly) {
    // A subject of a megabyte, of two-byte characters: cut at a character's start, marked with an ellipsis.
    std::string subject;
    for (int i = 0; i < 500'000; ++i) subject += "\xC3\xA4";
    const QString shown = shownText(subject);
    // The limit counts UTF-8 bytes. Each of these letters takes two bytes but one QChar, so half
    // the limit remains, plus one for the ellipsis.
    EXPECT_EQ(shown.size(), qsizetype(kLongestShownText / 2 + 1));
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    EXPECT_EQ(shown.left(3), QStringLiteral("\u00e4\u00e4\u00e4"));
    EXPECT_EQ(subjectOrPlaceholder(subject), shown);
    EXPECT_EQ(q(shownText("short")), "short");

    const std::string raw = "From: a@example.com\r\nSubject: " + subject + "\r\nX-Long: " + std::string(5000, 'x') +
                            "\r\n\r\nBody " + std::string(3000, 'y') + "\r\nend\r\n";
    std::string shownSource;
    for (const MailTextRun& run : mailSourceRuns(raw)) shownSource += run.text;
    std::size_t longest = 0;
    std::size_t start = 0;
    // Walks from one line break to the next and keeps the greatest distance. The text after the
    // last break is not measured.
    for (std::size_t end; (end = shownSource.find('\n', start)) != std::string::npos; start = end + 1)
        longest = std::max(longest, end - start);
    // The three extra bytes are the ellipsis in UTF-8.
    EXPECT_LE(longest, kLongestShownText + 3);
    EXPECT_NE(shownSource.find("Subject:"), std::string::npos);
    EXPECT_NE(shownSource.find("\nend"), std::string::npos);
    std::string shownHeaders;
    for (const MailTextRun& run : mailHeadersRuns(raw.substr(0, raw.find("\r\n\r\n")))) shownHeaders += run.text;
    // There are three header lines, and ten bytes for each leave room for its ellipsis and line
    // break. Without the cut the subject alone would be a million bytes.
    EXPECT_LT(shownHeaders.size(), 3 * (kLongestShownText + 10));
    EXPECT_EQ(withLongLinesCut("a\n\nb"), "a\n\nb");
    // A line of exactly the longest shown length stays whole; a byte more is cut.
    const std::string fullLine(kLongestShownText, 'z');
    EXPECT_EQ(withLongLinesCut("a\n" + fullLine + "\nb"), "a\n" + fullLine + "\nb");
    EXPECT_EQ(withLongLinesCut("a\n" + fullLine + "z\nb"), "a\n" + fullLine + "\u2026\nb");
    // A last line without a line break is cut as well, and none is added to it.
    EXPECT_EQ(withLongLinesCut(fullLine + "z"), fullLine + "\u2026");
}
