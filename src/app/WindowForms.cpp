/*
 * Keeps the parsed forms, the selected index and the current form in step: a choice parses the
 * source again, replaces all three, drops the selected control and only then emits `changed`. A
 * choice that finds no form leaves everything as it was.
 */
#include "app/WindowForms.h"

#include "forms/model/FormCodeReader.h"

namespace tolvarine {

std::vector<std::shared_ptr<FormDefinition>> WindowForms::read(const QString& source) {
    const std::string text = source.toStdString();
    return FormCodeReader::parseForms(text);
}

void WindowForms::chooseFirst(const QString& source) {
    auto forms = read(source);
    if (forms.empty()) return;
    current = forms.front();
    parsed = {forms.front()};
    selected = 0;
    control.reset();
    Q_EMIT changed();
}

void WindowForms::choose(const QString& source, int index) {
    auto forms = read(source);
    if (index < 0 || index >= int(forms.size())) return;
    parsed = std::move(forms);
    selected = index;
    // Taken from `parsed`, as `forms` has just been moved from.
    current = parsed[std::size_t(index)];
    control.reset();
    Q_EMIT changed();
}

QString WindowForms::caption(const FormDefinition& form) {
    return QString::fromStdString(form.name) + QStringLiteral(" \u2014 \"") +
           QString::fromStdString(form.title) + QLatin1Char('"');
}

} // namespace tolvarine
