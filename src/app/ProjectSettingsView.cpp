/*
 * Builds the page that edits three settings of the open project and lists what the project file
 * records about itself. The constructor lays out a centred column of cards with the helpers below,
 * connects the signals and then fills the widgets once. From there data moves in two directions:
 * loadProjectSettings copies the configuration into the fields, and saveProjectSettings puts the
 * fields into a copy of the configuration, hands it to the project and asks the state to write it.
 * The read-only rows go their own way through refreshInfo, which matches values to labels by
 * position alone.
 */
#include "app/ProjectSettingsView.h"

#include "app/ShellWidgets.h"
#include "app/WindowRouter.h"
#include "ide/state/AppState.h"
#include "ui/Icons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvarine {

namespace {

// One line of monospaced text, shortened in the middle when it does not fit.
class MiddleElidedLabel : public QLabel {
public:
    // Shortening happens only while painting, so text() keeps the full string and infoValue and
    // the tooltip are not affected by the width.
    explicit MiddleElidedLabel(QWidget* parent) : QLabel(parent) {
        setFont(theme::monospacedFont(12));
        // Ignored makes the layout disregard the text's own width; otherwise a long project path
        // would widen the row, and the page with it.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setMinimumWidth(40);
    }

protected:
    // Replaces QLabel's painting altogether, so an alignment, a pixmap or rich text set on this
    // label would have no effect. The colour is taken from the palette at each paint.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(theme::text(TextStyle::primary, palette()));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideMiddle, width()));
    }
};

// Makes a framed card with a tinted icon and title, and returns the frame for the caller to place
// in a layout. The card's inner layout comes back through `content`, already holding the header,
// so rows the caller adds land below the title.
QFrame* makeCard(const QString& title, const QString& symbol, NamedColor color, QVBoxLayout*& content,
                 QWidget* parent) {
    auto* card = new QFrame(parent);
    // The style sheet selects by this name, which keeps the background and border on the frame
    // itself; without the selector the widgets inside the card would take them too.
    card->setObjectName(QStringLiteral("card"));
    // Both colours are written into the style sheet as text when the card is made, so a later
    // palette change does not reach them.
    const QColor fill = card->palette().color(QPalette::Base);
    const QColor stroke = theme::withOpacity(theme::text(TextStyle::primary, card->palette()), 0.08);
    card->setStyleSheet(QStringLiteral("#card { background: %1; border: 1px solid %2; border-radius: 12px; }")
                            .arg(fill.name(), cssColor(stroke)));
    content = new QVBoxLayout(card);
    content->setContentsMargins(20, 20, 20, 20);
    content->setSpacing(14);
    auto* header = new QHBoxLayout();
    header->setSpacing(6);
    const QColor tint = theme::named(color, card->palette());
    auto* icon = new QLabel(card);
    icon->setPixmap(icons::pixmap(symbol, tint, 11, card->devicePixelRatioF()));
    header->addWidget(icon);
    auto* label = new QLabel(title, card);
    QFont font = theme::systemFont(11, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, tint);
    label->setPalette(palette);
    header->addWidget(label);
    header->addStretch(1);
    content->addLayout(header);
    return card;
}

// Stacks a small caption over `control`. The returned layout has no parent yet: the caller must
// add it to another layout, which then owns it. `parent` is used for the caption only.
QVBoxLayout* fieldRow(const QString& caption, QWidget* control, QWidget* parent) {
    auto* row = new QVBoxLayout();
    row->setSpacing(4);
    row->addWidget(makeLabel(caption, 11, QFont::Medium, TextStyle::secondary, parent));
    row->addWidget(control);
    return row;
}

// label, field of ProjectInternal (empty: the project folder); "Format version" is a number.
const char* const kInfoRows[] = {"Project ID",       "Created with",     "Created at",
                                 "Last opened with", "Last modified at", "Modified by",
                                 "Computer",         "Format version",   "Project folder"};

// Gives a lone dash for an empty value, so a row without data still shows something; other text is
// read as UTF-8.
QString orDash(const std::string& text) {
    return text.empty() ? QStringLiteral("-") : QString::fromStdString(text);
}

} // namespace

