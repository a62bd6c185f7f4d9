#include "mail/core/IMAPClient.h"

#include "mail/core/MailText.h"
#include "mail/core/MimeDecoding.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <set>

namespace tolvarine {

namespace {

constexpr std::string_view kInbox = "INBOX";

// "1,5,9": a UID set for one command.
std::string uidSet(const std::vector<std::int64_t>& uids) {
    std::string text;
    for (std::int64_t uid : uids) {
        if (!text.empty()) text += ',';
        text += std::to_string(uid);
    }
    return text;
}

// An IMAP quoted string: "\" and the double quote escaped.
std::string imapQuoted(std::string_view text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

bool offersCapability(std::string_view output, std::string_view lowerName) {
    LineReader lines(output);
    for (std::string_view line; lines.next(line);) {
        line = trimSpacesAndLineBreaks(line);
        if (!asciiLowercase(line.substr(0, 12)).starts_with("* capability")) continue;
        std::string_view rest = line.substr(12);
        while (!rest.empty()) {
            const std::size_t space = rest.find(' ');
            if (asciiLowercase(rest.substr(0, space)) == lowerName) return true;
            if (space == std::string_view::npos) break;
            rest.remove_prefix(space + 1);
        }
    }
    return false;
}

IMAPClient::SearchResult searchIn(MailSession& session, std::string_view mailbox, std::string_view criteria) {
    const MailReply reply = session.command(mailbox, "UID SEARCH " + std::string(criteria));
    if (!reply.ok()) return {{}, imapFailure(reply), std::nullopt};
    return {parseSearchResponse(reply.output), std::nullopt, std::nullopt};
}

// The MESSAGES count of a "* STATUS" answer, or nothing when it holds none.
std::optional<std::int64_t> statusMessageCount(std::string_view output) {
    LineReader lines(output);
    for (std::string_view line; lines.next(line);) {
        line = trimSpacesAndLineBreaks(line);
        if (!asciiLowercase(line.substr(0, 8)).starts_with("* status")) continue;
        const std::size_t at = findIgnoringCase(line, "messages ");
        if (at == std::string_view::npos) continue;
        std::string_view digits = line.substr(at + 9);
        std::int64_t count = -1;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
        if (error == std::errc() && count >= 0) return count;
    }
    return std::nullopt;
}

} // namespace

std::string imapFailure(const MailReply& reply) {
    return "IMAP connection failed (exit " + std::to_string(reply.exitStatus) +
           "): " + mailFailureDetail(reply);
}

IMAPClient::SearchResult newestMessageUids(MailSession& session, std::string_view mailbox,
                                           std::int64_t limit) {
    if (limit <= 0) return {};
    // A server that refused a command (NO, BAD) still answers another; one that cannot be reached, or a
    // stopped run, is not asked again.
    const auto answered = [](const MailReply& reply) {
        return reply.ok() || (!reply.stopped && reply.exitStatus == kMailCommandRefused);
    };
    // A mailbox name that no quoted string can hold never reaches the server (the session refuses it).
    const MailReply status = session.commandWithoutMailbox("STATUS " + imapQuoted(mailbox) + " (MESSAGES)");
    if (!answered(status)) return {{}, imapFailure(status), std::nullopt};
    const std::optional<std::int64_t> count =
        status.ok() ? statusMessageCount(status.output) : std::optional<std::int64_t>();
    if (count && *count == 0) return {{}, std::nullopt, count};
    // UIDs come in any order, and a server may name one twice; the newest are the largest.
    const auto newest = [limit](std::vector<std::int64_t> uids) {
        std::sort(uids.begin(), uids.end());
        uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
        if (std::int64_t(uids.size()) > limit) uids.erase(uids.begin(), uids.end() - std::ptrdiff_t(limit));
        return uids;
    };
    if (count) {
        // The newest by sequence number, so the answer stays as short as `limit` however large the
        // mailbox is. A count larger than the mailbox (stale, or wrong) names numbers past its end and
        // the range finds fewer than it should: then the whole mailbox is searched.
        const std::string range = std::to_string(std::max<std::int64_t>(1, *count - limit + 1)) + ":*";
        const MailReply reply = session.command(mailbox, "UID SEARCH " + range);
        if (!answered(reply)) return {{}, imapFailure(reply), count};
        std::vector<std::int64_t> uids = reply.ok() ? newest(parseSearchResponse(reply.output))
                                                    : std::vector<std::int64_t>();
        if (std::int64_t(uids.size()) >= std::min(limit, *count)) return {std::move(uids), std::nullopt, count};
    }
    const MailReply all = session.command(mailbox, "UID SEARCH ALL");
    if (!all.ok()) return {{}, imapFailure(all), std::nullopt};
    std::vector<std::int64_t> uids = parseSearchResponse(all.output);
    const std::int64_t size = std::int64_t(uids.size());
    return {newest(std::move(uids)), std::nullopt, size};
}

std::vector<std::int64_t> parseSearchResponse(std::string_view output) {
    std::vector<std::int64_t> uids;
    std::size_t start = 0;
    while (start <= output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string_view::npos) end = output.size();
        std::string_view line = trimSpacesAndLineBreaks(output.substr(start, end - start));
        start = end + 1;
        // Response names are case-insensitive (RFC 3501): "* search 4 7" is an answer like any other.
        if (asciiLowercase(line.substr(0, 8)) != "* search") continue;
        std::string_view rest = line.substr(8);
        while (!rest.empty()) {
            const std::size_t space = rest.find(' ');
            std::string_view piece = rest.substr(0, space);
            rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
            if (piece.empty()) continue;
            if (piece.front() == '+') piece.remove_prefix(1);
            std::int64_t number = 0;
            const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), number);
            // No UID is below 1: a 0 or a negative number would be fetched as a message that is none.
            if (!piece.empty() && error == std::errc() && end == piece.data() + piece.size() && number > 0)
                uids.push_back(number);
        }
    }
    return uids;
}

