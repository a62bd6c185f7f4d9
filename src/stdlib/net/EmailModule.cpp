// Email: programs send mail over SMTP and read an IMAP inbox, with the user's account from the IDE's
// settings (Email.Send, Email.Fetch, Email.FetchUnread, "Mail" objects) or with an account the program
// names (Email.SMTP, Email.IMAP). Mail sent with the user's account is recorded in the outbox of the
// per-user mail store. Every exchange goes through the mail transport (libcurl, loaded on first use) on
// the run thread, bounded in time and given up when the run is stopped. Problems come back as results:
// an "[Error: ...]" text (a fetch that failed), False, an empty array or Nil; nothing is printed and
// nothing is thrown.

#include "language/tree/RunHost.h"
#include "mail/core/IMAPClient.h"
#include "mail/core/MailStore.h"
#include "mail/core/MailText.h"
#include "mail/core/MailTransport.h"
#include "mail/core/MailboxText.h"
#include "mail/core/MimeDecoding.h"
#include "mail/core/OutgoingMime.h"
#include "platform/UserSettingsFile.h"
#include "stdlib/core/DateAndTimeModule.h"
#include "stdlib/core/ModuleSupport.h"

#include <chrono>
#include <filesystem>
#include <fstream>

namespace tolvarine {

namespace {

constexpr const char* kNoEmailSettings = "[Error: No email settings configured. Open Settings (Ctrl+,)]";
constexpr const char* kNoImapSettings = "[Error: No IMAP settings configured. Open Settings (Ctrl+,)]";
constexpr const char* kPortNotInteger = "[Error: Port must be an integer]";
constexpr const char* kInbox = "INBOX";
constexpr std::int64_t kDefaultFetchCount = 10;

// The account of the settings, or nothing when it has no SMTP host.
std::optional<MailAccount> loadAccount(const Interpreter& interpreter) {
    std::optional<MailAccount> account = interpreter.host().mailAccount();
    if (!account || account->smtpHost.empty()) return std::nullopt;
    return account;
}

MailTransportOptions transportOptions(const Interpreter& interpreter) {
    MailTransportOptions options;
    options.stopRequested = [&interpreter] { return interpreter.stopRequested(); };
    options.trustedCertificates = interpreter.host().settingOr(RunSetting::trustedCertificates, "");
    return options;
}

std::string formatDate() {
    const double now = double(std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count());
    return formatPosixDate(now, "EEE, dd MMM yyyy HH:mm:ss Z");
}

// ---- Sending ---------------------------------------------------------------------------------------------

// One mail as a program gave it: the header fields, the blind copies and the attachment paths as
// written (for the outbox row) and as resolved (for the message).
struct OutgoingRequest {
    OutgoingFields fields;
    std::string bcc;
    std::vector<std::string> attachmentTexts;
};

struct SendResult {
    bool success = false;
    std::string error;
    std::string message;
};

SendResult submit(Interpreter& interpreter, const MailServer& server, const OutgoingRequest& request) {
    SendResult result;
    // A mail without the file its program meant to send is not the mail it meant: nothing goes out.
    for (std::size_t i = 0; i < request.fields.attachments.size(); ++i) {
        const std::filesystem::path& path = request.fields.attachments[i];
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error) || !std::ifstream(path, std::ios::binary)) {
            const std::string& written = i < request.attachmentTexts.size() ? request.attachmentTexts[i]
                                                                            : path.string();
            result.error = "Attachment not found or not readable: " + written;
            return result;
        }
    }
    result.message = buildMimeMessage(request.fields, formatDate(), MimeBoundaries::make());
    if (std::optional<std::string> refused =
            refusedAddressField(request.fields.from, request.fields.to, request.fields.cc, request.bcc)) {
        result.error = std::move(*refused);
        return result;
    }
    std::vector<std::string> recipients;
    for (const std::string* list : {&request.fields.to, &request.fields.cc, &request.bcc})
        for (const std::string& entry : splitRecipients(*list)) recipients.push_back(envelopeAddress(entry));
    MailSession session(MailProtocol::smtp, server, transportOptions(interpreter));
    const MailReply reply = session.send(envelopeAddress(request.fields.from), recipients, result.message);
    result.success = reply.ok();
    if (!result.success)
        result.error = reply.error.empty() ? std::string("The mail transport (libcurl) could not be loaded.")
                                           : reply.error;
    return result;
}

