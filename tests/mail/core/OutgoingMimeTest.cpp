// The outgoing message: its exact layouts, base64 lines, the Subject's encoded words, recipient lists and
// envelope addresses, and the address fields that are refused.

#include "mail/core/MimeDecoding.h"
#include "mail/core/OutgoingMime.h"
#include "platform/Base64.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace tolvarine {
namespace {

// Fixed boundaries and a fixed date make a built message the same bytes on each run, so the layout
// tests can compare whole texts. The first value is the mixed boundary, the second the alternative
// one.
const MimeBoundaries kBoundaries{"==TolvarineMixedAB12CD34==", "==TolvarineAltEF56AB78=="};
constexpr const char* kDate = "Thu, 10 Dec 2026 21:05:09 +0100";

// A folder for one test's files, made on construction and removed with its contents on
// destruction. The name holds only the process id, so two instances alive in one process would
// share a folder, and the first to go would delete the other's files. Each test here holds just
// one.
class TemporaryFolder {
public:
    TemporaryFolder()
        : path(std::filesystem::temp_directory_path() / ("outgoing-mime-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(path);
    }
    ~TemporaryFolder() { std::filesystem::remove_all(path); }
    // The stream is a temporary that closes at the end of its statement, so the bytes are in the
    // file before the path is handed back. Binary mode keeps line breaks and zero bytes as given.
    std::filesystem::path write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path / name, std::ios::binary) << bytes;
        return path / name;
    }
    std::filesystem::path path;
};

// The smallest message the tests start from. An empty html gives a message with the text part
// alone; cc and attachments stay at their defaults until a test sets them.
OutgoingFields fields(std::string body = "Hi", std::string html = "") {
    OutgoingFields f;
    f.from = "Ann <ann@example.com>";
    f.to = "bob@example.com";
    f.subject = "Hello";
    f.body = std::move(body);
    f.html = std::move(html);
    return f;
}

// The header block that fields() leads to. The subject goes out as an encoded word even though it
// is plain ASCII ("SGVsbG8=" is "Hello"), and the empty cc leaves no Cc line.
const std::string kHeaders = "MIME-Version: 1.0\r\n"
                             "Date: Thu, 10 Dec 2026 21:05:09 +0100\r\n"
                             "From: Ann <ann@example.com>\r\n"
                             "To: bob@example.com\r\n"
                             "Subject: =?UTF-8?B?SGVsbG8=?=\r\n";

TEST(OutgoingMimeTest, BodyOnlyIsTheTextPartWithoutBoundaries) {
    // Both boundaries are passed in, yet neither may show up: with no html and no attachments
    // there is nothing to separate. "SGk=" is the two bytes of "Hi", padded to four characters.
    EXPECT_EQ(buildMimeMessage(fields(), kDate, kBoundaries),
              kHeaders + "Content-Type: text/plain; charset=\"UTF-8\"\r\n"
                         "Content-Transfer-Encoding: base64\r\n\r\nSGk=\r\n");
}

TEST(OutgoingMimeTest, HtmlMakesOneAlternativeBody) {
    EXPECT_EQ(buildMimeMessage(fields("Hi", "<b>Hi</b>"), kDate, kBoundaries),
              kHeaders + "Content-Type: multipart/alternative; boundary=\"==TolvarineAltEF56AB78==\"\r\n\r\n"
                         "--==TolvarineAltEF56AB78==\r\n"
                         "Content-Type: text/plain; charset=\"UTF-8\"\r\n"
                         "Content-Transfer-Encoding: base64\r\n\r\nSGk=\r\n"
                         "--==TolvarineAltEF56AB78==\r\n"
                         "Content-Type: text/html; charset=\"UTF-8\"\r\n"
                         "Content-Transfer-Encoding: base64\r\n\r\nPGI+SGk8L2I+\r\n"
                         "--==TolvarineAltEF56AB78==--\r\n");
}

