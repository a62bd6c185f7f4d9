// Decoding large received mail, and the store with a full inbox. The decoding benchmarks report the
// memory the decoding takes beyond the message ("extra_memory", a multiple of the message size), counted
// by the allocation hooks below.
//   mail_bench --benchmark_filter=Parse   and so on; the store benchmarks write about 2 GB to the
//   temporary folder while they run and remove it afterwards.

#include "mail/core/MailStore.h"
#include "mail/core/MimeDecoding.h"
#include "platform/Base64.h"
#include "platform/SqliteLibrary.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <new>
#include <string>
#include <unistd.h>

namespace {

// Bytes now held by blocks from the operator new forms below, and the highest that figure has been
// since a benchmark last reset it. Both are atomic because any thread may allocate. Memory taken
// straight from malloc, as C libraries do, is not counted.
std::atomic<std::size_t> allocatedNow{0};
std::atomic<std::size_t> allocatedPeak{0};

void* countedAllocation(std::size_t size) {
    // A request for 0 bytes takes 1, because malloc(0) may return null, which the next line would
    // treat as out of memory.
    void* block = std::malloc(size ? size : 1);
    if (!block) throw std::bad_alloc();
    // The usable size is counted rather than the requested one, so a release can find the same
    // figure from the block alone. The addition returns the new total of this very step, even when
    // threads race.
    std::size_t now = allocatedNow += malloc_usable_size(block);
    std::size_t peak = allocatedPeak.load();
    // A failed exchange reloads `peak`, so the loop ends once this total is stored or another
    // thread has stored one at least as high. The peak never drops here.
    while (now > peak && !allocatedPeak.compare_exchange_weak(peak, now)) {
    }
    return block;
}

void countedRelease(void* block) {
    if (!block) return;
    // The size has to be read before the block is freed.
    allocatedNow -= malloc_usable_size(block);
    std::free(block);
}

} // namespace

