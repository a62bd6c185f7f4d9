#include "ide/state/FormsOfText.h"

#include "forms/model/FormCodeReader.h"

#include <QFuture>
#include <QPromise>
#include <QRegularExpression>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <string>

namespace tolvarine {

struct FormsOfText::Job {
    explicit Job(QString text) : text(std::move(text)) {
        promise.start();
    }
    void run() {
        reading = std::make_shared<FormCodeReading>(source(text));
        forms = reading->forms();
        for (const auto& form : forms)
            captions.append(caption(*form));
        promise.finish();
    }

    // Shares the editor's buffer: the text read, and the key it is kept under.
    const QString text;
    // Whoever sets it reads the text: the pool thread, or the GUI thread when it wants the forms before
    // the pool has started on them.
    std::atomic<bool> claimed = false;
    QPromise<void> promise;
    // Written once by the reader, read only after the promise is finished.
    Forms forms;
    std::shared_ptr<FormCodeReading> reading;
    QStringList captions;
    bool formsTaken = false;
};

FormsOfText::FormsOfText(QObject* parent) : QObject(parent) {}

FormsOfText::~FormsOfText() {
    // A read not begun is not begun at all; one under way ends on its own, touching nothing of this.
    if (job) job->claimed.exchange(true);
}

bool FormsOfText::isOf(const QString& text) const {
    // The kept text holds its buffer: the same buffer is the same text.
    return job && ((job->text.constData() == text.constData() && job->text.size() == text.size()) ||
                   job->text == text);
}

void FormsOfText::read(const QString& text) {
    if (isOf(text)) return;
    job = std::make_shared<Job>(text);
    start(job);
}

void FormsOfText::start(const std::shared_ptr<Job>& started) {
    // The pool thread touches nothing of this object: a read it finishes after the window closed is
    // only dropped.
    QThreadPool::globalInstance()->start([started] {
        if (started->claimed.exchange(true)) return;
        started->run();
    });
}

bool FormsOfText::hasRead(const QString& text) const {
    return isOf(text) && job->promise.future().isFinished();
}

void FormsOfText::finish(Job& pending) {
    if (!pending.claimed.exchange(true))
        pending.run();
    else
        pending.promise.future().waitForFinished();
}

QStringList FormsOfText::captions(const QString& text) {
    if (!isOf(text)) {
        QStringList names;
        for (const auto& form : readForms(text))
            names.append(caption(*form));
        return names;
    }
    finish(*job);
    return job->captions;
}

std::optional<FormsOfText::Forms> FormsOfText::take(const QString& text) {
    if (!isOf(text) || job->formsTaken) return std::nullopt;
    finish(*job);
    job->formsTaken = true;
    return std::move(job->forms);
}

std::shared_ptr<FormCodeReading> FormsOfText::takeReading() {
    if (!job || !job->promise.future().isFinished()) return nullptr;
    return std::move(job->reading);
}

std::string FormsOfText::source(const QString& text) {
    std::string source = text.toStdString();
    if (source.find('\r') != std::string::npos && source.find('\n') == std::string::npos)
        std::replace(source.begin(), source.end(), '\r', '\n');
    return source;
}

FormsOfText::Forms FormsOfText::readForms(const QString& text) {
    return FormCodeReader::parseForms(source(text));
}

QString FormsOfText::caption(const FormDefinition& form) {
    return QString::fromStdString(form.name) + QStringLiteral(" \u2014 \"") + QString::fromStdString(form.title) +
           QLatin1Char('"');
}

std::int64_t FormsOfText::windowCount(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("Form\\.Window\\("),
                                            QRegularExpression::CaseInsensitiveOption);
    std::int64_t count = 0;
    for (auto it = pattern.globalMatch(text); it.hasNext(); it.next())
        ++count;
    return count;
}

} // namespace tolvarine