ProjectSettingsView::ProjectSettingsView(AppState& state, WindowRouter& router, QWidget* parent)
    : QWidget(parent), state(state) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the canvas follow the width of the scroll area, which the centring below depends on;
    // otherwise it would keep its own preferred size.
    scroll->setWidgetResizable(true);
    scroll->setBackgroundRole(QPalette::Base);
    outer->addWidget(scroll);
    auto* canvas = new QWidget(scroll);
    canvas->setBackgroundRole(QPalette::Base);
    canvas->setAutoFillBackground(true);
    auto* centre = new QHBoxLayout(canvas);
    centre->setContentsMargins(40, 0, 40, 0);
    auto* page = new QWidget(canvas);
    page->setMaximumWidth(500);
    // The stretches 1, 100 and 1 give the page nearly all the width until it reaches its maximum
    // of 500, and the rest is split between the sides. In a view 700 wide, 620 remain inside the
    // margins, so about 60 go to each side.
    centre->addStretch(1);
    centre->addWidget(page, 100);
    centre->addStretch(1);
    scroll->setWidget(canvas);

    auto* column = new QVBoxLayout(page);
    column->setSpacing(24);
    column->setContentsMargins(0, 12, 0, 20);

    auto* title = new QVBoxLayout();
    title->setSpacing(8);
    auto* symbol = new QLabel(page);
    symbol->setAlignment(Qt::AlignCenter);
    symbol->setPixmap(icons::pixmap(QStringLiteral("gearshape.fill"),
                                    theme::named(NamedColor::blue, palette()), 36, devicePixelRatioF()));
    title->addWidget(symbol);
    auto* heading = makeLabel(QStringLiteral("Project Settings"), 20, QFont::Bold, TextStyle::primary, page);
    heading->setAlignment(Qt::AlignCenter);
    title->addWidget(heading);
    subtitle = makeLabel(state.project().projectName(), 13, QFont::Normal, TextStyle::secondary, page);
    subtitle->setAlignment(Qt::AlignCenter);
    title->addWidget(subtitle);
    column->addLayout(title);

    auto* note = new QHBoxLayout();
    note->setSpacing(6);
    auto* infoIcon = new QLabel(page);
    infoIcon->setPixmap(icons::pixmap(QStringLiteral("info.circle"),
                                      theme::named(NamedColor::blue, palette()), 11, devicePixelRatioF()));
    note->addStretch(1);
    note->addWidget(infoIcon);
    note->addWidget(makeLabel(QStringLiteral("API & Email settings have moved to"), 11, QFont::Normal,
                              TextStyle::secondary, page));
    auto* link = new QPushButton(QStringLiteral("Settings (Ctrl+,)"), page);
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    link->setFont(theme::systemFont(11, QFont::Medium));
    link->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 0; }")
                            .arg(palette().color(QPalette::Link).name()));
    // The router is the context object, so the connection ends when either the button or the
    // router is destroyed and the captured reference is not used after that.
    connect(link, &QPushButton::clicked, &router, [&router] { router.openSettings(); });
    note->addWidget(link);
    note->addStretch(1);
    column->addLayout(note);

    // One pointer serves all the cards: each makeCard call points it at the new card's layout, so
    // a row must be added before the next card is made.
    QVBoxLayout* content = nullptr;
    column->addWidget(
        makeCard(QStringLiteral("PROGRAM"), QStringLiteral("app.dashed"), NamedColor::green, content, page));
    programName = new QLineEdit(page);
    programName->setFont(theme::systemFont(13));
    programName->setPlaceholderText(QStringLiteral("My Program"));
    theme::liftFromCard(*programName);
    content->addLayout(fieldRow(QStringLiteral("Program Name"), programName, page));

    column->addWidget(
        makeCard(QStringLiteral("LOGGING"), QStringLiteral("doc.text"), NamedColor::orange, content, page));
    logLevel = new QComboBox(page);
    logLevel->setMaximumWidth(220);
    theme::liftFromCard(*logLevel);
    // The level's number is stored as item data, and loading and saving go by that number, not by
    // the row. The entries can therefore be reordered without changing what is saved.
    for (LogLevel level : {LogLevel::debug, LogLevel::info, LogLevel::warning, LogLevel::error})
        logLevel->addItem(QString::fromLatin1(logLevelText(level)), int(level));
    content->addLayout(fieldRow(QStringLiteral("Log Level"), logLevel, page));
    auto* toggle = new QVBoxLayout();
    toggle->setSpacing(4);
    claudeLog = new QCheckBox(QStringLiteral("Enable Claude Log"), page);
    claudeLog->setFont(theme::systemFont(13));
    toggle->addWidget(claudeLog);
    auto* toggleNote =
        makeLabel(QStringLiteral("Records questions, answers, and errors to Project-Logs/claude.log"), 11,
                  QFont::Normal, TextStyle::secondary, page);
    toggleNote->setWordWrap(true); // beside the smallest window's editor column it takes two lines
    toggle->addWidget(toggleNote);
    content->addLayout(toggle);

    column->addWidget(makeCard(QStringLiteral("PROJECT INFO"), QStringLiteral("info.circle"),
                               NamedColor::blue, content, page));
    // Rows are added to `info` in the order of kInfoRows. refreshInfo relies on this order when it
    // fills them by index.
    for (const char* label : kInfoRows) {
        auto* row = new QHBoxLayout();
        auto* caption = makeLabel(QString::fromLatin1(label), 12, QFont::Normal, TextStyle::secondary, page);
        caption->setFixedWidth(130);
        caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(caption);
        auto* value = new MiddleElidedLabel(page);
        row->addWidget(value, 1);
        content->addLayout(row);
        info.emplace_back(QString::fromLatin1(label), value);
    }

    auto* bar = new QHBoxLayout();
    bar->setContentsMargins(4, 0, 4, 0);
    auto* badge = new QWidget(page);
    auto* badgeRow = new QHBoxLayout(badge);
    badgeRow->setContentsMargins(0, 0, 0, 0);
    badgeRow->setSpacing(4);
    const QColor green = theme::named(NamedColor::green, palette());
    auto* check = new QLabel(badge);
    check->setPixmap(icons::pixmap(QStringLiteral("checkmark.circle.fill"), green, 13, devicePixelRatioF()));
    badgeRow->addWidget(check);
    auto* savedText = new QLabel(QStringLiteral("Saved"), badge);
    savedText->setFont(theme::systemFont(13, QFont::Medium));
    QPalette greenText = savedText->palette();
    greenText.setColor(QPalette::WindowText, green);
    savedText->setPalette(greenText);
    badgeRow->addWidget(savedText);
    // The badge stays hidden until a save has really written the file.
    saved = badge;
    saved->hide();
    bar->addWidget(saved);
    bar->addStretch(1);
    save = new QPushButton(QStringLiteral("Save Settings"), page);
    save->setCursor(Qt::PointingHandCursor);
    save->setFont(theme::systemFont(13, QFont::DemiBold));
    save->setStyleSheet(
        QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 8px;"
                       " padding: 8px 20px; }")
            .arg(palette().color(QPalette::Highlight).name()));
    bar->addWidget(save);
    column->addLayout(bar);
    column->addStretch(1);

    connect(save, &QPushButton::clicked, this, &ProjectSettingsView::saveProjectSettings);
    // A changed project refreshes only the subtitle and the read-only rows, so text typed but not
    // yet saved stays in the fields. A reloaded configuration does replace the fields.
    connect(&state.project(), &OpenProject::projectChanged, this, &ProjectSettingsView::refreshInfo);
    connect(&state.project(), &OpenProject::projectConfigReloaded, this,
            &ProjectSettingsView::loadProjectSettings);
    // The signals report later changes only, so the first fill has to be done here, after the
    // widgets and the info rows exist.
    loadProjectSettings();
    refreshInfo();
}

