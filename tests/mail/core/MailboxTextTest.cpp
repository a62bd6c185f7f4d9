// A program's mailbox answers: LIST answers, and the attachments of a received message written into a
// folder, never outside it.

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
        // A C1 control, a line break or a bidirectional override would show another name than it is.
        {"invoice\u202Etxt.exe", "attachment_3"}, {"a\u2067b", "attachment_3"}, {"a\u0085b", "attachment_3"},
        {"a\u2028b", "attachment_3"},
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
    EXPECT_EQ(saveAttachmentFiles(raw, folder), 8);
    EXPECT_EQ(readFile(folder / "a.pdf"), "aaa");
    EXPECT_EQ(readFile(folder / "evil.txt"), "evil");
    EXPECT_FALSE(fs::exists(root / "in" / "evil.txt"));
    EXPECT_EQ(readFile(folder / "x"), "x");
    EXPECT_FALSE(fs::is_symlink(folder / "link.txt"));
    EXPECT_EQ(readFile(folder / "link.txt"), "new");
    EXPECT_EQ(readFile(outside), "keep");
    EXPECT_EQ(readFile(folder / "attachment_5"), "empty");
    EXPECT_EQ(readFile(folder / "note.txt"), "note");
    // Base64 that is none is read as a mail program reads it: what its letters give.
    EXPECT_EQ(readFile(folder / "bad.bin"), std::string("\x9e\x8b\x5b\x6a\xc7\xba", 6));
    EXPECT_EQ(readFile(folder / "attachment_8"), "no name");
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 8u); // no temporary file stays behind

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

// Attachments that mail programs send and the count already took: names in the extended form of RFC 2231,
// base64 with stray characters or padding inside, names near the length limit. Each is saved, so the
// count and the files agree.
TEST(MailboxTextTest, EveryCountedAttachmentIsSavedUnderItsName) {
    const fs::path folder = fs::temp_directory_path() / ("mailbox-names-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    const std::string longName = std::string(249, 'n') + ".txt"; // 253 bytes
    const std::string longUmlauts = std::string(246, 'u') + "\xc3\xbc.txt"; // 252 bytes
    const std::string raw = message({
        {"Content-Disposition: attachment; filename*=UTF-8''Ergebnisse%20%C3%BC.txt", "YQ=="},
        {"Content-Disposition: attachment;\r\n filename*0*=UTF-8''Noten%20;\r\n filename*1=\"Klasse 7\";\r\n"
         " filename*2*=%C3%A4.csv",
         "Yg=="},
        {"Content-Disposition: attachment; filename=\"fallback.txt\"; filename*=utf-8'de'%C3%84.txt", "Yw=="},
        {"Content-Disposition: inline; filename*=''plain%2Fname.txt", "ZA=="},
        {"Content-Disposition: attachment; filename=\"stray.bin\"", "YW*Jj\r\nZA=="},
        {"Content-Disposition: attachment; filename=\"padded.bin\"", "YQ==Yg==YWI="},
        {"Content-Disposition: attachment; filename=\"" + longName + "\"", "MQ=="},
        {"Content-Disposition: attachment; filename=\"" + longName + "\"", "Mg=="},
        {"Content-Disposition: attachment; filename=\"" + longUmlauts + "\"", "Mw=="},
        {"Content-Disposition: attachment; filename=\"" + longUmlauts + "\"", "NA=="},
        {"Content-Disposition: attachment; filename=\"" + std::string(300, 'x') + ".pdf\"", "NQ=="},
        // Encoded words in the quotes: decoded, and a slash in the decoded name is no folder.
        {"Content-Disposition: attachment; filename=\"=?UTF-8?B?WmV1Z25pcyDDvC5wZGY=?=\"", "Ng=="},
        {"Content-Disposition: attachment; filename=\"=?iso-8859-1?Q?Pl=E4ne.txt?=\"", "Nw=="},
        {"Content-Disposition: attachment; filename=\"=?UTF-8?Q?..=2Fescape.txt?=\"", "OA=="},
    });
    EXPECT_EQ(parseMessage(raw, 1).attachmentCount, 14);
    EXPECT_EQ(saveAttachmentFiles(raw, folder), 14);
    EXPECT_EQ(readFile(folder / "Zeugnis \xc3\xbc.pdf"), "6");
    EXPECT_EQ(readFile(folder / "Pl\xc3\xa4ne.txt"), "7");
    EXPECT_EQ(readFile(folder / "escape.txt"), "8");
    EXPECT_FALSE(fs::exists(folder.parent_path() / "escape.txt"));
    EXPECT_EQ(readFile(folder / "Ergebnisse ü.txt"), "a");
    EXPECT_EQ(readFile(folder / "Noten Klasse 7ä.csv"), "b");
    EXPECT_EQ(readFile(folder / "Ä.txt"), "c");
    EXPECT_EQ(readFile(folder / "name.txt"), "d");
    EXPECT_EQ(readFile(folder / "stray.bin"), "abcd");
    EXPECT_EQ(readFile(folder / "padded.bin"), "abab");
    EXPECT_EQ(readFile(folder / longName), "1");
    EXPECT_EQ(readFile(folder / (std::string(247, 'n') + " (2).txt")), "2");
    EXPECT_EQ(readFile(folder / longUmlauts), "3");
    // The stem is cut at a character's start: the umlaut goes whole, not half of it.
    EXPECT_EQ(readFile(folder / (std::string(246, 'u') + " (2).txt")), "4");
    EXPECT_EQ(readFile(folder / (std::string(251, 'x') + ".pdf")), "5");
    fs::remove_all(folder);
}

} // namespace
} // namespace tolvarine