// Records the mail in the outbox and gives whether it went out. The row takes the message itself: a
// large attachment is held once more only by the store's own write.
bool recordOutgoing(const OutgoingRequest& request, SendResult result) {
    OutgoingMail row;
    row.from = request.fields.from;
    row.to = request.fields.to;
    row.cc = request.fields.cc;
    row.bcc = request.bcc;
    row.subject = request.fields.subject;
    row.body = request.fields.body;
    row.html = request.fields.html;
    row.attachmentCount = int(request.attachmentTexts.size());
    row.success = result.success;
    row.error = result.error;
    row.rawMessage = std::move(result.message);
    const std::filesystem::path folder = userApplicationFolder();
    if (!folder.empty()) MailStore(folder).recordOutgoing(row); // a store that fails stays silent
    return result.success;
}

std::string propertyText(const TolvarineInstance& object, std::string_view name) {
    const TolvarineValue* value = object.properties.find(name);
    return value ? value->description() : std::string();
}

// The fields of a "Mail" object (or any object with such properties), read when it is sent.
OutgoingRequest readMailObject(const TolvarineInstance& object, const std::string& defaultSender,
                               const Interpreter& interpreter) {
    OutgoingRequest request;
    request.fields.from = propertyText(object, "From");
    if (request.fields.from.empty()) request.fields.from = defaultSender;
    request.fields.to = propertyText(object, "To");
    request.fields.cc = propertyText(object, "CC");
    request.bcc = propertyText(object, "BCC");
    request.fields.subject = propertyText(object, "Subject");
    request.fields.body = propertyText(object, "Body");
    request.fields.html = propertyText(object, "HTML");
    if (const TolvarineValue* list = object.properties.find("_attachments"); list && list->isArray())
        for (const TolvarineValue& item : list->arrayItems()) request.attachmentTexts.push_back(item.description());
    for (const std::string& path : request.attachmentTexts)
        request.fields.attachments.push_back(resolveProgramPath(interpreter, path));
    return request;
}

MailServer smtpServer(const MailAccount& account) {
    return {account.smtpHost, account.smtpPort, account.smtpUser, account.smtpPassword};
}

TolvarineValue send(Arguments args, Interpreter& interpreter) {
    if (args.size() < 3)
        return TolvarineValue::makeText("[Error: Email.Send requires at least 3 parameters (to, subject, body)]");
    std::optional<MailAccount> account = loadAccount(interpreter);
    if (!account) return TolvarineValue::makeText(kNoEmailSettings);
    OutgoingRequest request;
    request.fields.from = account->from;
    request.fields.to = args[0].description();
    request.fields.subject = args[1].description();
    request.fields.body = args[2].description();
    request.fields.html = textArgument(args, 3);
    if (std::string path = textArgument(args, 4); !path.empty()) {
        request.fields.attachments.push_back(resolveProgramPath(interpreter, path));
        request.attachmentTexts.push_back(std::move(path));
    }
    return TolvarineValue::makeBoolean(recordOutgoing(request, submit(interpreter, smtpServer(*account), request)));
}

TolvarineValue createMail(Arguments, Interpreter&) {
    InstanceRef mail = TolvarineInstance::make("Mail");
    for (const char* name : {"From", "To", "CC", "BCC", "Subject", "Body", "HTML"})
        mail->properties.set(name, TolvarineValue::makeText(""));
    mail->properties.set("_attachments", TolvarineValue::makeArray());
    // The methods read the object's properties when they run; they hold it without keeping it alive
    // (the object owns them), and a method kept after its object went does nothing.
    auto self = std::make_shared<TolvarineInstance*>(mail.get());
    whenInstanceEnds(*mail, [self] { *self = nullptr; });
    mail->addMethod("AddAttachment", "Mail.AddAttachment", 1, [self](Arguments args, Interpreter&) {
        if (!*self) return TolvarineValue();
        if (TolvarineValue* list = (*self)->properties.find("_attachments"); list && list->isArray())
            list->mutableArrayItems().push_back(TolvarineValue::makeText(args[0].description()));
        return TolvarineValue();
    });
    mail->addMethod("Send", "Mail.Send", 0, [self](Arguments, Interpreter& interpreter) {
        std::optional<MailAccount> account = loadAccount(interpreter);
        if (!account) return TolvarineValue::makeText(kNoEmailSettings);
        if (!*self) return TolvarineValue::makeBoolean(false);
        const OutgoingRequest request = readMailObject(**self, account->from, interpreter);
        return TolvarineValue::makeBoolean(
            recordOutgoing(request, submit(interpreter, smtpServer(*account), request)));
    });
    return TolvarineValue::makeObject(mail);
}

// Host, port, user and password of a connection object; nothing when the port is not an integer.
std::optional<MailServer> connectionServer(Arguments args) {
    std::optional<std::int64_t> port = args[1].asInteger();
    if (!port) return std::nullopt;
    return MailServer{args[0].description(), *port, args[2].description(), args[3].description()};
}

InstanceRef connectionObject(const char* className, const MailServer& server) {
    InstanceRef object = TolvarineInstance::make(className);
    object->properties.set("Host", TolvarineValue::makeText(server.host));
    object->properties.set("Port", TolvarineValue::makeInteger(server.port));
    return object;
}

