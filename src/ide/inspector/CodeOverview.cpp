#include "ide/inspector/CodeOverview.h"

#include "ui/Theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tolvarine {

QWidget* makeCodeOverview(InspectorView&, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("codeOverview"));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(12, 24, 12, 12);
    auto* text = new QLabel(QStringLiteral("Open a form in the designer to edit its window and controls here."), box);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setFont(theme::systemFont(11));
    theme::setTextStyle(*text, TextStyle::secondary);
    layout->addWidget(text);
    layout->addStretch(1);
    return box;
}

} // namespace tolvarine
