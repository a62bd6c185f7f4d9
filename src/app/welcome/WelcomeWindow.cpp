/*
 * Builds the welcome window as one column of header, start cards and example gallery, and turns
 * clicks on its project cards into folders to open. Such a click fills a PathRequest and hands it
 * to `pathChooser`, which answers later through a callback with a path or the empty text. A chosen
 * path goes through `createProject` or straight to `openProject`, which emits the signal for the
 * shell and then closes the window, and closing also deletes it. Because the answer is
 * asynchronous, the callbacks carry copies of the data they need.
 */
#include "app/welcome/WelcomeWindow.h"

#include "app/welcome/PageWidgets.h"
#include "ide/state/AppSettings.h"
#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tolvarine {

namespace {

// The header: its gradient wash behind the symbol, title and tagline.
class WelcomeHeader : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The wash runs from 6 % blue at the top over 4 % purple halfway down to nothing at the bottom
    // edge, so the header blends into the window without a visible border. Colours and height are
    // read at each paint, so the wash follows a palette change.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QLinearGradient wash(0, 0, 0, height());
        wash.setColorAt(0, theme::withOpacity(theme::named(NamedColor::blue, palette()), 0.06));
        wash.setColorAt(0.5, theme::withOpacity(theme::named(NamedColor::purple, palette()), 0.04));
        wash.setColorAt(1, Qt::transparent);
        painter.fillRect(rect(), wash);
    }
};

// The product symbol filled with a blue, purple and pink gradient over a soft purple shadow.
QPixmap gradientSymbol(const QString& symbol, int size, const QPalette& palette, qreal ratio) {
    // The margin leaves room for the shadow, which reaches 4 + 3 = 7 below the symbol and 3 to
    // either side. `buildHeader` subtracts the same 12 from its spacing, so change the two
    // together.
    const int margin = 12;
    // The canvas is sized in device pixels, while the drawing below uses logical units: size 56 at
    // ratio 2 gives 160 x 160 pixels, addressed as 80 x 80.
    QPixmap canvas(QSize(size + 2 * margin, size + 2 * margin) * ratio);
    canvas.setDevicePixelRatio(ratio);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Shadow: the symbol in translucent purple, offset 4 down and widened a little by repeated draws.
    const QPixmap shadow = icons::pixmap(
        symbol, theme::withOpacity(theme::named(NamedColor::purple, palette), 0.06), size, ratio);
    // The offsets -3, -1, 1 and 3 in both directions make 16 draws. At opacity 0.06 each, a spot
    // covered by all of them reaches about 0.63, and the edge, covered by fewer, fades out.
    for (int dx = -3; dx <= 3; dx += 2)
        for (int dy = -3; dy <= 3; dy += 2)
            painter.drawPixmap(margin + dx, margin + 4 + dy, shadow);
    QPixmap mask = icons::pixmap(symbol, Qt::white, size, ratio);
    {
        // SourceIn keeps the alpha of the mask and takes the colour from the gradient, so the
        // white of the mask never shows. The inner block ends this painter before the mask is
        // itself drawn onto the canvas.
        QPainter tint(&mask);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        QLinearGradient fill(0, 0, size, size);
        fill.setColorAt(0, theme::named(NamedColor::blue, palette));
        fill.setColorAt(0.5, theme::named(NamedColor::purple, palette));
        fill.setColorAt(1, theme::named(NamedColor::pink, palette));
        tint.fillRect(QRect(0, 0, size, size), fill);
    }
    painter.drawPixmap(margin, margin, mask);
    return canvas;
}

// The window's column has no margins of its own, so the holder supplies the 20 on each side that
// keeps the line off the window's edges.
QWidget* paddedDivider(QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(20, 0, 20, 0);
    layout->addWidget(theme::makeDivider(holder));
    return holder;
}