TolvarineValue smtpConnection(Arguments args, Interpreter&) {
    std::optional<MailServer> server = connectionServer(args);
    if (!server) return TolvarineValue::makeText(kPortNotInteger);
    InstanceRef object = connectionObject("SMTPConnection", *server);
    object->addMethod("Send", "SMTP.Send", 1, [server = *server](Arguments args, Interpreter& interpreter) {
        if (!args[0].isObject()) return TolvarineValue::makeText("[Error: SMTP.Send requires a Mail object]");
        const OutgoingRequest request = readMailObject(args[0].instance(), server.user, interpreter);
        return TolvarineValue::makeBoolean(submit(interpreter, server, request).success);
    });
    object->addMethod("Close", "SMTP.Close", 0, [](Arguments, Interpreter&) { return TolvarineValue(); });
    return TolvarineValue::makeObject(object);
}

// ---- Reading ---------------------------------------------------------------------------------------------

// A received mail from its raw bytes, which SaveAttachments keeps: an attachment sent as 8-bit or
// binary data is saved with the bytes it came with.
TolvarineValue makeReceivedMail(std::string raw, std::int64_t uid) {
    MailMessage message = parseMessage(raw, uid);
    InstanceRef mail = TolvarineInstance::make("ReceivedMail");
    mail->properties.set("UID", TolvarineValue::makeInteger(uid));
    mail->properties.set("From", TolvarineValue::makeText(std::move(message.from)));
    mail->properties.set("To", TolvarineValue::makeText(std::move(message.to)));
    mail->properties.set("CC", TolvarineValue::makeText(std::move(message.cc)));
    mail->properties.set("Subject", TolvarineValue::makeText(std::move(message.subject)));
    mail->properties.set("Date", TolvarineValue::makeText(std::move(message.date)));
    mail->properties.set("Body", TolvarineValue::makeText(std::move(message.body)));
    mail->properties.set("HTML", TolvarineValue::makeText(std::move(message.html)));
    mail->properties.set("Attachments", TolvarineValue::makeInteger(message.attachmentCount));
    mail->properties.set("IsRead", TolvarineValue::makeBoolean(true));
    auto kept = std::make_shared<const std::string>(std::move(raw));
    mail->addMethod("SaveAttachments", "Mail.SaveAttachments", 1, [kept](Arguments args, Interpreter& interpreter) {
        const std::filesystem::path folder = resolveProgramPath(interpreter, args[0].description());
        return TolvarineValue::makeInteger(saveAttachmentFiles(*kept, folder));
    });
    return TolvarineValue::makeObject(mail);
}

TolvarineValue errorResult(const std::string& text) {
    return TolvarineValue::makeText("[Error: " + text + "]");
}

// Searches INBOX and fetches the found messages, all over one connection: the newest `keep` (asked for by
// sequence numbers, so a mailbox of any size works) when `keep` is positive, else every match of
// `criteria`. A message that comes back empty, cut off, over 50 MB or as another UID than the one asked
// for is an object with its UID and empty texts, beside the others; a search that fails and a server
// that stops answering make the whole result an error text. A stop ends the walk.
TolvarineValue searchAndFetch(Interpreter& interpreter, const MailServer& server, std::string_view criteria,
                              std::int64_t keep = -1) {
    std::vector<TolvarineValue> mails;
    if (keep == 0) return TolvarineValue::makeArray();
    MailSession session(MailProtocol::imap, server, transportOptions(interpreter));
    std::vector<std::int64_t> uids;
    if (keep > 0) {
        IMAPClient::SearchResult found = newestMessageUids(session, kInbox, keep);
        if (found.error) return errorResult(*found.error);
        uids = std::move(found.uids);
    } else {
        const MailReply search = session.command(kInbox, "UID SEARCH " + std::string(criteria));
        if (!search.ok()) return errorResult(imapFailure(search));
        uids = parseSearchResponse(search.output);
    }
    for (std::int64_t uid : uids) {
        if (interpreter.stopRequested()) break;
        MailReply message = session.fetchMessage(kInbox, uid);
        if (message.stopped) break;
        if (message.timedOut())
            return errorResult("The mail server did not answer in time (FETCH UID=" + std::to_string(uid) +
                               "): " + mailFailureDetail(message));
        mails.push_back(makeReceivedMail(message.ok() ? std::move(message.output) : std::string(), uid));
    }
    return TolvarineValue::makeArray(std::move(mails));
}

// The count argument of Fetch: 10 when missing or not a number; a negative count gives nothing.
std::int64_t fetchCount(Arguments args) {
    std::optional<std::int64_t> count = args.empty() ? std::nullopt : args[0].asInteger();
    return count.value_or(kDefaultFetchCount);
}

