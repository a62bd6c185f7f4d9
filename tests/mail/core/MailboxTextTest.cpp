// A program's mailbox requests and answers: subject search criteria, SEARCH and LIST answers, and the
// attachments of a received message written into a folder, never outside it.

#include "mail/core/MailboxText.h"

#include "mail/core/MimeDecoding.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace tolvarine {
namespace {

namespace fs = std::filesystem;

TEST(MailboxTextTest, SubjectSearchQuotesAndRefusesLineBreaks) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"Report", "SUBJECT \"Report\""},
        {"", "SUBJECT \"\""},
        {"say \"hi\"", "SUBJECT \"say \\\"hi\\\"\""},
        {"C:\\temp", "SUBJECT \"C:\\\\temp\""},
        {"x\" OR ALL \"", "SUBJECT \"x\\\" OR ALL \\\"\""},
        {"Grüße", "CHARSET UTF-8 SUBJECT \"Grüße\""},
        {"a\r\nA1 LOGOUT", std::nullopt},
        {"a\n", std::nullopt},
        {std::string("a\0b", 3), std::nullopt},
    };
    for (const auto& [subject, expected] : cases) EXPECT_EQ(subjectSearchCriteria(subject), expected) << subject;
}

TEST(MailboxTextTest, SearchAnswersGiveTheirNumbersInOrder) {
    EXPECT_EQ(searchResultNumbers("* SEARCH 3 10 7\r\n"), (std::vector<std::int64_t>{3, 10, 7}));
    EXPECT_EQ(searchResultNumbers("* OK x\r\n* SEARCH\r\n"), std::vector<std::int64_t>{});
    EXPECT_EQ(searchResultNumbers("* SEARCH 1  2 x 3\n* SEARCH 4\n* 5 EXISTS\n"),
              (std::vector<std::int64_t>{1, 2, 3, 4}));
    EXPECT_EQ(searchResultNumbers(""), std::vector<std::int64_t>{});
}

TEST(MailboxTextTest, ListLinesGiveTheirLastField) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"* LIST (\\HasNoChildren) \".\" INBOX", "INBOX"},
        {"* LIST (\\HasNoChildren) \"/\" \"Sent Items\"", "Sent Items"},
        {"* LIST () \"/\" \"a \\\"b\\\" \\\\c\"", "a \"b\" \\c"},
        {"* LSUB (\\Noselect) NIL Archive\r", "Archive"},
        {"* LIST (\\HasChildren) \".\" \"INBOX.Sub\"", "INBOX.Sub"},
        {"* LIST (\\HasNoChildren) \".\" {5}", std::nullopt},
        {"* OK done", std::nullopt},
        {"* LIST no parentheses", std::nullopt},
    };
    for (const auto& [line, expected] : cases) EXPECT_EQ(listedMailboxName(line), expected) << line;
    EXPECT_EQ(listedMailboxNames("* LIST () \".\" INBOX\r\n* LIST () \".\" \"Drafts\"\r\n"),
              (std::vector<std::string>{"INBOX", "Drafts"}));
}

TEST(MailboxTextTest, AttachmentNamesKeepTheirLastComponentOnly) {
    const std::pair<const char*, const char*> cases[] = {
        {"a.pdf", "a.pdf"},       {"../evil.txt", "evil.txt"}, {"/etc/x", "x"},       {"dir/", "attachment_3"},
        {"", "attachment_3"},     {".", "attachment_3"},       {"..", "attachment_3"}, {"a/..", "attachment_3"},
        {"x\ty", "attachment_3"}, {"..\\evil", "..\\evil"},    {"Grüße.txt", "Grüße.txt"},
    };
    for (const auto& [given, expected] : cases) EXPECT_EQ(attachmentFileName(given, 3), expected) << given;
}

