#pragma once
// Carries a run's console between its thread and the window: output is gathered and handed to the GUI
// thread in batches (one queued block however fast the program prints, order kept), and a request for
// a line waits until the console answers it, the run is stopped or the window closes. What waits for the
// window is bounded: a program that prints faster than the window shows waits for it (never on the GUI
// thread itself, and never once the run is stopped).

#include <QString>
#include <QStringDecoder>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace tolvarine {

// The lines a console keeps, the newest; earlier ones are dropped (the IDE's and the runtime window's).
inline constexpr qsizetype kConsoleLineLimit = 100000;

class ConsoleBridge {
public:
    // `post` queues a block on the GUI thread. There `flush` is called when output waits in the bridge
    // (it takes it with takeOutput) and `prompt` when the program asks for a line.
    ConsoleBridge(std::function<void(std::function<void()>)> post, std::function<void()> flush,
                  std::function<void(const QString&)> prompt);

    // Bytes (of UTF-8) that may wait for the window before output waits. Far more than one batch, so that
    // the program keeps printing while the window shows a batch.
    static constexpr qsizetype kPendingLimit = qsizetype(1) << 20;
    // Bytes a flush takes at most (whole lines when there are any): what the window does with one batch
    // stays within a frame or two however much waits.
    static constexpr qsizetype kBatchLimit = qsizetype(1) << 18;

    // ---- Run thread ----
    // Waits while kPendingLimit characters wait for the window, until it takes them, the stop flag is set
    // or the bridge is woken.
    void output(const std::string& text, const std::atomic<bool>* stopFlag = nullptr);
    // The answered line; the empty text when the run was stopped or the window closed meanwhile.
    std::string requestInput(const std::string& prompt, const std::atomic<bool>* stopFlag);

    // ---- GUI thread ----
    // The output gathered since the last call, each text followed by a line end, into `text` (its room is
    // kept for the next batch), replacing what it held: at most `most` bytes of it, ending at a line end
    // when one is within them. When more is left a flush is queued for it.
    void takeOutput(QString& text, qsizetype most = kBatchLimit);
    // Hands the line to a waiting request; false when none waits.
    bool answer(const QString& line);
    // Wakes a waiting request without a line (a stop, or the window closing); output waits no more.
    void wake();
    // Bytes waiting for the window (for tests).
    qsizetype pendingSize();

private:
    std::function<void(std::function<void()>)> post;
    std::function<void()> flush;
    std::function<void(const QString&)> prompt;
    std::mutex mutex;
    std::condition_variable answered;
    std::condition_variable drained;
    const std::thread::id guiThread;
    bool released = false;
    // As the program wrote it. The window takes all of it at once, by swapping it with `taken`, so the
    // program never waits while a batch is decoded.
    std::string pending;
    qsizetype held = 0; // bytes of `taken` the window has still to show, for the program's wait
    bool flushQueued = false;
    // GUI thread only: what was taken from `pending`, shown from takenStart on in batches; the decoder
    // keeps a character whose bytes a batch cut apart.
    std::string taken;
    std::size_t takenStart = 0;
    QStringDecoder decoder{QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom};
    bool waiting = false;
    bool woken = false;
    std::optional<QString> line;
};

} // namespace tolvarine