std::optional<MailServer> settingsImapServer(const Interpreter& interpreter) {
    std::optional<MailAccount> account = loadAccount(interpreter);
    if (!account || account->imapHost.empty()) return std::nullopt;
    return MailServer{account->imapHost, account->imapPort, account->imapUser, account->imapPassword};
}

TolvarineValue fetchWithCount(Interpreter& interpreter, const MailServer& server, Arguments args) {
    const std::int64_t count = fetchCount(args);
    if (count <= 0) return TolvarineValue::makeArray();
    return searchAndFetch(interpreter, server, "ALL", count);
}

TolvarineValue fetch(Arguments args, Interpreter& interpreter) {
    std::optional<MailServer> server = settingsImapServer(interpreter);
    if (!server) return TolvarineValue::makeText(kNoImapSettings);
    return fetchWithCount(interpreter, *server, args);
}

TolvarineValue fetchUnread(Arguments, Interpreter& interpreter) {
    std::optional<MailServer> server = settingsImapServer(interpreter);
    if (!server) return TolvarineValue::makeText(kNoImapSettings);
    return searchAndFetch(interpreter, *server, "UNSEEN");
}

// Sets a flag on one message of INBOX; False for a UID that is not an integer (nothing is sent).
TolvarineValue storeFlag(Interpreter& interpreter, const MailServer& server, const TolvarineValue& uidValue,
                         std::string_view flag) {
    std::optional<std::int64_t> uid = uidValue.asInteger();
    if (!uid) return TolvarineValue::makeBoolean(false);
    MailSession session(MailProtocol::imap, server, transportOptions(interpreter));
    const MailReply reply = session.command(kInbox, "UID STORE " + std::to_string(*uid) + " +FLAGS (" +
                                                        std::string(flag) + ")");
    return TolvarineValue::makeBoolean(reply.ok());
}

TolvarineValue imapConnection(Arguments args, Interpreter&) {
    std::optional<MailServer> found = connectionServer(args);
    if (!found) return TolvarineValue::makeText(kPortNotInteger);
    const MailServer server = *found;
    InstanceRef object = connectionObject("IMAPConnection", server);
    object->addMethod("Fetch", "IMAP.Fetch", -1, [server](Arguments args, Interpreter& interpreter) {
        return fetchWithCount(interpreter, server, args);
    });
    object->addMethod("FetchUnread", "IMAP.FetchUnread", 0, [server](Arguments, Interpreter& interpreter) {
        return searchAndFetch(interpreter, server, "UNSEEN");
    });
    object->addMethod("Search", "IMAP.Search", 1, [server](Arguments args, Interpreter& interpreter) {
        std::optional<std::string> criteria = imapSubjectCriteria(args[0].description());
        if (!criteria) return TolvarineValue::makeArray();
        return searchAndFetch(interpreter, server, *criteria);
    });
    object->addMethod("Delete", "IMAP.Delete", 1, [server](Arguments args, Interpreter& interpreter) {
        return storeFlag(interpreter, server, args[0], "\\Deleted");
    });
    object->addMethod("MarkRead", "IMAP.MarkRead", 1, [server](Arguments args, Interpreter& interpreter) {
        return storeFlag(interpreter, server, args[0], "\\Seen");
    });
    object->addMethod("Folders", "IMAP.Folders", 0, [server](Arguments, Interpreter& interpreter) {
        MailSession session(MailProtocol::imap, server, transportOptions(interpreter));
        const MailReply reply = session.commandWithoutMailbox("LIST \"\" \"*\"");
        std::vector<TolvarineValue> names;
        if (reply.ok())
            for (std::string& name : listedMailboxNames(reply.output)) names.push_back(TolvarineValue::makeText(std::move(name)));
        return TolvarineValue::makeArray(std::move(names));
    });
    object->addMethod("Close", "IMAP.Close", 0, [](Arguments, Interpreter&) { return TolvarineValue(); });
    return TolvarineValue::makeObject(object);
}

const ModuleFunction kEmailFunctions[] = {
    {"Send", -1, send},             // Email.Send(to, subject, body[, html[, attachment]])
    {"Create", 0, createMail},      // Email.Create(): a "Mail" object
    {"SMTP", 4, smtpConnection},    // Email.SMTP(host, port, user, password)
    {"IMAP", 4, imapConnection},    // Email.IMAP(host, port, user, password)
    {"Fetch", -1, fetch},           // Email.Fetch([count])
    {"FetchUnread", 0, fetchUnread}, // Email.FetchUnread()
};

} // namespace

void registerEmailModule(Interpreter& interpreter) {
    bindModule(interpreter, "Email", makeModuleObject("Email", kEmailFunctions));
}

} // namespace tolvarine
