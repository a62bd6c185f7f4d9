#pragma once
// The forms of the editor text, read on a pool thread and kept with the text they were read from: the
// tab bar's form menu shows them and the designer takes them rather than read the same text again.
// Nothing kept is ever given out for another text: a read of an older text is only dropped.

#include "forms/model/FormCodeReader.h"
#include "forms/model/FormModel.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tolvarine {

class FormsOfText : public QObject {
    Q_OBJECT
public:
    using Forms = std::vector<std::shared_ptr<FormDefinition>>;

    explicit FormsOfText(QObject* parent = nullptr);
    ~FormsOfText() override;

    // Starts a read of `text` on a pool thread, unless the kept read is of it (done or under way).
    void read(const QString& text);
    // Whether the kept read is of `text` and done.
    bool hasRead(const QString& text) const;
    // How the menu names each form of `text`: from the kept read when it is of `text` (waited for while
    // it is under way), else read here.
    QStringList captions(const QString& text);
    // The forms of `text`, for the caller to keep and change, when the kept read is of `text` (waited for
    // while it is under way): given once, as the caller changes them; the captions stay. Else none.
    std::optional<Forms> take(const QString& text);
    // The reading behind the kept read when it is done, whatever its text, given once: the designer reads
    // its next text after it only where the two differ. Never waited for.
    std::shared_ptr<FormCodeReading> takeReading();

    // The forms of a text, in the order of their window statements; lines ended by CR alone are lines too.
    static Forms readForms(const QString& text);
    // "MainForm — "Title"": how the tab bar's menu and the status bar name a form.
    static QString caption(const FormDefinition& form);
    // How many window statements ("Form.Window(") `text` holds, by a look that reads nothing else: the tab
    // bar's Form button follows it.
    static std::int64_t windowCount(const QString& text);

private:
    struct Job;
    // The text the reader is given: lines ended by CR alone become lines.
    static std::string source(const QString& text);
    bool isOf(const QString& text) const;
    static void finish(Job& pending);
    void start(const std::shared_ptr<Job>& started);
    std::shared_ptr<Job> job;
};

} // namespace tolvarine
