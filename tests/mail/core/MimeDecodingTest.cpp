// Decoding received mail: header lookup, the multipart walk, transfer encodings, encoded words and the
// HTML reductions, as tables of exact texts; whole messages from the .eml fixtures; and bad input.

#include "mail/core/MimeDecoding.h"

#include "mail/core/MailText.h"
#include "platform/ProgramFolder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

using namespace tolvarine;

namespace {

// Puts a CR before each LF, so a table entry can be written with plain LF and still be run as a
// message with CR LF line ends. A CR already in the text is not looked for: "a\r\n" would become
// "a\r\r\n", so pass only text with bare LF.
std::string crlf(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Loads a stored message from the folder beside the program and passes it through readMailBytes,
// so what parseMessage receives is already valid UTF-8, even for the fixture stored as ISO 8859-1.
// Tests that need the raw bytes of another charset build their message in the code instead.
std::string fixture(const std::string& name) {
    // Binary mode keeps CR LF pairs as they are stored; the tests compare line ends exactly.
    std::ifstream in(besideProgram(TOLVARINE_MAIL_MESSAGES) / name, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // A file that cannot be opened reads as an empty string. The expectation names it and does not
    // stop the test, so the field comparisons that follow then fail as well.
    EXPECT_FALSE(bytes.empty()) << name;
    return readMailBytes(bytes);
}

// One lookup in a header block. The headers are a std::string, not a literal, because some rows
// pass through crlf(); the title is what a failure prints.
struct HeaderCase {
    const char* title;
    std::string headers;
    const char* name;
    std::string expected;
};

// A lookup has no separate answer for "not there": a missing field and a field with a space before
// its colon both give the empty string. The rows also fix what counts as a line break, which is
// more than CR LF and LF: a lone CR, U+2028 and a form feed each end a line too. Folding joins
// with one space however the next line is indented, but an empty line ends the value even when an
// indented line follows it.
TEST(MimeDecoding, HeaderValue) {
    const HeaderCase cases[] = {
        {"folded value joined by one space",
         crlf("Content-Type: multipart/alternative;\n\tboundary=\"b1\"\nX: y"), "Content-Type",
         "multipart/alternative; boundary=\"b1\""},
        {"the first of two wins", "Subject: first\nSubject: second", "Subject", "first"},
        {"name matched ignoring case, value trimmed", "SUBJECT:  \tHi there \t", "subject", "Hi there"},
        {"a longer name is not a match", "Thread-Topic: no\nTo: yes", "To", "yes"},
        {"a space before the colon is not a match", "Subject : no", "Subject", ""},
        {"absent", "From: a", "Cc", ""},
        {"a no-break space continues a value", "Subject: a\n\u00a0 b\nTo: c", "Subject", "a b"},
        {"a blank line ends a value", "Subject: a\n\n b", "Subject", "a"},
        {"CR alone breaks lines", "Subject: a\rTo: b", "To", "b"},
        {"line separator breaks lines", "Subject: a\u2028To: b", "To", "b"},
        {"form feed breaks lines", "Subject: a\fTo: b", "To", "b"},
    };
    for (const HeaderCase& c : cases)
        EXPECT_EQ(headerValue(c.headers, c.name), c.expected) << c.title;
}

// Unlike headerValue, which stops at the first match, headerValues gives each field of that name
// in message order, with other fields allowed in between. The fold "two", CR LF, two spaces,
// "continued" comes out with a single space.
TEST(MimeDecoding, HeaderValuesKeepOrderAndUnfold) {
    const std::string headers = crlf("Received: one\nFrom: x\nReceived: two\n  continued\nReceived: three");
    EXPECT_EQ(headerValues(headers, "Received"), (std::vector<std::string>{"one", "two continued", "three"}));
    EXPECT_TRUE(headerValues(headers, "Cc").empty());
}

// One call of parseMultipart, which takes the Content-Type value and the body apart. The expected
// content is written in the order plain text, HTML, number of attachments, so {"plain",
// "<b>html</b>", 0} means both texts were found and nothing was counted.
struct MultipartCase {
    const char* title;
    std::string contentType;
    std::string body;
    MultipartContent expected;
};

// Builds one part without its delimiter; callers write the "--b" line before it. The line feed
// added at the end belongs to the delimiter that follows, which is why the expected texts read
// "plain" and not "plain\n".
std::string part(std::string_view headers, std::string_view body) {
    return std::string(headers) + "\n\n" + std::string(body) + "\n";
}

// Two rules run through these rows: the first part that suits a text slot fills it and later ones
// do not replace it, and the walk goes into nested multiparts with the same slots and the same
// count.
TEST(MimeDecoding, MultipartWalk) {
    // Shared by the rows that spell the boundary parameter differently: quoted, unquoted, in upper
    // case, followed by another parameter. The body stays the same, so a difference in the result
    // can only come from reading the parameter.
    const std::string plainAndHtml = "--abc\n" + part("Content-Type: text/plain", "plain") + "--abc\n" +
                                     part("Content-Type: text/html", "<b>html</b>") + "--abc--\n";
    // An alternative inside a mixed body. The inner multipart is itself the body of a part, so the
    // line feed that part() adds separates "--in--" from the next "--out".
    const std::string nested = "--out\n" +
                               part("Content-Type: multipart/alternative; boundary=in",
                                    "--in\n" + part("Content-Type: text/plain", "inner plain") + "--in\n" +
                                        part("Content-Type: text/html", "<i>inner</i>") + "--in--") +
                               "--out\n" + part("Content-Type: application/pdf", "JVBERi0=") + "--out--\n";
    // In "attachment rules" four of five parts count: the two images marked attachment, with or
    // without a space after the colon, the attached text file, and the zip by its application type
    // alone. The inline image without a file name does not. In "an outer plain text stays" the
    // outer text has filled the plain slot before the nested part is reached, so that part adds
    // only its HTML. The last row of encoded parts has no closing delimiter: its HTML part ends
    // with the input.
    const MultipartCase cases[] = {
        {"quoted boundary with a further parameter",
         "multipart/alternative; boundary=\"abc\"; charset=x",
         plainAndHtml,
         {"plain", "<b>html</b>", 0}},
        {"unquoted boundary",
         "multipart/alternative; boundary=abc",
         plainAndHtml,
         {"plain", "<b>html</b>", 0}},
        {"unquoted boundary with a further parameter",
         "multipart/alternative; BOUNDARY=abc ; x=y",
         plainAndHtml,
         {"plain", "<b>html</b>", 0}},
        {"CR LF line ends",
         "multipart/alternative; boundary=abc",
         crlf(plainAndHtml),
         {"plain", "<b>html</b>", 0}},
        {"alternative nested in mixed with a PDF",
         "multipart/mixed; boundary=out",
         nested,
         {"inner plain", "<i>inner</i>", 1}},
        {"the first text/plain is the body",
         "multipart/mixed; boundary=b",
         "--b\n" + part("Content-Type: text/plain", "one") + "--b\n" +
             part("Content-Type: text/plain", "two"),
         {"one", "", 0}},
        {"a text file attached is an attachment, not the body",
         "multipart/mixed; boundary=b",
         "--b\n" +
             part("Content-Type: text/plain\nContent-Disposition: attachment; filename=notes.txt", "notes") +
             "--b\n" + part("Content-Type: text/plain", "the letter") + "--b--",
         {"the letter", "", 1}},
        {"a log attached beside the alternative leaves its texts alone",
         "multipart/mixed; boundary=out",
         "--out\n" +
             part("Content-Type: multipart/alternative; boundary=in",
                  "--in\n" + part("Content-Type: text/plain", "real text") + "--in\n" +
                      part("Content-Type: text/html", "<p>real</p>") + "--in--") +
             "--out\n" + part("Content-Type: text/plain; name=\"run.log\"", "log line") + "--out\n" +
             part("Content-Type: text/html\nContent-Disposition: inline; filename=\"page.html\"",
                  "<p>page</p>") +
             "--out--\n",
         {"real text", "<p>real</p>", 2}},
        {"an outer plain text stays",
         "multipart/mixed; boundary=out",
         "--out\n" + part("Content-Type: text/plain", "outer") + nested,
         {"outer", "<i>inner</i>", 1}},
        {"attachment rules",
         "multipart/mixed; boundary=b",
         "--b\n" + part("Content-Type: image/png\nContent-Disposition: attachment; filename=a.png", "x") +
             "--b\n" + part("Content-Type: image/png\nContent-Disposition: inline", "x") + "--b\n" +
             part("Content-Type: image/png\nContent-Disposition:attachment", "x") + "--b\n" +
             part("Content-Type: text/plain\nContent-Disposition: attachment; filename=a.txt", "attached") +
             "--b\n" + part("Content-Type: APPLICATION/zip", "x") + "--b--",
         {"", "", 4}},
        {"the preamble passes; a part without headers is plain text",
         "multipart/mixed; boundary=b",
         "preamble text\n--b\n\njust text\n--b--",
         {"just text", "", 0}},
        {"parts decoded by their transfer encoding",
         "multipart/alternative; boundary=b",
         "--b\n" +
             part("Content-Type: text/plain\nContent-Transfer-Encoding: quoted-printable", "Caf=C3=A9") +
             "--b\n" + part("Content-Type: text/html\nContent-Transfer-Encoding: base64", "PGI+w6k8L2I+"),
         {"Café", "<b>é</b>", 0}},
        {"no boundary: the body itself",
         "multipart/alternative",
         "--x\nraw body\n",
         {"--x\nraw body\n", "", 0}},
    };
    for (const MultipartCase& c : cases)
        EXPECT_EQ(parseMultipart(c.body, c.contentType), c.expected) << c.title;
}

// Ordinary shapes of a body that senders write and other readers show: each gives its text.
TEST(MimeDecoding, BodyShapes) {
    // A complete PDF part with its final line feed, to be placed directly after a "--b\n" line. It
    // adds one to the attachment count of a row and must leave the text alone.
    const std::string attached =
        "Content-Type: application/pdf\nContent-Disposition: attachment; filename=a.pdf\n"
        "Content-Transfer-Encoding: base64\n\nJVBERi0=\n";
    // In the first row the headers are followed by one empty line and then the delimiter, so the
    // line feed ending the empty line is also the one before "--b". If the search for the body
    // needed a further line feed, it would miss the empty body and could show the headers as text.
    // For inline texts with file names, position decides: the first becomes the body, and the
    // second, finding the slot taken, counts as an attachment. A part without a type is
    // text/plain, but inside a digest it is a message, so it gives neither text nor count.
    const MultipartCase cases[] = {
        {"an empty text beside an attachment is empty, not its own headers",
         "multipart/mixed; boundary=b",
         "--b\nContent-Type: text/plain; charset=us-ascii\nContent-Transfer-Encoding: 7bit\n\n--b\n" +
             attached + "--b--\n",
         {"", "", 1}},
        {"the same with CR LF line ends",
         "multipart/mixed; boundary=b",
         crlf("--b\nContent-Type: text/plain\n\n--b\n" + attached + "--b--\n"),
         {"", "", 1}},
        {"a part without a Content-Type is text/plain",
         "multipart/mixed; boundary=b",
         "--b\nContent-Transfer-Encoding: quoted-printable\n\nCaf=C3=A9 au lait\n--b\n" + attached +
             "--b--\n",
         {"Café au lait", "", 1}},
        {"an inline text with a file name is the text",
         "multipart/mixed; boundary=b",
         "--b\n" +
             part("Content-Type: text/plain; name=\"note.txt\"\nContent-Disposition: inline; "
                  "filename=note.txt",
                  "Read me.") +
             "--b\n" +
             part("Content-Type: text/plain\nContent-Disposition: inline; filename=second.txt", "More.") +
             "--b--\n",
         {"Read me.", "", 1}},
        {"base64 without its padding",
         "multipart/mixed; boundary=b",
         "--b\n" +
             part("Content-Type: text/plain\nContent-Transfer-Encoding: base64", "SGVsbG8s\nIHdvcmxkIQ") +
             "--b--\n",
         {"Hello, world!", "", 0}},
        {"a boundary in the extended form",
         "multipart/mixed; boundary*=us-ascii'en'b%3D1",
         "--b=1\n" + part("Content-Type: text/plain", "extended") + "--b=1--\n",
         {"extended", "", 0}},
        {"a boundary in numbered pieces",
         "multipart/mixed; boundary*0=\"ab\"; boundary*1=\"cd\"",
         "--abcd\n" + part("Content-Type: text/plain", "pieces") + "--abcd--\n",
         {"pieces", "", 0}},
        {"a digest's parts without a type are messages",
         "multipart/digest; boundary=b",
         "--b\n\nSubject: inner\n\nnot the text\n--b--\n",
         {"", "", 0}},
    };
    for (const MultipartCase& c : cases)
        EXPECT_EQ(parseMultipart(c.body, c.contentType), c.expected) << c.title;

    // The attachments are the same parts the walk counts.
    const std::string inlineText =
        "Content-Type: multipart/mixed; boundary=b\n\n--b\n" +
        part("Content-Type: text/plain\nContent-Disposition: inline; filename=a.txt", "body") + "--b\n" +
        part("Content-Type: text/plain\nContent-Disposition: inline; filename=b.txt", "file") + "--b--\n";
    // attachmentPieces takes the whole message with its headers, not the type and body apart. The
    // inline a.txt became the body, so only b.txt is left as a piece, the same choice
    // parseMultipart makes when it counts.
    const std::vector<AttachmentPiece> pieces = attachmentPieces(inlineText);
    // ASSERT rather than EXPECT: with an empty result the test has to stop here, because pieces[0]
    // below would read outside the vector.
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].fileName, "b.txt");
    EXPECT_EQ(pieces[0].bytes, "file");

    // The same missing padding in a message that is not multipart. The 18 letters are four full
    // groups, 12 bytes, and two letters that give the thirteenth byte, the "!".
    EXPECT_EQ(parseMessage("Content-Transfer-Encoding: base64\n\nSGVsbG8sIHdvcmxkIQ\n", 1).body,
              "Hello, world!");
}

// Charset labels are read: in encoded words, bodies, parameters; what a name decodes to never disguises it.
TEST(MimeDecoding, Charsets) {
    // Each word is decoded in its own charset before the words are joined, so the ISO 8859-1
    // "Caf=E9" and the us-ascii "=E9" can stand side by side and give "Caféé". A byte that the
    // label cannot explain, such as E9 under us-ascii or under an unknown charset, is read as ISO
    // 8859-1. The language after the star in "utf-8*en" does not take part in choosing the
    // charset.
    const std::pair<std::string, std::string> words[] = {
        {"=?windows-1252?Q?=93Smart=94_=80uro?=", "\u201cSmart\u201d \u20acuro"},
        {"=?ISO-2022-JP?B?GyRCJEskWyRzJDQbKEI=?=", "にほんご"},
        {"=?koi8-r?B?8NLJ18XU?=", "Привет"},
        {"=?utf-8*en?Q?Caf=C3=A9?=", "Café"},
        {"=?ISO-8859-1?Q?Caf=E9?= =?us-ascii?Q?=E9?=", "Caféé"},
        {"=?no-such-charset?Q?Caf=E9?=", "Café"},
    };
    for (const auto& [input, expected] : words)
        EXPECT_EQ(decodeEncodedWords(input), expected) << input;

    // These bytes go straight to parseMessage. Passed through readMailBytes, as fixture() does,
    // each would first become a character of its own, and the KOI8-R label would no longer
    // describe what the body holds.
    const std::string koi8Body =
        "Content-Type: text/plain; charset=\"KOI8-R\"\nContent-Transfer-Encoding: 8bit\n\n"
        "\xf0\xd2\xc9\xd7\xc5\xd4\n";
    EXPECT_EQ(parseMessage(koi8Body, 1).body, "Привет");
    // The text and the HTML carry different charsets, so the label has to be taken from each part
    // and applied after its transfer encoding is undone: the base64 "8NLJ18XU" gives the same six
    // bytes as koi8Body above, and only then are they read as KOI8-R.
    const MailMessage quoted = parseMessage(
        "Subject: =?windows-1252?Q?=93Smart=94?=\nContent-Type: multipart/alternative; boundary=b\n\n--b\n" +
            part(
                "Content-Type: text/plain; charset=windows-1252\nContent-Transfer-Encoding: quoted-printable",
                "=93Smart=94 =80uro") +
            "--b\n" +
            part("Content-Type: text/html; charset=koi8-r\nContent-Transfer-Encoding: base64", "8NLJ18XU") +
            "--b--\n",
        1);
    EXPECT_EQ(quoted.subject, "\u201cSmart\u201d");
    EXPECT_EQ(quoted.body, "\u201cSmart\u201d \u20acuro");
    EXPECT_EQ(quoted.html, "Привет");
    // UTF-8 and ISO 8859-1 read as before, whatever the label says of them.
    EXPECT_EQ(parseMessage("Content-Type: text/plain; charset=iso-8859-1\n\nCaf\xe9", 1).body, "Café");
    // The label says us-ascii, but C3 A9 is valid UTF-8 and is read as one "é", not as two ISO
    // 8859-1 characters.
    EXPECT_EQ(parseMessage("Content-Type: text/plain; charset=us-ascii\n\nCaf\xc3\xa9", 1).body, "Café");

    // The extended parameter names its own charset before the two quotes. The percent escapes are
    // turned into bytes first and those bytes are then read as KOI8-R, as in an encoded word.
    const std::vector<AttachmentPiece> named =
        attachmentPieces("Content-Type: multipart/mixed; boundary=b\n\n--b\n" +
                         part("Content-Type: application/octet-stream\nContent-Disposition: attachment; "
                              "filename*=koi8-r''%F0%D2%C9%D7%C5%D4.txt",
                              "x") +
                         "--b--\n");
    ASSERT_EQ(named.size(), 1u);
    EXPECT_EQ(named[0].fileName, "Привет.txt");

    // A name that would hide a control or turn its text around stays encoded; a subject stays one line.
    const std::pair<std::string, std::string> names[] = {
        {"=?windows-1252?Q?Ren=E9?= <r@x>", "René <r@x>"},
        {"=?ISO-8859-1?Q?Bob=85?= <b@x>", "=?ISO-8859-1?Q?Bob=85?= <b@x>"},
        {"=?UTF-8?Q?a=C2=9Bb?= <a@x>", "=?UTF-8?Q?a=C2=9Bb?= <a@x>"},
        {"=?UTF-8?Q?Bank=E2=80=AEmoc.evil?= <a@x>", "=?UTF-8?Q?Bank=E2=80=AEmoc.evil?= <a@x>"},
        {"=?UTF-8?Q?a=E2=81=A6b?= <a@x>", "=?UTF-8?Q?a=E2=81=A6b?= <a@x>"},
    };
    // The check is made on the decoded characters, not on the bytes: "=85" becomes U+0085,
    // "=C2=9B" U+009B, "=E2=80=AE" U+202E and "=E2=81=A6" U+2066. A refused word is left exactly
    // as it was sent, while "Ren=E9" decodes normally.
    for (const auto& [input, expected] : names)
        EXPECT_EQ(decodeAddressNames(input), expected) << input;
    // A subject is decoded even when it holds line breaks, unlike an address name, but each break
    // turns into one space. The first word gives "a", CR LF, "X-Evil: 1" and the second gives LF,
    // "b"; the space between the two words is dropped, and the space before "b" comes from the LF.
    EXPECT_EQ(parseMessage("Subject: =?UTF-8?Q?a=0D=0AX-Evil:_1?= =?UTF-8?Q?=0Ab?=\n\nx", 1).subject,
              "a X-Evil: 1 b");
}

// The boundary of one level; none is the start of another ("b1z" is not the start of "b10z").
std::string levelBoundary(int level) {
    return "b" + std::to_string(level) + "z";
}

// `levels` multiparts inside each other under a body of boundary levelBoundary(0), the innermost
// holding a text/plain part.
std::string nestedMultiparts(int levels) {
    // For one level this gives "--b0z" with a multipart header naming b1z, then the text part
    // between "--b1z" and "--b1z--", then "--b0z--". For zero levels only the text part in b0z
    // remains.
    std::string opening, closing;
    for (int level = 0; level < levels; ++level)
        opening += "--" + levelBoundary(level) +
                   "\nContent-Type: multipart/mixed; boundary=" + levelBoundary(level + 1) + "\n\n";
    // The closing delimiters run from the inside out. Each starts with its own line feed because
    // the text before it ends in "--" without one.
    for (int level = levels - 1; level >= 0; --level)
        closing += "\n--" + levelBoundary(level) + "--";
    return opening + "--" + levelBoundary(levels) + "\n" + part("Content-Type: text/plain", "deep") + "--" +
           levelBoundary(levels) + "--" + closing;
}

// The limit counts the multiparts below the body handed to parseMultipart: exactly
// kMaxMultipartDepth of them are still entered, one more is not. The pair of checks on both sides
// of the limit fails if the comparison moves by one.
TEST(MimeDecoding, NestingIsFollowedToItsLimit) {
    const std::string type = "multipart/mixed; boundary=" + levelBoundary(0);
    EXPECT_EQ(parseMultipart(nestedMultiparts(kMaxMultipartDepth), type).plainText, "deep");
    EXPECT_EQ(parseMultipart(nestedMultiparts(kMaxMultipartDepth + 1), type).plainText, "");
    // Ten thousand levels: the walk stops at its limit instead of running out of stack.
    MailMessage message = parseMessage("Content-Type: " + type + "\n\n" + nestedMultiparts(10000), 1);
    // A multipart beyond the limit leaves no trace: its raw source does not become the body, and
    // it is not counted as an attachment either.
    EXPECT_EQ(message.body, "");
    EXPECT_EQ(message.attachmentCount, 0);
}

// One body and the value of its Content-Transfer-Encoding field, given as it might stand in a
// header: the rows include spaces around the name and mixed case.
struct DecodeCase {
    const char* title;
    std::string input;
    const char* encoding;
    std::string expected;
};

// Whether the result is trimmed depends on the path taken. Text that was really decoded keeps its
// spaces, so "IGEgCg==" gives " a \n", while text returned undecoded is trimmed. Under 7bit, 8bit
// or broken base64 an "=" with two hex digits is tried as quoted-printable, and the try is kept
// only if it gives UTF-8: "a=3Db" becomes "a=b", but "Caf=E9" stays as it is. With
// quoted-printable as the stated encoding the same "=E9" is accepted and read as ISO 8859-1.
// Broken base64 stays text here, whereas a saved attachment gets the bytes its letters give.
TEST(MimeDecoding, TransferEncodings) {
    const DecodeCase cases[] = {
        {"base64 in mixed case with spaces", "SGVsbG8sIHdvcmxkIQ==", " BaSe64 ", "Hello, world!"},
        {"base64 lines with CR LF decode as one text", "SGVsbG8s\r\nIHdv\r\ncmxkIQ==\r\n", "base64",
         "Hello, world!"},
        {"base64 result is not trimmed", "IGEgCg==", "base64", " a \n"},
        {"broken base64 is kept, trimmed", "  not base64!  \n", "base64", "not base64!"},
        {"broken base64 with an escape is guessed", "a=3Db", "base64", "a=b"},
        {"base64 of ISO 8859-1 bytes", "Q2Fm6Q==", "base64", "Café"},
        {"quoted-printable UTF-8", "Caf=C3=A9", "quoted-printable", "Café"},
        {"quoted-printable ISO 8859-1", "Caf=E9", "Quoted-Printable", "Café"},
        {"7bit with =3D is decoded anyway, untrimmed", "a=3Db\n", "7bit", "a=b\n"},
        {"a guess that is not UTF-8 leaves the body", " Caf=E9 \n", "8bit", "Caf=E9"},
        {"no encoding: trimmed", "\n  Hello \r\n", "", "Hello"},
    };
    for (const DecodeCase& c : cases)
        EXPECT_EQ(decodeTransferEncoding(c.input, c.encoding), c.expected) << c.title;
}

// Soft line breaks are taken out before the escapes are read: "=4=\n1" first becomes "=41" and
// then "A". In the other order "=4=" would be a bad escape and stay. Spaces or tabs between the
// "=" and the line end go with the break. Hard line ends, CR LF or a lone CR, come out as LF, and
// an escape without two hex digits stays as written.
TEST(MimeDecoding, QuotedPrintable) {
    const std::pair<std::string, std::string> cases[] = {
        {"abc=\ndef", "abcdef"},
        {"abc= \ndef", "abcdef"},
        {"abc=\t\r\ndef", "abcdef"},
        {"abc\ndef", "abc\ndef"},
        {"abc\r\ndef\r\n", "abc\ndef\n"},
        {"a\rb", "a\nb"},
        {"a=zz", "a=zz"},
        {"a=4", "a=4"},
        {"=", ""},
        {"=41=42", "AB"},
        {"=c3=a9", "é"},
        {"Café =E2=82=AC", "Café €"},
        {"Caf=E9", "Café"},
        {"=4=\n1", "A"},
        {"", ""},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(decodeQuotedPrintable(input), expected) << input;
}

// White space between two encoded words disappears, folded line ends included, but it stays next
// to ordinary text: "a x b" keeps both spaces. A word that cannot be decoded, through bad base64,
// an unknown encoding letter or an empty charset, is left whole. In "=?=?x?Q?ok?=" the first "=?"
// starts no word, and the search goes on right behind it, so the real word is still found.
TEST(MimeDecoding, EncodedWords) {
    const std::pair<std::string, std::string> cases[] = {
        {"=?UTF-8?B?R3LDvMOfZQ==?=", "Grüße"},
        {"=?ISO-8859-1?Q?Caf=E9_cr=E8me?=", "Café crème"},
        {"=?utf-8?b?R3LDvMOfZQ==?= and =?utf-8?q?Caf=C3=A9?=", "Grüße and Café"},
        {"=?UTF-8?Q?a?= =?UTF-8?Q?b?=", "ab"},
        {"=?UTF-8?B?w4RyenQ=?=\r\n =?UTF-8?B?aW5uZW4=?=", "Ärztinnen"},
        {"=?UTF-8?Q?a?= x =?UTF-8?Q?b?=", "a x b"},
        {"Re: =?UTF-8?Q?a?=  =?UTF-8?Q?b?= c", "Re: ab c"},
        {"Re: =?UTF-8?B?###?=", "Re: =?UTF-8?B?###?="},
        {"=?x?B?Q2Fm6Q==?=", "Café"},
        {"=?x?Q?=?= stays", "=?x?Q?=?= stays"},
        {"=?x?X?abc?=", "=?x?X?abc?="},
        {"=??Q?abc?=", "=??Q?abc?="},
        {"=?=?x?Q?ok?=", "=?ok"},
        {"plain subject", "plain subject"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(decodeEncodedWords(input), expected) << input;
}

// Display names in encoded words are decoded; the addresses stay as sent.
TEST(MimeDecoding, AddressNames) {
    const std::pair<std::string, std::string> cases[] = {
        {"=?UTF-8?B?SsO8cmdlbiBNw7xsbGVy?= <juergen@school.test>", "Jürgen Müller <juergen@school.test>"},
        {"\"=?UTF-8?Q?J=C3=BCrgen?=\" <j@x.test>", "Jürgen <j@x.test>"},
        {"=?UTF-8?Q?J=C3=BCrgen?= =?UTF-8?Q?_M=C3=BCller?= <j@x.test>", "Jürgen Müller <j@x.test>"},
        {"=?UTF-8?Q?A?= <a@x>, b@x,\t=?UTF-8?B?w4Q=?= <c@x>", "A <a@x>, b@x,\tÄ <c@x>"},
        // A name with a comma stays one name of the list.
        {"=?UTF-8?Q?M=C3=BCller=2C_J=C3=BCrgen?= <j@x>", "\"Müller, Jürgen\" <j@x>"},
        {"=?UTF-8?Q?say_=22hi=22?= <q@x>", "\"say \\\"hi\\\"\" <q@x>"},
        {"Team: =?UTF-8?Q?=C3=84?= <a@x>;", "Team: Ä <a@x>;"},
        // The address as sent, even when it looks like an encoded word.
        {"=?UTF-8?Q?A?= <=?UTF-8?Q?b?=@x>", "A <=?UTF-8?Q?b?=@x>"},
        {"=?UTF-8?Q?x?=@x.test", "=?UTF-8?Q?x?=@x.test"},
        // A name that would read as an address, or hold a line break, stays encoded.
        {"=?UTF-8?Q?boss=3Cboss@school.test=3E?= <evil@x>", "=?UTF-8?Q?boss=3Cboss@school.test=3E?= <evil@x>"},
        {"=?UTF-8?Q?a=0D=0AX-Evil:_1?= <a@x>", "=?UTF-8?Q?a=0D=0AX-Evil:_1?= <a@x>"},
        {"Ann Lee <ann@x>", "Ann Lee <ann@x>"},
        {"\"Lee, Ann\" <ann@x>", "\"Lee, Ann\" <ann@x>"},
        {"=?UTF-8?B?###?= <a@x>", "=?UTF-8?B?###?= <a@x>"},
        {"=?UTF-8?Q?A?= <a@x", "A <a@x"},
        {"", ""},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(decodeAddressNames(input), expected) << input;

    // parseMessage applies the name decoding to From, To and Cc alike.
    const MailMessage message = parseMessage(
        crlf("From: =?UTF-8?B?SsO8cmdlbiBNw7xsbGVy?= <juergen@school.test>\n"
             "To: =?ISO-8859-1?Q?Ren=E9?= <rene@school.test>, pupil@school.test\n"
             "Cc: =?UTF-8?Q?Z=C3=B6e?= <zoe@school.test>\nSubject: Noten\n\nHallo"),
        5);
    EXPECT_EQ(message.from, "Jürgen Müller <juergen@school.test>");
    EXPECT_EQ(message.to, "René <rene@school.test>, pupil@school.test");
    EXPECT_EQ(message.cc, "Zöe <zoe@school.test>");
    // Only the parsed fields are decoded; rawHeaders keeps the encoded word as it was sent.
    EXPECT_TRUE(message.rawHeaders.starts_with("From: =?UTF-8?B?SsO8cmdlbiBNw7xsbGVy?= <juergen@school.test>"));
}

// A part's headers end at its first blank line whatever its line ends, and only the media type says
// what a part is.
TEST(MimeDecoding, PartHeadersAndMediaTypes) {
    // The headers end with LF LF, and the body holds CR LF CR LF between its paragraphs. A search
    // that preferred CR LF CR LF anywhere in the part would take "First paragraph." for a header.
    const std::string mixedEnds = "--b\nContent-Type: text/plain\n\nFirst paragraph.\r\n\r\nSecond.\n--b--\n";
    EXPECT_EQ(parseMultipart(mixedEnds, "multipart/mixed; boundary=b").plainText,
              "First paragraph.\r\n\r\nSecond.");
    const MailMessage whole =
        parseMessage("Subject: lf\nContent-Type: text/plain\n\nOne.\r\n\r\nTwo.", 1);
    EXPECT_EQ(whole.rawHeaders, "Subject: lf\nContent-Type: text/plain");
    EXPECT_EQ(whole.body, "One.\r\n\r\nTwo.");
    // The reverse mixture: the CR LF blank line comes first, and the later LF LF belongs to the
    // body.
    EXPECT_EQ(parseMessage("Subject: crlf\r\n\r\nbody\n\nmore", 1).rawHeaders, "Subject: crlf");

    // Each type carries another media type inside a parameter. Searching the whole value for a
    // type name would count the letter as a PDF, walk into the HTML as a multipart, or take the
    // image for text. The image itself has neither a name nor a disposition, so the count is 0.
    const std::string noted = "--b\n" + part("Content-Type: text/plain; x-note=\"application/pdf\"", "The letter.") +
                              "--b\n" + part("Content-Type: text/html; x=\"multipart/mixed\"", "<p>x</p>") +
                              "--b\n" + part("Content-Type: image/png; x-note=\"text/plain\"", "png") + "--b--\n";
    EXPECT_EQ(parseMultipart(noted, "multipart/mixed; boundary=b"), (MultipartContent{"The letter.", "<p>x</p>", 0}));
    // The same rule for a message of one part: "text/html" in a parameter must not send the body
    // through the HTML reduction, which would drop the <b> tags.
    const MailMessage single =
        parseMessage("Content-Type: text/plain; x-note=\"text/html\"\n\n<b>not markup</b>", 1);
    EXPECT_EQ(single.body, "<b>not markup</b>");
    EXPECT_EQ(single.html, "");
}

// The order of the steps shows in "&amp;lt;b&amp;gt;". Tags go first, while there are none in it;
// then &amp; is resolved, giving "&lt;b&gt;", and after it the other entities, giving "<b>". Were
// tags removed last, nothing would be left. A tag runs from a "<" to the next ">" with at least
// one character between, so "<>" and an unclosed "<d" stay, and "<a<b>" goes as one. Only the tags
// of a style element are removed, not its content.
TEST(MimeDecoding, HtmlToText) {
    const std::pair<std::string, std::string> cases[] = {
        {"<p>Fish &amp; Chips</p>&nbsp;", "Fish & Chips "},
        {"&amp;lt;b&amp;gt;", "<b>"},
        {"<style>p { color: red }</style>Text", "p { color: red }Text"},
        {"a <> b", "a <> b"},
        {"a < b", "a < b"},
        {"x<a<b>c<d", "xc<d"},
        {"&quot;q&quot; &#39;s&#39; &copy; &lt;", "\"q\" 's' &copy; <"},
        {"  kept \n\n spaces ", "  kept \n\n spaces "},
        {"<a\nhref='x'>link</a>", "link"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(htmlToText(input), expected) << input;
}

// extractHtmlPart gets only a body, without the Content-Type that would name the boundary, so it
// has to recognise the parts by their "--" lines. It gives no value, rather than an empty string,
// when it finds no HTML part.
TEST(MimeDecoding, ExtractHtmlPart) {
    const std::string qp =
        "----- Forwarded -----\n--mark\nContent-Type: text/plain\n\nplain\n--mark\n"
        "Content-Type: text/html\nContent-Transfer-Encoding: quoted-printable\n\n<b>Caf=C3=A9</b>\n"
        "--mark--\n";
    // The base64 runs over a CR LF in its middle, which must be skipped: "PGk+" gives "<i>" and
    // "b2s8L2k+" gives "ok</i>".
    const std::string base64 = crlf("--mark\nContent-Type: text/html\nContent-Transfer-Encoding: base64\n\n"
                                    "PGk+\nb2s8L2k+\n--mark--\n");
    // The first HTML part speaks of base64 but holds "!!!", which gives nothing usable. The search
    // then moves on to the next HTML part instead of ending with no value.
    const std::string brokenThenGood = "--mark\nContent-Type: text/html; base64\n\n!!!\n--mark\n"
                                       "Content-Type: text/html\n\n  <p>second</p>  \n--mark--";
    // This search is narrower than headerValue: the field name in lower case is not found, a
    // delimiter that starts with three dashes gives nothing, and a part without a blank line has
    // no body to return. A quoted-printable part keeps its final line feed, while one without an
    // encoding is trimmed on both sides.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {qp, "<b>Café</b>\n"},
        {base64, "<i>ok</i>"},
        {brokenThenGood, "<p>second</p>"},
        {"--mark\ncontent-type: text/html\n\n<p>x</p>\n--mark--", std::nullopt},
        {"Content-Type: text/html\n\n<p>no dashes</p>", std::nullopt},
        {"---b\nContent-Type: text/html\n\n<p>x</p>\n---b--", std::nullopt},
        {"--mark\nContent-Type: text/plain\n\nonly plain\n--mark--", std::nullopt},
        {"--mark\nContent-Type: text/html no blank line\n--mark--", std::nullopt},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(extractHtmlPart(input), expected) << input;
}

// The same message is stored twice, with LF and with CR LF. The header fields must be equal, but
// the body and the raw text keep the line ends they came with.
TEST(MimeDecoding, LineEndsDoNotChangeHeaderFields) {
    MailMessage lf = parseMessage(fixture("plain-lf.eml"), 7);
    MailMessage crlfMessage = parseMessage(fixture("plain-crlf.eml"), 7);
    EXPECT_EQ(lf.id(), "7");
    EXPECT_EQ(lf.from, "Ada Lovelace <ada@example.org>");
    EXPECT_EQ(lf.to, "bob@example.com");
    EXPECT_EQ(lf.cc, "carol@example.com");
    EXPECT_EQ(lf.subject, "Grüße aus Zürich");
    EXPECT_EQ(lf.date, "Mon, 7 Dec 2026 10:00:00 +0100");
    EXPECT_EQ(lf.messageId, "<plain-1@example.org>");
    EXPECT_EQ(lf.contentType, "text/plain; charset=utf-8");
    // The list runs from the top of the message downwards, so the latest hop stands first and the
    // sender's own address last. Code that follows a message's path in time has to read it
    // backwards.
    EXPECT_EQ(
        lf.receivedHeaders,
        (std::vector<std::string>{"from mx1.example.net by mail.example.com; Mon, 7 Dec 2026 09:00:03 +0000",
                                  "from smtp.example.org by mx1.example.net; Mon, 7 Dec 2026 09:00:02 +0000",
                                  "from [10.0.0.5] by smtp.example.org; Mon, 7 Dec 2026 09:00:01 +0000"}));
    EXPECT_EQ(lf.body, "Hello Bob,\n\nthe meeting moves to Thursday.\n\nAda");
    // Pointers to members let one line compare the same field of both messages. A new string field
    // that should not depend on line ends can be added to this list.
    for (auto field : {&MailMessage::from, &MailMessage::to, &MailMessage::cc, &MailMessage::subject,
                       &MailMessage::date, &MailMessage::messageId, &MailMessage::contentType})
        EXPECT_EQ(crlfMessage.*field, lf.*field);
    EXPECT_EQ(crlfMessage.receivedHeaders, lf.receivedHeaders);
    // The body is not normalised: it equals the LF body with a CR put before each LF.
    EXPECT_EQ(crlfMessage.body, crlf(lf.body));
    // rawHeaders stops before the line end of its last field, so the blank line is not part of it.
    EXPECT_TRUE(crlfMessage.rawHeaders.ends_with("Content-Transfer-Encoding: 7bit"));
    EXPECT_TRUE(lf.rawHeaders.starts_with("Return-Path: <ada@example.org>\nReceived:"));
    EXPECT_EQ(crlfMessage.rawMessage, fixture("plain-crlf.eml"));
}

// Here the three ways to a body come together: a plain part found in a multipart, text derived
// from HTML, and a multipart that cannot be split.
TEST(MimeDecoding, WholeMessages) {
    MailMessage mixed = parseMessage(fixture("alternative-with-pdf.eml"), 1);
    EXPECT_EQ(mixed.contentType, "multipart/mixed; boundary=\"outer-42\"; charset=us-ascii");
    EXPECT_EQ(mixed.body, "Café and a very long line that is broken with a soft line break right here.");
    EXPECT_EQ(mixed.html, "<p>Café &amp; crème</p>");
    EXPECT_EQ(mixed.attachmentCount, 1);

    MailMessage html = parseMessage(fixture("html-only.eml"), 2);
    EXPECT_EQ(html.subject, "Café news");
    EXPECT_EQ(html.html, "<html><body><p>Fish &amp; Chips&nbsp;à la carte</p></body></html>\n");
    // The message has no plain text, so the body is its HTML reduced to text: tags gone, entities
    // resolved, the final line feed kept. The html field above keeps its markup and entities.
    EXPECT_EQ(html.body, "Fish & Chips à la carte\n");
    EXPECT_EQ(html.attachmentCount, 0);

    // Without a boundary the body stays raw, and the reader finds its HTML part later.
    MailMessage raw = parseMessage(fixture("no-boundary.eml"), 3);
    EXPECT_TRUE(raw.body.starts_with("--=_part_1\r\nContent-Type: text/plain")) << raw.body;
    EXPECT_EQ(raw.html, "");
    // The raw body kept above is exactly what extractHtmlPart needs: its delimiter lines are still
    // there to find the HTML part by.
    EXPECT_EQ(extractHtmlPart(raw.body), "<b>Bold words</b>\n");
}

// The choice between UTF-8 and ISO 8859-1 is made sequence by sequence, not for the whole text: in
// C3 A9 E9 the first two bytes are one "é", and the lone E9 becomes another. Each byte of an
// invalid sequence becomes the character of the same number, so no byte is lost. Cut, overlong and
// surrogate forms and values above U+10FFFF all count as invalid. The row with a NUL gives its
// length, 10, because a string built from the literal alone would end at the NUL.
TEST(MimeDecoding, ByteReader) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain ASCII", "plain ASCII"},
        {"Caf\xc3\xa9", "Café"},
        {"Caf\xe9", "Café"},
        {"\xc3\xa9\xe9", "éé"},
        {"cut \xe2\x82", "cut \u00e2\u0082"},
        {"overlong \xc0\xaf", "overlong \u00c0\u00af"},
        {"surrogate \xed\xa0\x80", "surrogate \u00ed\u00a0\u0080"},
        {"beyond \xf4\x90\x80\x80", "beyond \u00f4\u0090\u0080\u0080"},
        {std::string("nul \0 kept", 10), std::string("nul \0 kept", 10)},
    };
    for (const auto& [bytes, expected] : cases)
        EXPECT_EQ(readMailBytes(bytes), expected) << bytes;

    // The fixture's 8-bit headers were already turned into UTF-8 by fixture(), so names and
    // subject read correctly without being encoded words.
    MailMessage latin = parseMessage(fixture("latin1-8bit.eml"), 4);
    EXPECT_EQ(latin.from, "André <andre@example.fr>");
    EXPECT_EQ(latin.subject, "Café crème ü");
    EXPECT_EQ(latin.body, "Grüße aus München");
}

// None of these inputs may fail or throw; each gives the part of the message that can still be
// read. Without a blank line the whole input is headers and the body is empty.
TEST(MimeDecoding, BadInput) {
    MailMessage noBlank = parseMessage("Subject: hi\r\nFrom: a", 1);
    EXPECT_EQ(noBlank.subject, "hi");
    EXPECT_EQ(noBlank.rawHeaders, "Subject: hi\r\nFrom: a");
    EXPECT_EQ(noBlank.body, "");

    // A body that is no base64 is shown as it came, with only the surrounding white space removed,
    // so the reader sees something rather than an empty message.
    EXPECT_EQ(parseMessage("Content-Transfer-Encoding: base64\n\n!!!notbase64==\n", 1).body,
              "!!!notbase64==");

    // A part cut short, in its body or in its headers.
    const std::string type = "Content-Type: multipart/mixed; boundary=b\n\n";
    // A part without a closing delimiter runs to the end of the input, and its text is used.
    EXPECT_EQ(parseMessage(type + "--b\nContent-Type: text/plain\n\nhello, wor", 1).body, "hello, wor");
    // Cut inside its headers, the part has no blank line and so no body. It gives no text and is
    // not counted, although its type is no longer a known one.
    MailMessage cutHeader = parseMessage(type + "--b\nContent-Type: text/pl", 1);
    EXPECT_EQ(cutHeader.body, "");
    EXPECT_EQ(cutHeader.attachmentCount, 0);

    // The length is written out because the literal holds NULs: 14 bytes up to the end of the
    // blank line and 9 for the body. Both values must come through whole, which they would not if
    // a step treated the text as a C string.
    const std::string nul("Subject: a\0b\n\nbody\0tail", 23);
    MailMessage withNul = parseMessage(nul, 1);
    EXPECT_EQ(withNul.subject, std::string("a\0b", 3));
    EXPECT_EQ(withNul.body, std::string("body\0tail", 9));

    // One header line of 2 MiB has to come back complete, and the fields after it must still be
    // found. A line parser that recurses for each character or has a fixed line length would fail
    // here.
    const std::string longLine(2 * 1024 * 1024, 'x');
    MailMessage huge = parseMessage("Subject: " + longLine + "\nFrom: a\n\nbody", 1);
    EXPECT_EQ(huge.subject, longLine);
    EXPECT_EQ(huge.from, "a");
    EXPECT_EQ(huge.body, "body");
}

} // namespace