TEST(OutgoingMimeTest, AttachmentsMakeAMixedBodyAndUnreadableOnesLeaveNoTrace) {
    TemporaryFolder folder;
    OutgoingFields f = fields("Hi", "<b>Hi</b>");
    f.cc = "carl@example.com";
    // One readable file, one path that does not exist and one that is a folder. Only the first may
    // become a part; its name also holds quotes, which the part's headers must escape.
    f.attachments = {folder.write("say \"hi\".txt", "abc"), folder.path / "missing.bin", folder.path};
    const std::string message = buildMimeMessage(f, kDate, kBoundaries);
    EXPECT_NE(message.find("To: bob@example.com\r\nCc: carl@example.com\r\nSubject: "), std::string::npos);
    // The alternative body is the first part inside the mixed one, so the outer boundary line
    // comes straight before the inner Content-Type.
    const std::string mixed = "Content-Type: multipart/mixed; boundary=\"==TolvarineMixedAB12CD34==\"\r\n\r\n"
                              "--==TolvarineMixedAB12CD34==\r\n"
                              "Content-Type: multipart/alternative; boundary=\"==TolvarineAltEF56AB78==\"\r\n\r\n";
    EXPECT_NE(message.find(mixed), std::string::npos);
    // Matching the end of the message proves that the skipped paths leave nothing behind: the
    // inner closing line, the one attachment ("YWJj" is "abc") and the outer closing line follow
    // each other without a gap.
    EXPECT_TRUE(message.ends_with("--==TolvarineAltEF56AB78==--\r\n"
                                  "--==TolvarineMixedAB12CD34==\r\n"
                                  "Content-Type: application/octet-stream; name=\"say \\\"hi\\\".txt\"\r\n"
                                  "Content-Disposition: attachment; filename=\"say \\\"hi\\\".txt\"\r\n"
                                  "Content-Transfer-Encoding: base64\r\n\r\nYWJj\r\n"
                                  "--==TolvarineMixedAB12CD34==--\r\n"))
        << message;

    // Only unreadable paths: the mixed layout stays, with the text part alone. "/proc/self/mem" is a
    // regular file whose first read fails (EIO): the failure is no exception.
    OutgoingFields none = fields();
    none.attachments = {folder.path / "missing.bin", "/proc/self/mem"};
    EXPECT_TRUE(buildMimeMessage(none, kDate, kBoundaries)
                    .ends_with("--==TolvarineMixedAB12CD34==\r\nContent-Type: text/plain; charset=\"UTF-8\"\r\n"
                               "Content-Transfer-Encoding: base64\r\n\r\nSGk=\r\n--==TolvarineMixedAB12CD34==--\r\n"));
}

TEST(OutgoingMimeTest, Base64LinesBreakAfterSeventySixCharacters) {
    // Base64 turns 3 bytes into 4 characters, so 57 bytes fill a line exactly: 57 / 3 * 4 = 76. A
    // full last line gets no line break after it. One byte more adds a break and a padded group of
    // four, 76 + 2 + 4 = 82.
    const std::string line57 = base64Lines(std::string(57, 'x'));
    EXPECT_EQ(line57.size(), 76u);
    EXPECT_EQ(line57.find("\r\n"), std::string::npos);
    const std::string line58 = base64Lines(std::string(58, 'x'));
    ASSERT_EQ(line58.size(), 76u + 2 + 4);
    EXPECT_EQ(line58.substr(76, 2), "\r\n");
    EXPECT_EQ(base64Lines(""), "");
    // Across the encoder's chunks the lines stay whole and decode to the bytes.
    std::string large(57 * 2500 + 7, '\0');
    // 31 is odd, so the pattern runs through all 256 byte values before it repeats, and bytes
    // shifted by a few places would not compare equal. The size gives 2500 full lines and a last
    // one of 7 bytes, which is 12 characters.
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = char(i * 31 + 7);
    const std::string lines = base64Lines(large);
    std::string joined;
    std::size_t start = 0;
    // Walks the lines that end in a line break, each of which must be full. The last line has no
    // break, so the loop leaves it over and it is appended afterwards.
    for (std::size_t end; (end = lines.find("\r\n", start)) != std::string::npos; start = end + 2) {
        EXPECT_EQ(end - start, 76u);
        joined += lines.substr(start, end - start);
    }
    joined += lines.substr(start);
    std::optional<Bytes> decoded = base64Decode(joined);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), large);

    // An attachment is encoded as its file is read, a chunk at a time, into the same lines.
    TemporaryFolder folder;
    OutgoingFields f = fields();
    f.attachments = {folder.write("large.bin", large)};
    // The search text ties both ends down: the lines start right after the blank line of the
    // part's headers, and exactly one line break stands between the last of them and the next
    // boundary.
    EXPECT_NE(buildMimeMessage(f, kDate, kBoundaries).find("base64\r\n\r\n" + lines + "\r\n--"), std::string::npos);
}