std::string mailFailureDetail(const MailReply& reply) {
    if (!isValidUtf8(reply.error)) return "Unknown error";
    return std::string(trimSpacesAndLineBreaks(reply.error));
}

std::optional<std::string> imapSubjectCriteria(std::string_view text) {
    if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) return std::nullopt;
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return (ascii ? "SUBJECT " : "CHARSET UTF-8 SUBJECT ") + imapQuoted(text);
}

IMAPClient::SearchResult IMAPClient::search(const MailServer& server, std::string_view mailbox,
                                            std::string_view criteria) const {
    MailSession session(MailProtocol::imap, server, options);
    return searchIn(session, mailbox, criteria);
}

IMAPClient::FetchResult IMAPClient::fetchInbox(const MailServer& server, std::int64_t limit,
                                               const MailLog& log) const {
    FetchResult result;
    log("[MAIL] SEARCH starting on " + server.host + ":" + std::to_string(server.port));
    MailSession session(MailProtocol::imap, server, options);
    SearchResult found = newestMessageUids(session, kInbox, limit);
    if (found.error) {
        log("[MAIL] SEARCH failed: " + *found.error);
        result.error = found.error;
        return result;
    }
    if (found.mailboxSize) log("[MAIL] INBOX holds " + std::to_string(*found.mailboxSize) + " messages");
    log("[MAIL] SEARCH returned " + std::to_string(found.uids.size()) + " UIDs");
    const std::vector<std::int64_t>& kept = found.uids;
    log("[MAIL] Fetching " + std::to_string(kept.size()) + " messages...");

    // The fetch marks every message it reads \Seen; the ones unread before are marked unread again below.
    std::set<std::int64_t> unread;
    if (!kept.empty()) {
        const SearchResult unseen = searchIn(session, kInbox, "UID " + uidSet(kept) + " UNSEEN");
        if (unseen.error) {
            log("[MAIL] SEARCH failed: " + *unseen.error);
            result.error = unseen.error;
            return result;
        }
        unread.insert(unseen.uids.begin(), unseen.uids.end());
    }
    std::vector<std::int64_t> readNow;
    std::vector<std::int64_t> emptyOrCut;
    const std::string total = std::to_string(kept.size());
    std::size_t k = 0;
    bool stopped = false;
    for (auto uid = kept.rbegin(); uid != kept.rend(); ++uid) {
        const std::string number = std::to_string(*uid);
        log("[MAIL] FETCH " + std::to_string(++k) + "/" + total + " UID=" + number);
        const MailReply reply = session.fetchMessage(kInbox, *uid);
        if (unread.count(*uid)) readNow.push_back(*uid);
        if (reply.ok() && !reply.output.empty()) {
            result.messages.push_back(parseMessage(reply.output, *uid));
            continue;
        }
        if ((stopped = reply.stopped)) break;
        if (reply.timedOut()) {
            // A server that stops answering would cost the time limit again for every message left.
            result.error = "The mail server did not answer in time (FETCH UID=" + number +
                           "): " + mailFailureDetail(reply);
            log("[MAIL] FETCH UID=" + number + " timed out; the fetch ends");
            break;
        }
        if (reply.tooLarge()) {
            result.error = "Message UID=" + number + " is larger than 50 MB and was not fetched";
            log("[MAIL] FETCH UID=" + number + " refused: larger than 50 MB");
        } else if (reply.otherMessage) {
            log("[MAIL] FETCH UID=" + number + " refused: " + mailFailureDetail(reply));
        } else {
            log("[MAIL] FETCH UID=" + number + " returned empty");
        }
        emptyOrCut.push_back(*uid);
    }
    if (!readNow.empty()) {
        std::sort(readNow.begin(), readNow.end());
        const std::string command = "UID STORE " + uidSet(readNow) + " -FLAGS.SILENT (\\Seen)";
        MailReply restored;
        if (!stopped && !result.error) {
            restored = session.command(kInbox, command);
        } else {
            // A stopped or failed refresh still gives back the unread marks it took, on a connection of
            // its own (the first is gone or spent its time) that the stop does not end; its own time
            // limits bound it.
            MailTransportOptions unstoppable = options;
            unstoppable.stopRequested = nullptr;
            MailSession restoring(MailProtocol::imap, server, unstoppable);
            restored = restoring.command(kInbox, command);
        }
        if (!restored.ok()) log("[MAIL] Unread marks could not be restored: " + mailFailureDetail(restored));
    }
    std::string done = "[MAIL] Done: " + std::to_string(result.messages.size()) + " messages parsed";
    if (!emptyOrCut.empty()) {
        std::sort(emptyOrCut.begin(), emptyOrCut.end());
        done += ", " + std::to_string(emptyOrCut.size()) + " empty, cut off or refused (UID " +
                uidSet(emptyOrCut) + ")";
    }
    log(done);
    return result;
}