// Returns as soon as the dialog is shown; the answer comes later through `done`, with the empty
// text for a cancelled dialog.
void defaultPathChooser(QWidget* owner, const PathRequest& request,
                        std::function<void(const QString&)> done) {
    // As a child of the owner the dialog is destroyed with the window, so a callback that captured
    // the window cannot run after it is gone.
    auto* dialog = new QFileDialog(owner, request.title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Qt's own dialog is needed because the message label below is inserted into its grid layout,
    // which a native panel does not offer.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setWindowModality(Qt::NonModal);
    // Projects are made and opened where the user last made or opened one.
    dialog->setDirectory(AppSettings::shared().projectPanelFolder());
    if (request.kind == PathRequest::Kind::openProject) {
        // A project is a folder; any folder (or file) the user picks is handed on as it is.
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Open"));
    } else {
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        // AnyFile accepts a name that does not exist yet, which is the normal case for a new
        // project.
        dialog->setFileMode(QFileDialog::AnyFile);
        // No overwrite question is asked here; `createProject` reports afterwards when the files
        // of an existing project were kept.
        dialog->setOption(QFileDialog::DontConfirmOverwrite);
        dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Create"));
        dialog->setLabelText(QFileDialog::FileName, QStringLiteral("Name:"));
        dialog->selectFile(request.proposedName);
    }
    if (!request.message.isEmpty()) {
        // The panel's message sits below its fields, across the whole width.
        if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
            auto* message = new QLabel(request.message, dialog);
            message->setObjectName(QStringLiteral("panelMessage"));
            message->setWordWrap(true);
            // The row count is the index of the first free row: in a grid of 4 rows the label
            // lands in row 4, below the last one, and spans every column.
            grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());
        }
    }
    // `finished` comes for accepting and cancelling alike, so one handler serves both. It holds
    // its own copy of `done`, since this function has returned long before.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done](int result) {
        const QStringList files = dialog->selectedFiles();
        // The result has to be tested as well as the list, because `selectedFiles` can name a path
        // even after a cancel.
        const QString chosen = result == QDialog::Accepted && !files.isEmpty() ? files.first() : QString();
        AppSettings::shared().rememberProjectPanelChoice(chosen);
        done(chosen);
    });
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

// What a window manager's title bar and frame take of the screen's height.
constexpr int kWindowFrameAllowance = 40;
constexpr int kSmallestHeight = 480;

} // namespace

WelcomeWindow::WelcomeWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Welcome to Tolvarine IDE"));
    setObjectName(QStringLiteral("welcome"));
    // 720 high, or less on a small screen (a netbook's 600): the examples scroll, the rest stays whole.
    const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
    const int room = shown ? shown->availableGeometry().height() - kWindowFrameAllowance : 720;
    // The free height is kept between 480 and 720: a screen with 600 available gives 560, one with
    // 1080 gives 1040 and so 720, and one with 500 gives 460 and so 480. Without a screen the
    // height is 720.
    setFixedSize(500, qBound(kSmallestHeight, room, 720));
    // The window is made with `new` and frees itself on closing. Qt defers that deletion to the
    // event loop, so the code that called `close` can still return through this object.
    setAttribute(Qt::WA_DeleteOnClose);
    pathChooser = [this](const PathRequest& request, std::function<void(const QString&)> done) {
        defaultPathChooser(this, request, std::move(done));
    };

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    column->addWidget(paddedDivider(this));
    column->addWidget(buildGetStarted());
    column->addWidget(paddedDivider(this));
    // The gallery has the column's one stretch factor, so it takes the height the other blocks
    // leave.
    column->addWidget(buildExamples(), 1);
}