TEST(OutgoingMimeTest, SubjectWordsStayWithinSeventyFiveCharactersAndCutBetweenCharacters) {
    struct Case {
        std::string subject;
        std::size_t words;
    };
    // The frame "=?UTF-8?B?" and "?=" takes 12 of the 75 characters, which leaves 63, or 60 in
    // whole base64 groups: 45 bytes. So 45 letters make one word of 72 characters, and 46 would
    // need 76 and make two. The last subject has 200 + 3 * 4 = 212 bytes, hence five words.
    const Case cases[] = {
        {"", 1},
        {"Hello", 1},
        {std::string(45, 'a'), 1},
        {std::string(46, 'a'), 2},
        {"Grüße aus Köln, wo es heute regnet und die Straßen nass sind — schon wieder", 2},
        {std::string(200, 'x') + "😀😀😀", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subject);
        const std::string encoded = encodedSubject(c.subject);
        std::string decoded;
        std::size_t words = 0;
        std::size_t start = 0;
        while (true) {
            // Words are folded by a line break and one space, three characters, which is why the
            // next search starts at end + 3.
            const std::size_t end = encoded.find("\r\n ", start);
            const std::string word = encoded.substr(start, end == std::string::npos ? std::string::npos : end - start);
            ++words;
            EXPECT_LE(word.size(), 75u);
            ASSERT_TRUE(word.starts_with("=?UTF-8?B?") && word.ends_with("?="));
            // Cuts out the base64 text: 10 characters of prefix are skipped, and 12 is the prefix
            // together with the closing "?=".
            std::optional<Bytes> bytes = base64Decode(word.substr(10, word.size() - 12));
            ASSERT_TRUE(bytes);
            const std::string piece(bytes->begin(), bytes->end());
            // Every word holds whole characters: it decodes alone.
            EXPECT_EQ(decodeEncodedWords(word), piece.empty() ? word : piece);
            decoded += piece;
            if (end == std::string::npos) break;
            start = end + 3;
        }
        EXPECT_EQ(words, c.words);
        EXPECT_EQ(decoded, c.subject);
        // The folded words read back as one text, with no space where a word ended.
        if (!c.subject.empty()) {
            EXPECT_EQ(decodeEncodedWords(encoded), c.subject);
        }
    }
    EXPECT_EQ(encodedSubject(""), "=?UTF-8?B?" "?=");
}

TEST(OutgoingMimeTest, ALongSubjectWithUmlautsComesBackUnchanged) {
    // This variable hides the helper function fields() for the rest of the test.
    OutgoingFields fields;
    fields.from = "tester@example.com";
    fields.to = "friend@example.com";
    // 97 characters, 105 bytes.
    fields.subject = "Liebe Ärztinnen und Ärzte, die Übersicht für Köln ist fertig: bitte prüfen, ergänzen, zurück! ok!";
    // Guards the fixture: eight letters take two bytes each in UTF-8, 97 + 8 = 105. At 45 bytes a
    // word at most, this subject has to fold.
    ASSERT_EQ(fields.subject.size(), 105u);
    fields.body = "Text";
    const std::string raw = buildMimeMessage(fields, "Mon, 7 Dec 2026 10:00:00 +0000", MimeBoundaries::make());
    ASSERT_NE(raw.find("?=\r\n =?UTF-8?B?"), std::string::npos) << "the subject is folded into several words";
    EXPECT_EQ(parseMessage(raw, 1).subject, fields.subject);
}

TEST(OutgoingMimeTest, RecipientListsAndEnvelopeAddresses) {
    // Entries are split at commas, lose the spaces and tabs around them and are dropped when
    // nothing is left. Repeated addresses are kept, as the last check shows.
    EXPECT_EQ(splitRecipients(" a@x.org ,, \tb@y.org\t, ,c"), (std::vector<std::string>{"a@x.org", "b@y.org", "c"}));
    EXPECT_TRUE(splitRecipients(" , ").empty());
    EXPECT_EQ(splitRecipients("a@x.org,a@x.org").size(), 2u);

    // The address is what stands in the last pair of angle brackets, so "a <b> <c@d>" gives "c@d".
    // An entry without brackets, or with one left open, comes back whole.
    const std::pair<const char*, const char*> envelopes[] = {
        {"bob@example.com", "bob@example.com"},
        {"Bob Smith <bob@example.com>", "bob@example.com"},
        {"\"Smith, Bob\" <bob@example.com>", "bob@example.com"},
        {"<bob>", "bob"},
        {"bob", "bob"},
        {"a <b> <c@d>", "c@d"},
        {"broken <bob@example.com", "broken <bob@example.com"},
    };
    for (const auto& [entry, expected] : envelopes) EXPECT_EQ(envelopeAddress(entry), expected) << entry;
}