std::string message(const std::vector<std::pair<std::string, std::string>>& parts) {
    std::string raw = "From: a@x\r\nContent-Type: multipart/mixed; boundary=\"==B==\"\r\n\r\n";
    for (const auto& [disposition, body] : parts)
        raw += "--==B==\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n" +
               disposition + "\r\n\r\n" + body + "\r\n";
    return raw + "--==B==--\r\n";
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(MailboxTextTest, SavingWritesInsideTheFolderOnlyAndReplacesLinks) {
    const fs::path root = fs::temp_directory_path() / ("mailbox-text-" + std::to_string(::getpid()));
    fs::remove_all(root);
    const fs::path folder = root / "in" / "box";
    const fs::path outside = root / "outside.txt";
    fs::create_directories(folder);
    std::ofstream(outside) << "keep";
    fs::create_symlink(outside, folder / "link.txt");

    const std::string raw = message({
        {"Content-Disposition: attachment; filename=\"a.pdf\"", "YWFh"},
        {"Content-Disposition: attachment; filename=\"../evil.txt\"", "ZXZpbA=="},
        {"Content-Disposition: attachment; filename=\"/etc/x\"", "eA=="},
        {"Content-Disposition: attachment; filename=\"link.txt\"", "bmV3"},
        {"Content-Disposition: attachment; filename=\"\"", "ZW1wdHk="},
        {"Content-Disposition: attachment; filename=\"bad.bin\"", "not base64!"},
        {"Content-Disposition: inline; filename=note.txt  ", "bm90ZQ=="},
        {"Content-Disposition: attachment", "bm8gbmFtZQ=="},
    });
    EXPECT_EQ(saveAttachmentFiles(raw, folder), 7);
    EXPECT_EQ(readFile(folder / "a.pdf"), "aaa");
    EXPECT_EQ(readFile(folder / "evil.txt"), "evil");
    EXPECT_FALSE(fs::exists(root / "in" / "evil.txt"));
    EXPECT_EQ(readFile(folder / "x"), "x");
    EXPECT_FALSE(fs::is_symlink(folder / "link.txt"));
    EXPECT_EQ(readFile(folder / "link.txt"), "new");
    EXPECT_EQ(readFile(outside), "keep");
    EXPECT_EQ(readFile(folder / "attachment_5"), "empty");
    EXPECT_EQ(readFile(folder / "note.txt"), "note");
    EXPECT_EQ(readFile(folder / "attachment_7"), "no name");
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 7u); // no temporary file stays behind

    EXPECT_EQ(saveAttachmentFiles("Content-Type: text/plain\r\n\r\nno parts", folder), 0);
    // A folder that cannot be made: nothing is written, nothing fails.
    EXPECT_EQ(saveAttachmentFiles(raw, outside / "sub"), 0);
    fs::remove_all(root);
}

// Every attachment that a message counts is a file of its own, decoded as it was encoded.
TEST(MailboxTextTest, SavedAttachmentsAreDistinctDecodedAndAgreeWithTheCount) {
    const fs::path folder = fs::temp_directory_path() / ("mailbox-saved-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    const std::string raw =
        "From: a@x\r\nContent-Type: multipart/mixed; boundary=out\r\n\r\n"
        "--out\r\nContent-Type: text/plain\r\n\r\nThe letter.\r\n"
        "--out\r\nContent-Type: text/plain\r\nContent-Disposition: attachment; filename=\"report.txt\"\r\n"
        "Content-Transfer-Encoding: 7bit\r\n\r\nabcd\r\n"
        "--out\r\nContent-Type: text/plain\r\nContent-Disposition: attachment; filename=report.txt\r\n"
        "Content-Transfer-Encoding: quoted-printable\r\n\r\nCaf=C3=A9 =\r\nau lait\r\n"
        "--out\r\nContent-Type: multipart/mixed; boundary=in\r\n\r\n"
        "--in\r\nContent-Type: application/octet-stream\r\n"
        "Content-Disposition: attachment;\r\n filename=\"sub/report.txt\"\r\nContent-Transfer-Encoding: "
        "base64\r\n\r\n"
        "bmVz\r\ndGVk\r\n"
        "--in--\r\n"
        "--out\r\nContent-Type: application/pdf; name=\"report (2).txt\"\r\n\r\nline one\r\nline two\r\n\r\n"
        "--out--\r\n";
    const MailMessage message = parseMessage(raw, 1);
    EXPECT_EQ(message.body, "The letter.");
    EXPECT_EQ(message.attachmentCount, 4);
    EXPECT_EQ(saveAttachmentFiles(raw, folder), 4);
    EXPECT_EQ(readFile(folder / "report.txt"), "abcd");
    EXPECT_EQ(readFile(folder / "report (2).txt"), "Café au lait");
    EXPECT_EQ(readFile(folder / "report (3).txt"), "nested");
    // A name that another attachment was given already moves on too; the bytes stay as sent.
    EXPECT_EQ(readFile(folder / "report (2) (2).txt"), "line one\r\nline two\r\n");
    fs::remove_all(folder);
}

} // namespace
} // namespace tolvarine
