/*
 * Plays an IMAP server for one mail client at a time of a test, with scripted answers. The
 * constructor gives the loopback listener a callback into serve(), which greets the peer, cuts its
 * bytes into CRLF lines, records the command without its tag and picks a reply by the command's
 * first words. The setters change what later replies say; the mutex guards what they share with
 * serve(). The message count, the answer function and the pause are set at construction and read
 * without a lock, so they must not change afterwards.
 */
#include "ScriptedImapServer.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

namespace tolvarine::testing {

namespace {

// The cast matters: std::toupper is undefined for a negative char, which a byte above 127 is where
// char is signed.
std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

ScriptedImapServer::ScriptedImapServer(std::int64_t messageCount, Answers given, int slowMs)
    : messageCount(messageCount), answers(std::move(given)), slowMs(slowMs) {
    // Calling an empty std::function throws, so a missing script becomes one that sends the
    // message in full.
    if (!answers) answers = [](std::int64_t) { return FetchAnswer::message; };
    // Created last, when the fields serve() reads are ready. It is also the last member declared,
    // so it is destroyed first, while the mutex and the records still exist.
    listener = std::make_unique<LoopbackListener>(
        [this](Peer& peer, const std::atomic<bool>& ending) { serve(peer, ending); });
}

// Depends on the UID alone, so a test can rebuild the exact bytes it expects: UID 3 gives
// "Subject: Message 3" and "Body of message 3.".
std::string ScriptedImapServer::plainMessage(std::int64_t uid) {
    return "From: sender@example.com\r\nTo: tester@example.com\r\nSubject: Message " + std::to_string(uid) +
           "\r\nContent-Type: text/plain\r\n\r\nBody of message " + std::to_string(uid) + ".\r\n";
}

// Replaces an earlier text for the same UID. The answers message, slow and cutOff use it; those
// that send another message or put the UID last build theirs from plainMessage().
void ScriptedImapServer::useText(std::int64_t uid, std::string text) {
    std::lock_guard lock(mutex);
    texts[uid] = std::move(text);
}

// Two fields are needed because an empty count already means "refuse"; the flag tells that apart
// from never having been called. SELECT and EXAMINE still report the true count.
void ScriptedImapServer::answerStatus(std::optional<std::int64_t> count) {
    std::lock_guard lock(mutex);
    statusScripted = true;
    statusCount = count;
}

void ScriptedImapServer::addToSearchAnswers(std::string words) {
    std::lock_guard lock(mutex);
    searchExtra = std::move(words);
}

void ScriptedImapServer::answerSearchInLowerCase() {
    std::lock_guard lock(mutex);
    lowerCaseSearch = true;
}

// Returns a copy made under the lock, so the caller can walk it while further commands are being
// recorded.
std::vector<std::string> ScriptedImapServer::commands() {
    std::lock_guard lock(mutex);
    return received;
}

// The match is case-sensitive and sees commands as the client wrote them, without the tag.
int ScriptedImapServer::count(std::string_view prefix) {
    std::lock_guard lock(mutex);
    return int(std::count_if(received.begin(), received.end(),
                             [&](const std::string& line) { return line.starts_with(prefix); }));
}

void ScriptedImapServer::serve(Peer& peer, const std::atomic<bool>& ending) {
    const std::int64_t total = messageCount;
    const auto waitForHangUp = [&] {
        while (!ending && !peer.clientClosed(100)) {
        }
    };
    peer.write("* OK IMAP4rev1 scripted server ready\r\n");
    // Keeps the start of a command whose CRLF has not come yet, for the next read to complete.
    std::string pending;
    char buffer[4096];
    while (!ending) {
        // Zero bytes may mean a quiet client or a closed one, hence the question below. The
        // limited wait also brings the loop back to look at the ending flag.
        const std::size_t got = peer.read(buffer, sizeof buffer, 200);
        if (got == 0) {
            if (peer.clientClosed(0)) return;
            continue;
        }
        pending.append(buffer, got);
        for (std::size_t end; (end = pending.find("\r\n")) != std::string::npos;) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 2);
            // "a1 UID FETCH 3 (BODY[])" splits into the tag "a1" and the rest. A line with no
            // space is a tag with an empty command, and gets the plain OK.
            const std::size_t space = line.find(' ');
            const std::string tag = line.substr(0, space);
            const std::string command = space == std::string::npos ? std::string() : line.substr(space + 1);
            {
                // Recorded before the reply goes out, so a client that has its answer finds the
                // command in commands().
                std::lock_guard lock(mutex);
                received.push_back(command);
            }
            const std::string name = upper(command.substr(0, command.find(' ')));
            const std::string ok = tag + " OK done\r\n";
            if (name == "CAPABILITY") {
                peer.write("* CAPABILITY IMAP4rev1\r\n" + ok);
            } else if (name == "SELECT" || name == "EXAMINE") {
                peer.write("* " + std::to_string(total) + " EXISTS\r\n* OK [UIDVALIDITY 7] ok\r\n" + tag +
                           " OK [READ-WRITE] done\r\n");
            } else if (name == "STATUS") {
                // Both fields are copied under one lock, then it is released, so that a slow write
                // cannot hold up the test's own calls.
                std::unique_lock lock(mutex);
                const bool scripted = statusScripted;
                const std::optional<std::int64_t> count = statusCount;
                lock.unlock();
                if (scripted && !count)
                    peer.write(tag + " NO [SERVERBUG] STATUS is not answered here\r\n");
                else
                    peer.write("* STATUS INBOX (MESSAGES " + std::to_string(scripted ? *count : total) + ")\r\n" +
                               ok);
            } else if (upper(command).starts_with("UID SEARCH ")) {
                const std::string criteria = upper(command.substr(11));
                // Starting past the end makes the loop below find nothing, which is the answer to
                // other criteria such as "UID 1:5 UNSEEN". With 3 messages "2:*" starts at 2 and
                // "9:*" at 3; the lower bound of 1 keeps UID 0 out of an empty mailbox's answer.
                std::int64_t first = total + 1;
                if (criteria == "ALL")
                    first = 1;
                else if (criteria.ends_with(":*"))
                    // "n:*" past the last message still names the last one (RFC 3501: "*" is the
                    // largest number in use, and a range is the same in either order).
                    first = std::max<std::int64_t>(1, std::min<std::int64_t>(std::stoll(criteria), total));
                std::string answer = "* SEARCH";
                for (std::int64_t uid = first; uid <= total; ++uid)
                    answer += " " + std::to_string(uid);
                {
                    std::lock_guard lock(mutex);
                    if (!searchExtra.empty()) answer += " " + searchExtra;
                    if (lowerCaseSearch) answer.replace(0, 8, "* search");
                }
                peer.write(answer + "\r\n" + ok);
            } else if (upper(command).starts_with("UID FETCH ")) {
                // std::stoll stops at the first character that is no digit, so one UID is served
                // per command: "3 (BODY[])" gives 3.
                const std::int64_t uid = std::stoll(command.substr(10));
                std::string text = plainMessage(uid);
                {
                    std::lock_guard lock(mutex);
                    if (const auto given = texts.find(uid); given != texts.end()) text = given->second;
                }
                const std::string head =
                    "* " + std::to_string(uid) + " FETCH (UID " + std::to_string(uid) + " BODY[] {";
                // Called without the mutex held, so the script may itself use commands() or
                // count().
                switch (answers(uid)) {
                case FetchAnswer::slow:
                    std::this_thread::sleep_for(std::chrono::milliseconds(slowMs));
                    [[fallthrough]];
                case FetchAnswer::message:
                    peer.write(head + std::to_string(text.size()) + "}\r\n" + text + ")\r\n" + ok);
                    break;
                case FetchAnswer::nothing:
                    peer.write(ok);
                    break;
                case FetchAnswer::silent:
                    waitForHangUp();
                    return;
                case FetchAnswer::hugeLiteral: {
                    // The size does not fit in 32 bits. No tagged OK follows; the filler goes on
                    // until the client hangs up or the server ends.
                    peer.write(head + "10000000000}\r\n");
                    const std::string filler(64 * 1024, 'x');
                    while (!ending && !peer.clientClosed(0))
                        peer.write(filler);
                    return;
                }
                case FetchAnswer::otherUid: {
                    // The sequence number stays that of the message asked for; a request for UID 2
                    // gets "* 2 FETCH (UID 102".
                    const std::string other = plainMessage(uid + 100);
                    peer.write("* " + std::to_string(uid) + " FETCH (UID " + std::to_string(uid + 100) +
                               " BODY[] {" + std::to_string(other.size()) + "}\r\n" + other + ")\r\n" + ok);
                    break;
                }
                case FetchAnswer::noUid: {
                    const std::string other = plainMessage(uid + 100);
                    peer.write("* " + std::to_string(uid) + " FETCH (BODY[] {" +
                               std::to_string(other.size()) + "}\r\n" + other + ")\r\n" + ok);
                    break;
                }
                case FetchAnswer::otherUidAfterLiteral:
                case FetchAnswer::uidAfterLiteral: {
                    // This is the second call of the script for the same command, so it must give
                    // the same answer both times.
                    const bool other = answers(uid) == FetchAnswer::otherUidAfterLiteral;
                    const std::string sent = plainMessage(other ? uid + 100 : uid);
                    peer.write("* " + std::to_string(uid) + " FETCH (BODY[] {" + std::to_string(sent.size()) +
                               "}\r\n" + sent + " UID " + std::to_string(other ? uid + 100 : uid) + ")\r\n" +
                               ok);
                    break;
                }
                case FetchAnswer::cutOff:
                    // The literal's full size is announced but half its bytes are sent: 60 of 120,
                    // then the connection ends without a tagged line.
                    peer.write(head + std::to_string(text.size()) + "}\r\n" +
                               text.substr(0, text.size() / 2));
                    return;
                }
            } else if (name == "LOGOUT") {
                peer.write("* BYE\r\n" + ok);
                return;
            } else {
                peer.write(ok); // LOGIN, UID STORE, NOOP and anything else
            }
        }
    }
}

} // namespace tolvarine::testing