// Overwrites whatever the three fields hold, edits not yet saved included.
void ProjectSettingsView::loadProjectSettings() {
    const ProjectSettings& settings = state.project().projectConfig().settings;
    QString name = QString::fromStdString(settings.programName);
    // Without a stored program name the field offers the last part of the project path: for
    // /home/me/Demo it shows Demo. This is real text and not a placeholder, so the next save
    // stores it as the program name.
    if (name.isEmpty() && !state.project().projectURL().isEmpty())
        name = QFileInfo(state.project().projectURL()).fileName();
    programName->setText(name);
    // findData gives -1 for a level that is not in the list, and the picker then shows no
    // selection.
    logLevel->setCurrentIndex(logLevel->findData(int(settings.logLevel)));
    claudeLog->setChecked(settings.enableClaudeLog);
}

void ProjectSettingsView::saveProjectSettings() {
    // Starts from the current configuration, so everything this page does not edit is passed back
    // as it was.
    ProjectConfig config = state.project().projectConfig();
    config.settings.programName = programName->text().toStdString();
    state.project().setProjectConfig(config);
    // The inverse of the cast used when the picker was filled: the item data is the level's
    // number. Each call to setProjectConfig passes the whole copy with the changes made so far, so
    // the last one carries all three.
    config.settings.logLevel = LogLevel(logLevel->currentData().toInt());
    state.project().setProjectConfig(config);
    config.settings.enableClaudeLog = claudeLog->isChecked();
    state.project().setProjectConfig(config);
    // After Reload the page shows the file's values (see the constructor); "Saved" only says so of a write.
    if (state.saveProjectConfig() != ProjectFileSave::written) return;
    saved->show();
    // The badge is the timer's context object, so if the page is destroyed within the two seconds
    // the call is dropped and no dead widget is touched.
    QTimer::singleShot(2000, saved, [badge = saved] { badge->hide(); });
}

void ProjectSettingsView::refreshInfo() {
    subtitle->setText(state.project().projectName());
    const ProjectInternal& project = state.project().projectConfig().tolvarine;
    // The order must be that of kInfoRows, since nothing else ties a value to its label. A new row
    // needs an entry at the same position in both lists.
    const QString values[] = {orDash(project.projectId),
                              orDash(project.createdWith),
                              orDash(project.createdAt),
                              orDash(project.lastOpenedWith),
                              orDash(project.lastModifiedAt),
                              orDash(project.lastModifiedByUser),
                              orDash(project.lastModifiedByComputer),
                              QString::number(project.formatVersion),
                              state.project().projectURL().isEmpty()
                                  ? QStringLiteral("-")
                                  : QDir::toNativeSeparators(state.project().projectURL())};
    // The loop is bounded by the number of labels, so this array must hold at least as many
    // values; there are nine of each.
    for (std::size_t i = 0; i < info.size(); ++i) {
        info[i].second->setText(values[i]);
        // The label may cut the middle out of a long value, and the tooltip is where the user can
        // read it whole.
        info[i].second->setToolTip(values[i]);
    }
}

// Needs the exact label text, case included. It returns the complete value even where the screen
// shows it shortened, and an empty string for an unknown label.
QString ProjectSettingsView::infoValue(const QString& label) const {
    for (const auto& [name, value] : info)
        if (name == label) return value->text();
    return {};
}

} // namespace tolvarine