std::optional<std::string> IMAPClient::deleteMessage(const MailServer& server, std::string_view mailbox,
                                                     std::int64_t uid, const MailLog& log) const {
    const std::string number = std::to_string(uid);
    MailSession session(MailProtocol::imap, server, options);
    log("[MAIL] DELETE: STORE \\Deleted on UID=" + number);
    const MailReply stored = session.command(mailbox, "UID STORE " + number + " +FLAGS (\\Deleted)");
    if (!stored.ok()) {
        const std::string detail = mailFailureDetail(stored);
        log("[MAIL] DELETE STORE failed: " + detail);
        return "Failed to mark as deleted: " + detail;
    }
    log("[MAIL] DELETE: EXPUNGE on " + std::string(mailbox));
    const auto expungeFailed = [&log](const std::string& detail) {
        log("[MAIL] DELETE EXPUNGE failed: " + detail);
        return "Marked as deleted but EXPUNGE failed: " + detail;
    };
    const MailReply capabilities = session.command(mailbox, "CAPABILITY");
    if (!capabilities.ok()) return expungeFailed(mailFailureDetail(capabilities));
    MailReply expunged;
    if (offersCapability(capabilities.output, "uidplus")) {
        expunged = session.command(mailbox, "UID EXPUNGE " + number);
    } else {
        // A plain EXPUNGE removes every flagged message; another client's flag is not ours to act on.
        const MailReply flagged = session.command(mailbox, "UID SEARCH DELETED");
        if (!flagged.ok()) return expungeFailed(mailFailureDetail(flagged));
        const std::vector<std::int64_t> uids = parseSearchResponse(flagged.output);
        const bool others = std::any_of(uids.begin(), uids.end(), [uid](std::int64_t u) { return u != uid; });
        if (others)
            return expungeFailed(
                "other messages are marked as deleted and the server cannot expunge one alone");
        expunged = session.command(mailbox, "EXPUNGE");
    }
    if (!expunged.ok()) return expungeFailed(mailFailureDetail(expunged));
    log("[MAIL] DELETE: UID=" + number + " deleted successfully");
    return std::nullopt;
}

} // namespace tolvarine
