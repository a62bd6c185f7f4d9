// The reader against an outside reader on an outside corpus: the e-mail test messages of CPython's own
// test suite (Debian package libpython3.11-testsuite, which scripts/setup.sh installs), read at test time
// by Python's email package (email_fields.py beside this file) and by ours. Subject, From, the plain text
// and the attachments' names and sizes must agree, but for the differences listed below, each kept on
// purpose. The messages stay outside the project; a few of their shapes are fixtures of our own
// (tests/mail/messages).

#include "mail/core/MimeDecoding.h"
#include "platform/ProgramFolder.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

using namespace tolvarine;

namespace {

const std::filesystem::path kCorpus = "/usr/lib/python3.11/test/test_email/data";

// Where the two readers differ on purpose: message file and field, and why.
constexpr const char* kFromAsSent =
    "From is shown as sent, its display names decoded: Python rewrites the address, dropping comments and "
    "quotes";
constexpr const char* kEnclosedMessage =
    "a message that is one enclosed message (message/rfc822) shows it as its text; Python's body is empty";
constexpr const char* kNoBoundary =
    "a multipart without a boundary shows its body as it stands, and the reader "
    "window finds its parts in it; Python gives no text";
constexpr const char* kReusedBoundary =
    "a nested multipart that reuses its parent's boundary: we read the parts in their order, Python nests "
    "them and drops some";
const std::map<std::pair<std::string, std::string>, const char*> kKnownDifferences = {
    {{"msg_01.txt", "from"}, kFromAsSent},
    {{"msg_03.txt", "from"}, kFromAsSent},
    {{"msg_04.txt", "from"}, kFromAsSent},
    {{"msg_06.txt", "from"}, kFromAsSent},
    {{"msg_14.txt", "from"}, kFromAsSent},
    {{"msg_20.txt", "from"}, kFromAsSent},
    {{"msg_27.txt", "from"}, kFromAsSent},
    {{"msg_29.txt", "from"}, kFromAsSent},
    {{"msg_41.txt", "from"}, kFromAsSent},
    {{"msg_44.txt", "from"}, kFromAsSent},
    {{"msg_45.txt", "from"}, kFromAsSent},
    {{"msg_46.txt", "from"}, kFromAsSent},
    {{"msg_06.txt", "body"}, kEnclosedMessage},
    {{"msg_11.txt", "body"}, kEnclosedMessage},
    {{"msg_46.txt", "body"}, kEnclosedMessage},
    {{"msg_25.txt", "body"}, kNoBoundary}, // its boundary parameter is cut short ("bo")
    {{"msg_41.txt", "body"}, kNoBoundary},
    {{"msg_15.txt", "attachments"}, kReusedBoundary},
    {{"msg_39.txt", "attachments"}, kReusedBoundary},
    {{"msg_19.txt", "body"},
     "a message without a single header line: its first paragraph is read as its "
     "headers (a message fetched over IMAP always has them)"},
    {{"msg_35.txt", "body"},
     "the header block runs to the first blank line; Python ends it at the first line "
     "that is no header field"},
    {{"msg_36.txt", "attachments"},
     "a named message/external-body part is saved with its body as sent; Python "
     "decodes no message part (size 0)"},
};

std::string readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Runs a command and gives its standard output; nothing when it cannot be run or fails.
std::optional<std::string> outputOf(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return std::nullopt;
    std::string output;
    char buffer[65536];
    for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, got);
    return pclose(pipe) == 0 ? std::optional<std::string>(std::move(output)) : std::nullopt;
}

std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Texts compared as a reader sees them: line ends as LF, the white space at both ends and the white
// space runs of folded header lines not counted.
std::string comparable(std::string text, bool collapse) {
    std::string out;
    bool space = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') continue;
            c = '\n';
        }
        const bool white = c == ' ' || c == '\t' || c == '\n';
        if (collapse && white) {
            space = true;
            continue;
        }
        if (space && !out.empty()) out += ' ';
        space = false;
        out += c;
    }
    const std::size_t first = out.find_first_not_of(" \t\n");
    if (first == std::string::npos) return {};
    return out.substr(first, out.find_last_not_of(" \t\n") - first + 1);
}

TEST(PythonEmailCorpus, OurReaderAgreesWithPythonsOnCPythonsTestMessages) {
    std::vector<std::filesystem::path> messages;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(kCorpus, error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("msg_") && name.ends_with(".txt")) messages.push_back(entry.path());
    }
    if (messages.empty())
        GTEST_SKIP() << "CPython's e-mail test messages are not installed (" << kCorpus.string()
                     << "): scripts/setup.sh installs libpython3.11-testsuite";
    std::sort(messages.begin(), messages.end());

    std::string command = "python3 " + shellQuoted(besideProgram(TOLVARINE_EMAIL_FIELDS_SCRIPT).string());
    for (const auto& path : messages)
        command += " " + shellQuoted(path.string());
    const std::optional<std::string> output = outputOf(command + " 2>/dev/null");
    if (!output) GTEST_SKIP() << "python3 and its email package could not be run: " << command;
    const nlohmann::json python = nlohmann::json::parse(*output);

    std::set<std::pair<std::string, std::string>> differing;
    int compared = 0;
    for (const auto& path : messages) {
        const std::string name = path.filename().string();
        const nlohmann::json& theirs = python.at(name);
        if (theirs.contains("error")) continue;
        const std::string raw = readBytes(path);
        const MailMessage ours = parseMessage(raw, 1);
        const auto compare = [&](const char* field, const std::string& our, const std::string& their,
                                 bool collapse) {
            if (comparable(our, collapse) == comparable(their, collapse)) return;
            differing.insert({name, field});
            if (kKnownDifferences.count({name, field})) return;
            ADD_FAILURE() << name << " " << field << ":\n ours:   " << our << "\n Python: " << their;
        };
        compare("subject", ours.subject, theirs.at("subject").get<std::string>(), true);
        compare("from", ours.from, theirs.at("from").get<std::string>(), true);
        if (!theirs.at("body").is_null())
            compare("body", ours.body, theirs.at("body").get<std::string>(), false);
        std::string ourAttachments, theirAttachments;
        for (const AttachmentPiece& piece : attachmentPieces(raw))
            ourAttachments += piece.fileName + " (" + std::to_string(piece.bytes.size()) + ")\n";
        for (const auto& attachment : theirs.at("attachments"))
            theirAttachments += attachment.at(0).get<std::string>() + " (" +
                                std::to_string(attachment.at(1).get<long>()) + ")\n";
        compare("attachments", ourAttachments, theirAttachments, false);
        ++compared;
    }
    EXPECT_GE(compared, 40);
    // A difference listed that no longer occurs is a list out of date.
    for (const auto& [key, reason] : kKnownDifferences)
        EXPECT_TRUE(differing.count(key)) << key.first << " " << key.second << " now agrees: " << reason;
}

} // namespace