QWidget* WelcomeWindow::buildHeader() {
    auto* header = new WelcomeHeader(this);
    auto* layout = new QVBoxLayout(header);
    // The top margin is 28 less the 12 transparent units that `gradientSymbol` puts around the
    // symbol.
    layout->setContentsMargins(0, 28 - 12, 0, 22);
    layout->setSpacing(10);
    auto* symbol = new QLabel(header);
    symbol->setPixmap(
        gradientSymbol(QStringLiteral("brain.head.profile"), 56, palette(), devicePixelRatioF()));
    symbol->setAlignment(Qt::AlignCenter);
    symbol->setContentsMargins(0, 0, 0, -12);
    auto* title = new QLabel(QStringLiteral("Tolvarine IDE"), header);
    QFont titleFont = theme::systemFont(26, QFont::Bold);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignCenter);
    auto* tagline = new QLabel(QStringLiteral("The programming language for everyone"), header);
    tagline->setFont(theme::systemFont(13));
    tagline->setAlignment(Qt::AlignCenter);
    QPalette secondary = tagline->palette();
    // The tagline gets its own copy of the palette, so the secondary colour stays with this label
    // and does not reach the title.
    secondary.setColor(QPalette::WindowText, theme::text(TextStyle::secondary, secondary));
    tagline->setPalette(secondary);
    layout->addWidget(symbol);
    layout->addWidget(title);
    layout->addWidget(tagline);
    return header;
}

QWidget* WelcomeWindow::buildGetStarted() {
    auto* block = new QWidget(this);
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(24, 16, 24, 10);
    layout->setSpacing(10);
    layout->addWidget(pages::sectionLabel(QStringLiteral("GET STARTED"), block));

    auto* newProject = new pages::ActionCard(
        QStringLiteral("plus.rectangle.on.folder"), QStringLiteral("blue"), QStringLiteral("Ctrl+Shift+N"),
        QStringLiteral("New Project"), QStringLiteral("Create a new project folder"), block);
    newProject->setObjectName(QStringLiteral("newProjectCard"));
    auto* openProject = new pages::ActionCard(QStringLiteral("folder"), QStringLiteral("orange"),
                                              QStringLiteral("Ctrl+Shift+O"), QStringLiteral("Open Project"),
                                              QStringLiteral("Open an existing project"), block);
    openProject->setObjectName(QStringLiteral("openProjectCard"));
    auto* documentation = new pages::ActionCard(QStringLiteral("book"), QStringLiteral("purple"), QString(),
                                                QStringLiteral("Documentation"),
                                                QStringLiteral("Guides, tutorials & API reference"), block);
    documentation->setObjectName(QStringLiteral("documentationCard"));
    connect(newProject, &QAbstractButton::clicked, this, &WelcomeWindow::showNewProjectPanel);
    connect(openProject, &QAbstractButton::clicked, this, &WelcomeWindow::showOpenProjectPanel);
    // This click is passed on as a signal without going through `openProject`, which is why the
    // window stays open.
    connect(documentation, &QAbstractButton::clicked, this, &WelcomeWindow::documentationRequested);

    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    // Equal stretch factors share the row evenly between the two cards, whatever the length of
    // their texts.
    row->addWidget(newProject, 1);
    row->addWidget(openProject, 1);
    layout->addLayout(row);
    layout->addWidget(documentation);
    return block;
}