TEST(OutgoingMimeTest, LineBreaksInAddressFieldsAreRefusedByName) {
    EXPECT_EQ(refusedAddressField("a@x", "b@y, c@z", "", ""), std::nullopt);
    // A line break kept in From would let the rest of the field stand as a header line of its own,
    // here a Bcc. The answer names the field, so the arguments must keep the order From, To, Cc,
    // BCC.
    EXPECT_EQ(refusedAddressField("a@x\r\nBcc: eve@x", "b@y", "", ""), "Invalid address: From");
    EXPECT_EQ(refusedAddressField("a@x", "b@y\n", "", ""), "Invalid address: To");
    EXPECT_EQ(refusedAddressField("a@x", "b@y", "c@z\r", ""), "Invalid address: Cc");
    // The explicit length 4 keeps the zero byte in the view; made from the bare literal, the view
    // would end before it and hold a valid address.
    EXPECT_EQ(refusedAddressField("a@x", "b@y", "", std::string_view("d@w\0", 4)), "Invalid address: BCC");
}

TEST(OutgoingMimeTest, FileNamesAreQuotedParameters) {
    EXPECT_EQ(quotedParameter("report.pdf"), "\"report.pdf\"");
    EXPECT_EQ(quotedParameter("a\"b\\c"), "\"a\\\"b\\\\c\"");
    // A carriage return and a line feed become one underscore each, hence two here, so the name
    // cannot end its header line. Quotes and backslashes are kept behind a backslash instead, and
    // UTF-8 letters pass unchanged.
    EXPECT_EQ(quotedParameter("x\r\nContent-Type: text/html"), "\"x__Content-Type: text/html\"");
    EXPECT_EQ(quotedParameter("Grüße.txt"), "\"Grüße.txt\"");
}

// A boundary as made: "==<kind>" and eight upper-case hexadecimal digits, then "==".
bool isBoundary(const std::string& text, const std::string& kind) {
    const std::string head = "==" + kind;
    // The 10 is eight digits and the closing "==". With the size settled first, the range checked
    // below is exactly those eight characters.
    if (text.size() != head.size() + 10 || text.compare(0, head.size(), head) != 0 || !text.ends_with("=="))
        return false;
    return std::all_of(text.begin() + head.size(), text.end() - 2,
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

TEST(OutgoingMimeTest, BoundariesAreUpperCaseAndTheMessageReadsBack) {
    const MimeBoundaries made = MimeBoundaries::make();
    EXPECT_TRUE(isBoundary(made.mixed, "TolvarineMixed")) << made.mixed;
    EXPECT_TRUE(isBoundary(made.alternative, "TolvarineAlt")) << made.alternative;

    TemporaryFolder folder;
    OutgoingFields f = fields("Plain ünïcode", "<p>Hi</p>");
    f.subject = "Grüße";
    // The length 4 is needed because the bytes start with a zero, which would otherwise end the
    // string at once. The 100 letters encode to 136 characters, so the second attachment must also
    // read back across a line break.
    f.attachments = {folder.write("a.bin", std::string("\0\1\2\3", 4)), folder.write("b.txt", std::string(100, 'b'))};
    const std::string message = buildMimeMessage(f, kDate, made);
    const MailMessage read = parseMessage(message, 1);
    EXPECT_EQ(read.subject, "Grüße");
    EXPECT_EQ(read.body, "Plain ünïcode");
    EXPECT_EQ(read.html, "<p>Hi</p>");
    EXPECT_EQ(read.attachmentCount, 2);
    const std::vector<AttachmentPiece> pieces = attachmentPieces(message);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].fileName, "a.bin");
    EXPECT_EQ(pieces[0].bytes, std::string("\0\1\2\3", 4));
    EXPECT_EQ(pieces[1].bytes, std::string(100, 'b'));
}

} // namespace
} // namespace tolvarine
