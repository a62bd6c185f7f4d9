/*
 * Builds a fixed-size dialog once, in its constructor, from nested layouts of labels over a
 * painted background. Nothing is updated afterwards: the program's name is read only during
 * construction, and later repaints redraw just the mesh behind the child widgets.
 */
#include "packaging/RuntimeAboutView.h"

#include "packaging/RuntimeStyle.h"
#include "ui/AppVersion.h"
#include "ui/Divider.h"
#include "ui/Icons.h"
#include "ui/Theme.h"
#include "ui/WhiteLabel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvarine {

using namespace runtime_style;

// Every widget gets the dialog as its parent and the nested layouts join `column`, so Qt deletes
// them all with the dialog.
RuntimeAboutView::RuntimeAboutView(const QString& programName, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("runtimeAbout"));
    setWindowTitle(programName.isEmpty() ? QStringLiteral("About") : QStringLiteral("About ") + programName);
    setFixedSize(460, 400);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(30, 30, 30, 30);
    column->setSpacing(0);
    // The only stretch, so spare height gathers at the top: without the name line the rest keeps
    // its distance from the bottom edge.
    column->addStretch(1);

    auto* stack = new QVBoxLayout;
    stack->setSpacing(20);
    auto* symbol = new QLabel(this);
    symbol->setPixmap(
        icons::pixmap(QStringLiteral("brain.head.profile"), Qt::white, 48, devicePixelRatioF()));
    symbol->setAlignment(Qt::AlignCenter);
    stack->addWidget(symbol);
    if (!programName.isEmpty()) {
        auto* name =
            theme::makeWhiteLabel(programName.toUpper(), trackedFont(11, QFont::DemiBold, 6), 0.7, this);
        name->setObjectName(QStringLiteral("programName"));
        stack->addWidget(name);
    }
    auto* wordmark =
        theme::makeWhiteLabel(QStringLiteral("TOLVARINE"), trackedFont(36, QFont::Black, 10), 1.0, this);
    wordmark->setObjectName(QStringLiteral("wordmark"));
    stack->addWidget(wordmark);
    auto* bar = new QFrame(this);
    bar->setFixedSize(80, 2);
    // The 1px radius is half the bar's height, which rounds its ends.
    bar->setStyleSheet(QStringLiteral("background: rgba(255,255,255,0.4); border-radius: 1px;"));
    stack->addWidget(bar, 0, Qt::AlignHCenter);
    stack->addWidget(theme::makeWhiteLabel(QStringLiteral("The programming language for everyone"),
                                           theme::systemFont(13), 0.8, this));
    column->addLayout(stack);
    column->addSpacing(40);

    auto* footer = new QVBoxLayout;
    footer->setSpacing(14);
    auto* line = new theme::Divider(Qt::Horizontal, this);
    line->setInk(QColor(255, 255, 255, 38)); // white at 15 % on the gradient, in either appearance
    auto* lineRow = new QHBoxLayout;
    // These margins add to the column's own: 460 - 2 * 30 - 2 * 60 leaves 280 pixels for the line.
    lineRow->setContentsMargins(60, 0, 60, 0);
    lineRow->addWidget(line);
    footer->addLayout(lineRow);
    auto* version = theme::makeWhiteLabel(versionText(), theme::monospacedFont(10), 0.5, this);
    version->setObjectName(QStringLiteral("versionLine"));
    footer->addWidget(version);
    column->addLayout(footer);
    // With the bottom margin this keeps 30 + 30 = 60 pixels below the version line.
    column->addSpacing(30);
}

void RuntimeAboutView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Takes the full rect even for a partial update, so the mesh keeps the same geometry; Qt clips
    // the drawing and paints the children afterwards, on top.
    paintMesh(painter, rect(), aboutMesh());
}

} // namespace tolvarine