QWidget* WelcomeWindow::buildExamples() {
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("examplesScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the viewport, so it needs no horizontal scroll bar; the
    // vertical one is permanently shown, which keeps that width constant.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* block = new QWidget(scroll);
    block->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(24, 14, 24, 18);
    layout->setSpacing(16);
    layout->addWidget(pages::sectionLabel(QStringLiteral("EXAMPLES"), block));

    for (const ExampleCategory& category : exampleCategories()) {
        auto* section = new QVBoxLayout;
        section->setSpacing(8);
        auto* heading = new QHBoxLayout;
        heading->setSpacing(5);
        heading->addWidget(
            pages::symbolLabel(category.icon, theme::text(TextStyle::secondary, palette()), 9, block));
        heading->addWidget(pages::sectionLabel(category.title, block));
        heading->addStretch(1);
        section->addLayout(heading);
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(6);
        grid->setVerticalSpacing(6);
        // Equal stretch keeps three columns of the same width even in a category with one or two
        // examples, so cards line up from section to section.
        for (int column = 0; column < 3; ++column)
            grid->setColumnStretch(column, 1);
        int index = 0;
        for (const ExampleEntry& example : category.examples) {
            auto* card =
                new pages::ExampleCard(example.name, example.key, example.icon, example.color, block);
            card->setObjectName(QStringLiteral("example_") + example.key);
            // Name and key are copied into the handler because the card outlives this loop and its
            // references.
            connect(card, &QAbstractButton::clicked, this,
                    [this, name = example.name, key = example.key] { showExampleProjectPanel(name, key); });
            // Cards fill the rows from left to right, and the index starts again in each category:
            // index 4 goes to row 1, column 1.
            grid->addWidget(card, index / 3, index % 3);
            ++index;
        }
        section->addLayout(grid);
        layout->addLayout(section);
    }
    // Takes up spare height at the bottom, so that the sections stay together at the top.
    layout->addStretch(1);
    scroll->setWidget(block);
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

void WelcomeWindow::showNewProjectPanel() {
    PathRequest request;
    request.kind = PathRequest::Kind::newProject;
    request.title = QStringLiteral("Create New Project");
    request.message = QStringLiteral("Enter a name for the project");
    request.proposedName = QStringLiteral("MyProject.tolvarine");
    pathChooser(request, [this](const QString& folder) {
        if (!folder.isEmpty()) createProject(folder, QString());
    });
}

// An example named "Hello" is proposed as "Hello.tolvarine". The key is captured by value, as the
// caller's string may be gone when the panel is answered, and the program text is looked up only
// once a folder was chosen.
void WelcomeWindow::showExampleProjectPanel(const QString& name, const QString& key) {
    PathRequest request;
    request.kind = PathRequest::Kind::exampleProject;
    request.title = QStringLiteral("Create Example Project");
    request.message = QStringLiteral("Choose where to save the \"") + name + QStringLiteral("\" example");
    request.proposedName = name + QStringLiteral(".tolvarine");
    pathChooser(request, [this, key](const QString& folder) {
        if (!folder.isEmpty()) createProject(folder, exampleCode(key));
    });
}

// Message and proposed name stay empty here, so `defaultPathChooser` adds no label below the
// fields.
void WelcomeWindow::showOpenProjectPanel() {
    PathRequest request;
    request.kind = PathRequest::Kind::openProject;
    request.title = QStringLiteral("Open Project");
    pathChooser(request, [this](const QString& folder) {
        if (!folder.isEmpty()) openProject(folder);
    });
}

// Creates the folder, reports what went wrong or was kept, and opens the project if its folder
// exists. Otherwise the window stays open and the user can try again.
void WelcomeWindow::createProject(const QString& folder, const QString& program) {
    lastCreationResult = createProjectFolder(folder, program);
    // A kept Main.code is taken as the sign that the folder already held a project. If creation
    // went well and just other files were kept, no box appears.
    if (!lastCreationResult.ok() || lastCreationResult.keptFiles.contains(QStringLiteral("Main.code"))) {
        QString text;
        if (!lastCreationResult.problems.isEmpty())
            text = QStringLiteral("The project could not be created completely:\n\n") +
                   lastCreationResult.problems.join(QLatin1Char('\n'));
        if (lastCreationResult.keptFiles.contains(QStringLiteral("Main.code"))) {
            if (!text.isEmpty()) text += QStringLiteral("\n\n");
            text += QStringLiteral("The folder already holds a project; its files were kept: ") +
                    lastCreationResult.keptFiles.join(QStringLiteral(", ")) + QLatin1Char('.');
        }
        // The box has no parent because `openProject` may close this window right away, and a
        // child box would be destroyed with it. It is shown without waiting, so the project opens
        // behind it.
        auto* box = new QMessageBox(lastCreationResult.ok() ? QMessageBox::Information : QMessageBox::Warning,
                                    QStringLiteral("Create Project"), text, QMessageBox::Ok, nullptr);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setObjectName(QStringLiteral("creationReport"));
        box->show();
    }
    if (lastCreationResult.folderExists) openProject(lastCreationResult.folder);
}

void WelcomeWindow::openProject(const QString& folder) {
    // The signal goes out before the window closes, so a directly connected shell has its main
    // window up first. In the other order this could be the last open window, and closing that
    // makes a Qt application quit by default.
    Q_EMIT openProjectRequested(folder);
    close();
}

} // namespace tolvarine
