#pragma once
// A small IMAP server on 127.0.0.1 (plain, no TLS) that a test scripts: how many messages INBOX holds and
// how each UID FETCH is answered, including the hostile ways (never, with a literal of absurd size,
// cut off mid-message, with another message, with or without its UID), and how STATUS and SEARCH are. UIDs
// and sequence numbers are the same, 1 to the count. It records every command line it receives. Only what the
// mail transport sends is understood: CAPABILITY, LOGIN, SELECT, EXAMINE, STATUS, UID SEARCH (ALL, "a:*",
// "UID set UNSEEN"), UID FETCH, UID STORE, NOOP, LOGOUT.

#include "Loopback.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tolvarine::testing {

enum class FetchAnswer {
    message,              // the message's text as a literal
    nothing,              // only the tagged OK: the server holds no such message
    silent,               // no answer at all
    hugeLiteral,          // announces 10,000,000,000 bytes and sends filler until the client hangs up
    cutOff,               // announces the message, sends half and closes the connection
    slow,                 // the message, after a pause of `slowMs`
    otherUid,             // the message of the UID 100 higher, under that UID
    noUid,                // the message of the UID 100 higher, its FETCH answer naming no UID
    otherUidAfterLiteral, // the message of the UID 100 higher, its UID item after the literal
    uidAfterLiteral,      // the message asked for, its UID item after the literal (as IMAP allows)
};

class ScriptedImapServer {
public:
    using Answers = std::function<FetchAnswer(std::int64_t uid)>;
    // Every message answered in full unless `answers` says otherwise; a slow answer comes `slowMs` late.
    explicit ScriptedImapServer(std::int64_t messageCount, Answers answers = {}, int slowMs = 300);
    int port() const { return listener->port(); }
    // Every command line received (without its tag), in order.
    std::vector<std::string> commands();
    // How many of them begin with `prefix`.
    int count(std::string_view prefix);
    // A short text message "Subject: Message <uid>".
    static std::string plainMessage(std::int64_t uid);
    // The text this UID's FETCH answers with in place of `plainMessage`.
    void useText(std::int64_t uid, std::string text);

    // How STATUS is answered: with this MESSAGES count (stale, or a lie), or refused with NO when
    // nothing; the true count until this is called.
    void answerStatus(std::optional<std::int64_t> count);
    // Words added to every "* SEARCH" answer ("0 -3").
    void addToSearchAnswers(std::string words);
    // "* search" in lower case (IMAP names are case-insensitive).
    void answerSearchInLowerCase();

private:
    void serve(Peer& peer, const std::atomic<bool>& ending);
    std::int64_t messageCount;
    Answers answers;
    bool statusScripted = false;
    std::optional<std::int64_t> statusCount;
    std::string searchExtra;
    std::map<std::int64_t, std::string> texts;
    bool lowerCaseSearch = false;
    int slowMs;
    std::mutex mutex;
    std::vector<std::string> received;
    std::unique_ptr<LoopbackListener> listener;
};

} // namespace tolvarine::testing