// These replace the global operators for the whole program, so they must stand outside a
// namespace. New and delete have to be replaced together: a block counted on one side only would
// make the running total drift.
void* operator new(std::size_t size) {
    return countedAllocation(size);
}
void* operator new[](std::size_t size) {
    return countedAllocation(size);
}
void operator delete(void* block) noexcept {
    countedRelease(block);
}
void operator delete[](void* block) noexcept {
    countedRelease(block);
}
// The size passed in is ignored, as it is the requested size and may be smaller than what was
// added to the total.
void operator delete(void* block, std::size_t) noexcept {
    countedRelease(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    countedRelease(block);
}

using namespace tolvarine;
namespace fs = std::filesystem;

namespace {

// Text that looks like mail: words, punctuation, some accented letters.
std::string prose(std::size_t size) {
    static const std::string sentence =
        "Dear team, the café report for Zürich is attached; numbers look fine. ";
    std::string text;
    // The loop overshoots by less than one sentence, so this reserve spares the text a
    // reallocation.
    text.reserve(size + sentence.size());
    while (text.size() < size)
        text += sentence;
    text.resize(size);
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
        text.pop_back();
    return text;
}

// Quoted-printable in lines of at most 76 characters with soft line breaks.
std::string quotedPrintable(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    std::size_t column = 0;
    for (unsigned char c : text) {
        // A byte from 128 up, or "=", becomes three characters: "é" is the bytes C3 A9 and gives
        // "=C3=A9", and "=" gives "=3D".
        std::string piece =
            c >= 128 || c == '=' ? std::string{'=', kHex[c >> 4], kHex[c & 15]} : std::string(1, char(c));
        // The limit is 75 so that the "=" of a soft break still fits as the 76th character. An
        // escape is never split: at column 72 three more characters fit, at 73 they move to the
        // next line.
        if (column + piece.size() > 75) {
            out += "=\r\n";
            column = 0;
        }
        out += piece;
        column += piece.size();
    }
    return out;
}

// Every line, the last short one too, ends in CRLF, so a boundary can follow the result directly.
// The quoted-printable text has no such ending, which is why the literal after it in largeMessage
// starts with one.
std::string base64Lines(const std::string& bytes) {
    std::string encoded = base64Encode(bytes), out;
    for (std::size_t i = 0; i < encoded.size(); i += 76)
        out += encoded.substr(i, 76) + "\r\n";
    return out;
}

std::string largeMessage() {
    std::string attachment(11 * 1024 * 1024 + 256 * 1024, '\0');
    std::uint32_t state = 7;
    // A fixed seed gives the same attachment on every run. The unsigned arithmetic wraps at 32
    // bits, and the top byte of each state is kept: the first state is 1025555898, which gives 61.
    for (char& c : attachment)
        c = char((state = state * 1664525u + 1013904223u) >> 24);
    const std::string text = prose(2 * 1024 * 1024);
    return "From: a@example.org\r\nTo: b@example.com\r\nSubject: =?UTF-8?Q?Gro=C3=9Fer_Bericht?=\r\n"
           "Content-Type: multipart/mixed; boundary=\"outer\"\r\n\r\n--outer\r\n"
           "Content-Type: multipart/alternative; boundary=\"inner\"\r\n\r\n--inner\r\n"
           "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n" +
           quotedPrintable(text) +
           "\r\n--inner\r\nContent-Type: text/html; charset=utf-8\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\n" +
           base64Lines("<p>" + text + "</p>") +
           "--inner--\r\n--outer\r\nContent-Type: application/octet-stream\r\n"
           "Content-Disposition: attachment; filename=\"data.bin\"\r\nContent-Transfer-Encoding: "
           "base64\r\n\r\n" +
           base64Lines(attachment) + "--outer--\r\n";
}

void reportExtraMemory(benchmark::State& state, std::size_t before, std::size_t messageSize) {
    // The callers set the peak to `before` first, so this subtraction can't go below zero. A
    // result of 1.0 means that the heap grew at most by one message size at any moment of the run.
    state.counters["extra_memory"] = double(allocatedPeak.load() - before) / double(messageSize);
    state.counters["message_MB"] = double(messageSize) / (1024 * 1024);
}

void ParseLargeMessage(benchmark::State& state) {
    const std::string raw = largeMessage();
    std::size_t before = allocatedNow.load();
    // Building the message has already driven the peak far above what is still held. Without this
    // reset that would be reported as the decoding's cost. `raw` itself is part of `before`, so it
    // isn't counted as extra.
    allocatedPeak = before;
    for (auto _ : state) {
        MailMessage message = parseMessage(raw, 1);
        benchmark::DoNotOptimize(message);
    }
    reportExtraMemory(state, before, raw.size());
}
BENCHMARK(ParseLargeMessage)->Unit(benchmark::kMillisecond);

void DecodeQuotedPrintable(benchmark::State& state) {
    const std::string encoded = quotedPrintable(prose(8700 * 1024));
    std::size_t before = allocatedNow.load();
    allocatedPeak = before;
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeQuotedPrintable(encoded));
    reportExtraMemory(state, before, encoded.size());
}
BENCHMARK(DecodeQuotedPrintable)->Unit(benchmark::kMillisecond);

void HtmlToText(benchmark::State& state) {
    std::string html;
    const std::string paragraph =
        "<p class=\"x\">Fish &amp; Chips&nbsp;at <b>the</b> caf&eacute; &lt;now&gt;</p>\n";
    while (html.size() < 5 * 1024 * 1024)
        html += paragraph;
    for (auto _ : state)
        benchmark::DoNotOptimize(htmlToText(html));
    state.counters["html_MB"] = double(html.size()) / (1024 * 1024);
}
BENCHMARK(HtmlToText)->Unit(benchmark::kMillisecond);

// A store in a temporary folder, removed afterwards.
struct BenchStore {
    static inline int made = 0;
    // The process id keeps concurrent runs apart, and the counter keeps stores within one process
    // apart. `home` must stay declared before `store`, which is constructed from it.
    fs::path home = fs::temp_directory_path() /
                    ("mail-bench-" + std::to_string(::getpid()) + "-" + std::to_string(made++));
    MailStore store{home};
    ~BenchStore() {
        // The overload with an error code doesn't throw when the removal fails; an exception
        // leaving a destructor would end the program.
        std::error_code ignored;
        fs::remove_all(home, ignored);
    }
};

void UpsertThirtyMessages(benchmark::State& state) {
    BenchStore bench;
    std::vector<MailMessage> messages(30);
    // The number runs on across passes (1 to 30, then 31 to 60), so no pass repeats a uid already
    // sent to this store.
    std::int64_t uid = 1;
    for (MailMessage& message : messages) {
        message.subject = "Report";
        message.from = "a@example.org";
        message.body = prose(10000);
        message.html = "<p>" + message.body + "</p>";
        message.rawMessage = prose(20000);
        message.receivedHeaders = {"from a", "from b"};
    }
    // A window holds the store open while it shows it; the fetch's worker stores with a connection of
    // its own.
    std::optional<MailStoreConnection> window = bench.store.openGlobalStore();
    for (auto _ : state) {
        // Opening and closing this connection is part of the measured time. As `window` stays
        // open, this is never the last connection to close, at which SQLite would checkpoint a
        // write-ahead log.
        std::optional<MailStoreConnection> connection = bench.store.openGlobalStore();
        for (MailMessage& message : messages)
            message.uid = uid++;
        if (!MailStore::upsertIncoming(*connection, messages).empty()) state.SkipWithError("upsert failed");
    }
}
BENCHMARK(UpsertThirtyMessages)->Unit(benchmark::kMillisecond);

// 50,000 messages of about 40 KB, written by SQLite itself (an upsert each would take minutes).
void fillInbox(const MailStore& store, int count) {
    std::optional<MailStoreConnection> connection = store.openGlobalStore();
    const SqliteLibrary& sqlite = connection->library();
    // The recursive query counts from 1 to `count`, and each number becomes a uid; row 100 gets
    // "Sender 3" and one attachment. The first row is unconditional, so a count of 0 would still
    // insert one. SQLite's printf repeats a character to the given precision, which makes 10,000 +
    // 10,000 + 1,000 + 19,000 characters a row.
    const std::string sql =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(count) +
        ") INSERT INTO incoming (uid, message_id, subject, \"from\", \"to\", date, body, html, raw_headers, "
        "raw_message, content_type, received_headers, attachment_count) SELECT i, '<' || i || "
        "'@example.org>', "
        "'Subject number ' || i, 'Sender ' || (i % 97) || ' <s@example.org>', 'me@example.com', "
        "'Mon, 7 Dec 2026 10:00:00 +0100', printf('%.*c', 10000, 'b'), printf('%.*c', 10000, 'h'), "
        "printf('%.*c', 1000, 'r'), printf('%.*c', 19000, 'm'), 'multipart/mixed', 'from a\nfrom b', i % 3 "
        "FROM n";
    // Then the log is copied into the store, as the store's own commits do as they go.
    for (const std::string& text : {sql, std::string("PRAGMA wal_checkpoint(TRUNCATE)")}) {
        sqlite3_stmt* statement = nullptr;
        sqlite.prepareV2(connection->handle(), text.c_str(), -1, &statement, nullptr);
        // One step is enough: an INSERT without RETURNING runs to its end, and the checkpoint does
        // its work before it hands back its single row.
        sqlite.step(statement);
        sqlite.finalize(statement);
    }
}

// One full inbox for the benchmarks that read it, written on first use and removed at exit.
const MailStore& fullInbox() {
    static BenchStore bench;
    // Static locals are initialised once and in order, so the store exists before it is filled.
    // Callers fetch the store ahead of their timed loop, which keeps the filling out of the
    // figures.
    static bool filled = (fillInbox(bench.store, 50000), true);
    (void)filled;
    return bench.store;
}

void ListFullInbox(benchmark::State& state) {
    const MailStore& store = fullInbox();
    for (auto _ : state) {
        std::vector<MailMessage> list = store.loadInboxList();
        // The count also guards the measurement: a partly filled store would list faster and look
        // like an improvement.
        if (list.size() != 50000) state.SkipWithError("the inbox is not full");
        benchmark::DoNotOptimize(list);
    }
}
BENCHMARK(ListFullInbox)->Unit(benchmark::kMillisecond);

void LoadOneOfFullInbox(benchmark::State& state) {
    const MailStore& store = fullInbox();
    std::int64_t uid = 1;
    for (auto _ : state) {
        std::optional<MailMessage> message = store.loadInboxMessage(uid);
        if (!message) state.SkipWithError("missing message");
        // Jumps 7,920 uids at a time, so that successive loads don't read neighbouring rows: 1,
        // 7921, 15841 and on to 47521, then 55440 % 50000 + 1 = 5441. Adding 1 after the remainder
        // keeps the uid within 1 to 50000, the range fillInbox wrote.
        uid = (uid + 7919) % 50000 + 1;
        benchmark::DoNotOptimize(message);
    }
}
BENCHMARK(LoadOneOfFullInbox)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
