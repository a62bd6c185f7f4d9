#include "app/MainWindow.h"

#include "app/BottomPanelView.h"
#include "app/FindBar.h"
#include "app/ProjectSettingsView.h"
#include "app/ShellWidgets.h"
#include "app/StatusBarView.h"
#include "app/TabBarView.h"
#include "app/ToolbarView.h"
#include "app/WindowPrompts.h"
#include "app/WindowRouter.h"
#include "assistant/ChatConversation.h"
#include "host/QtRunHost.h"
#include "ide/designer/DesignCanvas.h"
#include "ide/designer/FormEditorView.h"
#include "ide/designer/StyleEditorView.h"
#include "ide/editor/Capsule.h"
#include "ide/editor/DebugEngineObserver.h"
#include "ide/editor/DebuggerView.h"
#include "ide/editor/DesignedSteps.h"
#include "ide/editor/LinePieces.h"
#include "ide/editor/TolvarineEditorView.h"
#include "ide/inspector/InspectorView.h"
#include "ide/state/AppState.h"
#include "ide/state/LineEnds.h"
#include "language/debugger/DebugEngine.h"
#include "packaging/ExportAppView.h"
#include "stdlib/StandardModules.h"

#include <QApplication>
#include <algorithm>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include "app/panels/ProjectNavigatorView.h"
#include "ide/mail/MailInboxView.h"

namespace tolvarine {

namespace {

QWidget* makeNavigator(AppState& state, QWidget* parent) {
    return new ProjectNavigatorView(state, parent);
}

} // namespace

MainWindow::MainWindow(const QString& projectFolder, WindowRouter& router, QWidget* parent)
    : QMainWindow(parent), folder(projectFolder), router(router),
      prompts(std::make_unique<WindowPrompts>(this)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Tolvarine IDE"));
    // Fits a 1024 by 600 screen with its panel and the window's frame.
    setMinimumSize(1000, 520);
    // 1280 by 800, or what a smaller screen has room for beside its panel and the window's frame.
    const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
    const QSize room = shown ? shown->availableGeometry().size() - QSize(24, 40) : QSize(1280, 800);
    resize(qBound(1000, room.width(), 1280), qBound(520, room.height(), 800));

    AppStateOptions options;
    options.prompts = prompts.get();
    options.registerModules = registerStandardModules;
    options.mailQuestion = sendMailQuestion;
    state_ = std::make_unique<AppState>(std::move(options));
    observer = std::make_unique<DebugEngineObserver>(state_->program().debugEngine());

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    toolbar_ = new ToolbarView(state_->windowLayout(), state_->program(), state_->project(), state_->search(),
                               router, central);
    column->addWidget(toolbar_);
    column->addWidget(makeHorizontalDivider(central));

    columns = new QSplitter(Qt::Horizontal, central);
    columns->setChildrenCollapsible(false);
    navigator_ = makeNavigator(*state_, columns);
    navigator_->setMinimumWidth(180);
    navigator_->setMaximumWidth(350);
    columns->addWidget(navigator_);
    wireMail();

    rows = new QSplitter(Qt::Vertical, columns);
    rows->setChildrenCollapsible(false);
    auto* editorColumn = new QWidget(rows);
    editorColumn->setMinimumHeight(200);
    auto* editorLayout = new QVBoxLayout(editorColumn);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    editorLayout->setSpacing(0);
    tabBar_ = new TabBarView(*state_, editorColumn);
    editorLayout->addWidget(tabBar_);
    area = new QStackedWidget(editorColumn);
    placeholder = new EditorPlaceholder(area);
    editor_ = new TolvarineEditorView(area);
    findBar_ = new FindBar(*editor_, editorColumn);
    findBar_->hide();
    editorLayout->addWidget(findBar_);
    area->addWidget(placeholder);
    area->addWidget(editor_);
    editorLayout->addWidget(area, 1);
    rows->addWidget(editorColumn);
    bottom = new BottomPanelView(state_->program(), state_->chat(), state_->windowLayout(), state_->editor(),
                                 state_->search(), rows);
    bottom->setMinimumHeight(120);
    rows->addWidget(bottom);
    rows->setStretchFactor(0, 1);
    rows->setStretchFactor(1, 0);
    rows->setSizes({560, 200});
    columns->addWidget(rows);

    // The inspector's place in the columns; the panel in it is made each time it is shown, so a panel
    // hidden and shown again starts on its Properties tabs.
    inspector_ = new QWidget(columns);
    inspector_->setObjectName(QStringLiteral("inspectorColumn"));
    auto* inspectorLayout = new QVBoxLayout(inspector_);
    inspectorLayout->setContentsMargins(0, 0, 0, 0);
    inspectorLayout->setSpacing(0);
    inspector_->setMinimumWidth(200);
    inspector_->setMaximumWidth(380);
    columns->addWidget(inspector_);
    columns->setStretchFactor(0, 0);
    columns->setStretchFactor(1, 1);
    columns->setStretchFactor(2, 0);
    columns->setSizes({230, 770, 280});
    column->addWidget(columns, 1);

    column->addWidget(makeHorizontalDivider(central));
    status = new StatusBarView(*state_, central);
    column->addWidget(status);
    setCentralWidget(central);

    // The editor's colours follow the appearance the application shows.
    state_->windowLayout().setIsDarkMode(theme::isDark(QApplication::palette()));
    editor_->setDarkTheme(state_->windowLayout().isDarkMode());
    bindEditor();
    connect(&state_->windowLayout(), &WindowLayout::layoutChanged, this, &MainWindow::refreshLayout);
    connect(state_.get(), &AppState::tabsChanged, this, &MainWindow::showEditorArea);
    connect(&state_->editor(), &EditorState::editorChanged, this, &MainWindow::showEditorArea);
    // "Code" hands the keys to the editor: the page it leaves may have held them (the designer's canvas), and
    // Qt would pass them on to the next widget in the chain, a tab's close button.
    connect(tabBar_->codeButton(), &Capsule::clicked, this, [this] {
        if (area->currentWidget() == editor_) editor_->setFocus(Qt::OtherFocusReason);
    });
    connect(observer.get(), &DebugEngineObserver::positionChanged, this, &MainWindow::followPausedFile);
    connect(observer.get(), &DebugEngineObserver::stateChanged, this, [this] {
        followPausedFile();
        refreshEditorMarks();
        // A run's first pause shows the debugger, whatever run it is (a stray Break pauses a plain run):
        // a paused program with the console on show looks hung. Later pauses leave the panel the user
        // chose.
        const DebugState& now = state_->program().debugEngine().state();
        if (!now.isPaused()) {
            if (now.kind != DebugState::Kind::running) shownFirstPause = false;
            return;
        }
        if (shownFirstPause) return;
        shownFirstPause = true;
        if (!state_->program().consoleInputWaiting())
            state_->windowLayout().setBottomPanel(BottomPanel::debugger);
    });
    connect(observer.get(), &DebugEngineObserver::breakpointsChanged, this, &MainWindow::refreshEditorMarks);
    // F5 to F8 step a paused run wherever the focus is in the window, as the debugger's tooltips say.
    addDebuggerShortcuts(*observer, *this);
    connect(&CommandBus::shared(), &CommandBus::posted, this, [this](Command command, QObject* target) {
        if (!target || target == this) handle(command);
    });
    refreshLayout();
    showEditorArea();
}

MainWindow::~MainWindow() {
    router.forgetMainWindow(this);
    // The views read the state: they go before it, and nothing they announce while going reaches it.
    editor_->disconnect(this);
    state_->disconnect();
    for (QObject* subject : std::initializer_list<QObject*>{&state_->editor(), &state_->project(),
                                                            &state_->windowLayout(), &state_->search()})
        subject->disconnect();
    observer->disconnect();
    delete centralWidget();
    observer.reset();
    state_.reset();
}

void MainWindow::bindEditor() {
    AppState& s = *state_;
    connect(editor_, &QPlainTextEdit::textChanged, this, [this] {
        if (settingText) return;
        syncedText = editor_->text();
        state_->editText(syncedText);
        syncedState = state_->editor().currentFileContent();
    });
    connect(editor_, &CodeEditor::caretMoved, this, [this](int line, int column) {
        if (state_->editor().cursorLine() != line) state_->editor().setCursorLine(line);
        if (state_->editor().cursorColumn() != column) state_->editor().setCursorColumn(column);
    });
    connect(editor_, &CodeEditor::breakpointToggleRequested, this, [this](int line) {
        DebugEngine& engine = state_->program().debugEngine();
        const std::string file = state_->editor().currentFileName().toStdString();
        std::vector<Breakpoint> list = engine.breakpoints();
        const auto before = list.size();
        std::erase_if(list, [&](const Breakpoint& b) { return b.fileName == file && b.line == line; });
        if (list.size() != before)
            engine.setBreakpoints(std::move(list));
        else
            engine.addBreakpoint(file, line);
    });
    connect(editor_, &TolvarineEditorView::scrollRequestHandled, this,
            [this] { state_->editor().setScrollToLine(std::nullopt); });
    connect(&s.editor(), &EditorState::editorChanged, this, &MainWindow::followState);
    // A tab opened, switched to or closed: only the documents change here; the text follows with
    // `editorChanged`.
    connect(&s, &AppState::tabsChanged, this, [this] {
        showActiveDocument();
        dropClosedDocuments();
    });
    // The assistant's code replaces the whole text as one edit, so Undo brings the old text back; the
    // repairs of one answer join its edit, so one Undo brings back the text from before the answer.
    connect(&s, &AppState::textReplacementRequested, this,
            [this](const QString& text, const QUuid& exchange) {
                // A document still being made takes the text from the state once made.
                if (showsDocumentBeingMade()) return state_->editText(asDocumentHolds(text), true);
                QTextDocument* document = editor_->document();
                const bool join = !exchange.isNull() && exchange == lastReplacement.exchange &&
                                  document == lastReplacement.document &&
                                  document->availableUndoSteps() == lastReplacement.undoSteps &&
                                  syncedText == lastReplacement.text;
                // The state is told here, with the text as given where the document holds it as it
                // stands: a read of the document's text is a copy of megabytes.
                settingText = true;
                editor_->replaceText(text, join);
                settingText = false;
                syncedText = givenBackWhole(text) ? text : editor_->text();
                state_->editText(syncedText, true);
                syncedState = state_->editor().currentFileContent();
                lastReplacement = {exchange, document, syncedText, document->availableUndoSteps()};
            });
    // A write of the designer or the inspector is a step of the document's history, compared as the
    // document holds it (no carriage returns) so that only the changed statement is replaced.
    connect(&s, &AppState::designedEditRequested, this, [this](const QString& written, bool joinPrevious) {
        if (showsDocumentBeingMade()) return state_->editText(asDocumentHolds(written));
        DesignedSteps::of(*editor_->document())
            .apply(asDocumentHolds(written), joinPrevious, state_->selectedFormIndex());
    });
    connect(&s, &AppState::editorFocusRequested, this, [this] {
        // Once the editor is on show again (the mode switch is laid out first).
        QTimer::singleShot(0, editor_, [this] {
            if (area->currentWidget() != editor_) return;
            QApplication::setActiveWindow(this);
            editor_->setFocus(Qt::OtherFocusReason);
            QTextCursor cursor = editor_->textCursor();
            cursor.movePosition(QTextCursor::StartOfBlock);
            const QString line = cursor.block().text();
            qsizetype indent = 0;
            while (indent < line.size() && line[indent].isSpace())
                ++indent;
            cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, int(indent));
            editor_->setTextCursor(cursor);
        });
    });
    connect(&s.program(), &ProgramRunState::consoleChanged, this, &MainWindow::refreshEditorMarks);
    connect(&s.windowLayout(), &WindowLayout::layoutChanged, this,
            [this] { editor_->setDarkTheme(state_->windowLayout().isDarkMode()); });
    followState();
}

void MainWindow::followState() {
    // The caret moves of a document being shown announce before the state holds its text.
    if (settingText) return;
    showActiveDocument();
    // A document still being made takes the state's text once made.
    if (showsDocumentBeingMade()) return;
    // Only a text the state got from elsewhere (a file read again) changes the document, as an edit that
    // can be undone; the caret moves of an edit announce before the edit's own text reaches the state. A
    // text that differs only in line ends the document cannot hold is the document's already.
    const AppState& s = *state_;
    const QString& text = s.editor().currentFileContent();
    if (text.constData() != syncedState.constData() || text.size() != syncedState.size()) {
        const QString held = asDocumentHolds(text);
        if (held != syncedText) replaceDocumentText(held);
        syncedState = text;
    }
    if (s.editor().scrollToLine()) editor_->handleScrollRequest(s.editor().scrollToLine());
    refreshEditorMarks();
}

bool MainWindow::showsDocumentBeingMade() const {
    return documentShown && editor_->document() == unmade;
}

bool MainWindow::makingDocuments() const {
    return std::any_of(documents.begin(), documents.end(),
                       [](const auto& entry) { return !entry.second.document; });
}

void MainWindow::takeMadeDocument(const QUuid& tab, std::uint64_t making, QTextDocument* document) {
    const auto found = documents.find(tab);
    if (found == documents.end() || found->second.document || found->second.making != making) {
        delete document;
        return;
    }
    found->second.document = document;
    if (givenBackWhole(found->second.text)) found->second.revision = document->revision();
    if (shownTab != tab) return;
    documentShown = false;
    followState();
}

void MainWindow::showActiveDocument() {
    const std::optional<QUuid> id = state_->activeTabId();
    if (documentShown && id == shownTab) return;
    if (documentShown && shownTab) {
        if (auto left = documents.find(*shownTab); left != documents.end() && left->second.document) {
            left->second.caret = editor_->textCursor();
            left->second.scroll = editor_->verticalScrollBar()->value();
            left->second.text = syncedText;
            left->second.revision = editor_->document()->revision();
        }
    }
    TabDocument* next = nullptr;
    if (id) {
        auto found = documents.find(*id);
        if (found == documents.end()) {
            // Made with the tab's own text: the state's may still be that of the tab it leaves.
            QString text;
            for (const EditorTab& tab : state_->openTabs())
                if (tab.id == *id) text = tab.content;
            TabDocument made;
            made.text = asDocumentHolds(text);
            if (made.text.size() >= CodeEditor::kMadeLater) {
                made.making = ++makings;
                editor_->makeDocumentLater(made.text, this,
                                           [this, tab = *id, making = made.making](QTextDocument* document) {
                                               takeMadeDocument(tab, making, document);
                                           });
            } else {
                made.document = editor_->makeDocument(made.text, this);
                if (givenBackWhole(made.text)) made.revision = made.document->revision();
            }
            found = documents.emplace(*id, std::move(made)).first;
        }
        next = &found->second;
    } else if (!blank) {
        blank = editor_->makeDocument(QString(), this);
    }
    if (next && !next->document && !unmade) unmade = editor_->makeDocument(QString(), this);
    documentShown = true;
    shownTab = id;
    settingText = true;
    // Nothing is typed into a tab before its text is there.
    editor_->setReadOnly(next && !next->document);
    editor_->showDocument(next ? (next->document ? next->document : unmade) : blank);
    if (next && next->document && !next->caret.isNull()) {
        editor_->setTextCursor(next->caret);
        editor_->verticalScrollBar()->setValue(next->scroll);
    }
    settingText = false;
    syncedText =
        next && next->document && next->revision == next->document->revision() ? next->text : editor_->text();
    // Compared with the state's text when the state next announces it.
    syncedState = QString();
}

void MainWindow::replaceDocumentText(const QString& text) {
    QTextDocument* document = editor_->document();
    settingText = true;
    if (document->isEmpty() && !document->isUndoAvailable() && !document->isRedoAvailable()) {
        editor_->setPlainText(text);
    } else {
        QTextCursor cursor(document);
        cursor.beginEditBlock();
        replaceChangedStretch(cursor, syncedText, text);
        cursor.endEditBlock();
    }
    settingText = false;
    // The document holds the text as it stands unless it holds characters the document turns into line
    // ends: read back only then (a read of megabytes otherwise).
    syncedText = givenBackWhole(text) ? text : editor_->text();
}

void MainWindow::dropClosedDocuments() {
    const std::vector<EditorTab>& tabs = state_->openTabs();
    for (auto it = documents.begin(); it != documents.end();) {
        const QUuid id = it->first;
        if (id == shownTab ||
            std::any_of(tabs.begin(), tabs.end(), [&](const EditorTab& tab) { return tab.id == id; })) {
            ++it;
            continue;
        }
        delete it->second.document;
        it = documents.erase(it);
    }
}

void MainWindow::undo() {
    if (auto* styles = qobject_cast<StyleEditorView*>(page); styles && page == area->currentWidget())
        return styles->undo();
    // Nothing else than the code and the designer shows a document: Undo never reaches one out of sight.
    if (state_->openTabs().empty() || !showsDocument()) return;
    if (state_->editor().editorMode() != EditorMode::form) return editor_->undo();
    // The designer takes back its own writes only; the typing before them is the editor's to undo.
    DesignedSteps& steps = DesignedSteps::of(*editor_->document());
    if (steps.undo()) showUndoneStep(steps.movedWindow());
}

void MainWindow::showUndoneStep(std::int64_t window) {
    state_->applyDesignerUndo();
    // A step made in another window of the file is taken back (brought back) in sight.
    if (window >= 0 && window != state_->selectedFormIndex()) state_->chooseForm(window);
}

void MainWindow::redo() {
    if (auto* styles = qobject_cast<StyleEditorView*>(page); styles && page == area->currentWidget())
        return styles->redo();
    if (state_->openTabs().empty() || !showsDocument()) return;
    if (state_->editor().editorMode() != EditorMode::form) return editor_->redo();
    DesignedSteps& steps = DesignedSteps::of(*editor_->document());
    if (steps.redo()) showUndoneStep(steps.movedWindow());
}

bool MainWindow::canUndo() const {
    if (auto* styles = qobject_cast<StyleEditorView*>(page); styles && page == area->currentWidget())
        return styles->canUndo();
    if (state_->openTabs().empty() || !showsDocument()) return false;
    if (state_->editor().editorMode() != EditorMode::form) return editor_->document()->isUndoAvailable();
    return DesignedSteps::of(*editor_->document()).canUndo();
}

bool MainWindow::canRedo() const {
    if (auto* styles = qobject_cast<StyleEditorView*>(page); styles && page == area->currentWidget())
        return styles->canRedo();
    if (state_->openTabs().empty() || !showsDocument()) return false;
    if (state_->editor().editorMode() != EditorMode::form) return editor_->document()->isRedoAvailable();
    return DesignedSteps::of(*editor_->document()).canRedo();
}

bool MainWindow::showsDocument() const {
    QWidget* shown = area->currentWidget();
    return shown == editor_ || qobject_cast<FormEditorView*>(shown);
}

void MainWindow::refreshEditorMarks() {
    QList<qint64> errors;
    for (std::int64_t line : state_->program().currentFileErrorLines())
        errors << line;
    if (errors != editor_->errorLines()) editor_->setErrorLines(errors);
    const DebugEngine& engine = state_->program().debugEngine();
    std::optional<qint64> paused;
    if (auto line = state_->program().debugPausedLine()) paused = *line;
    if (paused != editor_->debugPausedLine()) editor_->setDebugPausedLine(paused);
    std::vector<BreakpointMark> marks;
    const std::string file = state_->editor().currentFileName().toStdString();
    for (const Breakpoint& b : engine.breakpoints())
        if (b.fileName == file) marks.push_back({int(b.line), b.isEnabled});
    editor_->setBreakpointMarks(std::move(marks));
}

void MainWindow::followPausedFile() {
    const DebugEngine& engine = state_->program().debugEngine();
    const std::string& name = engine.currentFileName();
    if (name == lastPausedFile) return;
    lastPausedFile = name;
    if (!engine.isDebugging() || name.empty()) return;
    const QString file = QString::fromStdString(name);
    if (file == state_->editor().currentFileName()) return;
    state_->openFileNamed(file);
}

QWidget* MainWindow::editorAreaContent() const {
    return area->currentWidget();
}

void MainWindow::showEditorArea() {
    const EditorMode mode = state_->editor().editorMode();
    const bool tabs = !state_->openTabs().empty();
    tabBar_->setVisible(tabs);
    if (mode == EditorMode::projectSettings) {
        if (!qobject_cast<ProjectSettingsView*>(page)) {
            delete page;
            page = new ProjectSettingsView(*state_, router, area);
            area->addWidget(page);
        }
        area->setCurrentWidget(page);
        findBar_->hide();
        return;
    }
    if (mode == EditorMode::styleEditor) {
        if (!qobject_cast<StyleEditorView*>(page)) {
            delete page;
            page = new StyleEditorView(*state_, area);
            area->addWidget(page);
        }
        area->setCurrentWidget(page);
        findBar_->hide();
        return;
    }
    if (mode == EditorMode::form && tabs) {
        if (!qobject_cast<FormEditorView*>(page)) {
            delete page;
            auto* designer = new FormEditorView(state_->formDesignState(), area);
            AppState* state = state_.get();
            designer->setStyleSheetSource([state] { return &state->styleSheet(); });
            connect(state, &AppState::formsChanged, designer, &FormEditorView::reload);
            connect(state, &AppState::formSelectionChanged, designer, &FormEditorView::reload);
            connect(state, &AppState::styleSheetChanged, designer, [designer] { designer->canvas().update(); });
            page = designer;
            area->addWidget(page);
        }
        area->setCurrentWidget(page);
        findBar_->hide();
        return;
    }
    // Leaving a page discards it: coming back loads it anew.
    if (page) {
        page->deleteLater();
        area->removeWidget(page);
        page = nullptr;
    }
    area->setCurrentWidget(tabs ? static_cast<QWidget*>(editor_) : placeholder);
    if (!tabs) findBar_->hide();
}

void MainWindow::refreshLayout() {
    navigator_->setVisible(state_->windowLayout().showNavigator());
    const bool inspecting = state_->windowLayout().showInspector();
    if (inspecting && !inspectorView_) {
        inspectorView_ = new InspectorView(*state_, inspector_);
        inspector_->layout()->addWidget(inspectorView_);
    } else if (!inspecting && inspectorView_) {
        inspectorView_->hide();
        inspectorView_->deleteLater();
        inspectorView_ = nullptr;
    }
    inspector_->setVisible(inspecting);
}

void MainWindow::handle(Command command) {
    AppState& s = *state_;
    switch (command) {
    case Command::newFile:
        s.newFile();
        break;
    case Command::openFile:
        s.openFile();
        break;
    case Command::saveFile:
        s.saveFile();
        break;
    case Command::saveFileAs:
        s.saveFileAs();
        break;
    case Command::projectSettings:
        s.openProjectSettings();
        break;
    case Command::find:
        findTrigger = !findTrigger;
        // The code editor's find bar answers it while the editor shows.
        if (editorAreaContent() == editor_) findBar_->open();
        break;
    case Command::run:
        s.program().runCommand();
        break;
    case Command::runDebug:
        s.program().runAndDebugFromFirstLine();
        break;
    case Command::stop:
        s.program().stop();
        break;
    case Command::clearConsole:
        s.program().setConsoleOutput(QString());
        s.program().setConsoleErrors({});
        break;
    case Command::exportApp:
        // As the toolbar's button: never while a program runs, whose dialogue it would land in.
        if (!s.project().projectURL().isEmpty() && !s.program().isRunning()) {
            auto* sheet = new ExportAppView(s, this);
            sheet->setAttribute(Qt::WA_DeleteOnClose);
            sheet->setWindowModality(Qt::WindowModal);
            sheet->show();
        }
        break;
    case Command::toggleNavigator:
        s.windowLayout().setShowNavigator(!s.windowLayout().showNavigator());
        break;
    case Command::toggleConsole:
        s.windowLayout().setBottomPanel(BottomPanel::console);
        break;
    case Command::toggleDebugger:
        s.windowLayout().setBottomPanel(BottomPanel::debugger);
        break;
    case Command::toggleInspector:
        s.windowLayout().setShowInspector(!s.windowLayout().showInspector());
        break;
    case Command::toggleClaudeChat:
        s.windowLayout().setBottomPanel(BottomPanel::chat);
        // The question typed next goes to the chat, never into the program.
        if (auto* input = bottom->findChild<QWidget*>(QStringLiteral("chatInput")))
            input->setFocus(Qt::ShortcutFocusReason);
        break;
    }
}

void MainWindow::openProject() {
    if (opened) return;
    opened = true;
    if (!folder.isEmpty()) state_->openProject(folder);
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    openProject();
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // The user comes back from another program, which may have saved an open file: the editor shows the
    // file as it is before anything is run or saved. After the event, so a question never opens inside
    // the window system's activation.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        QTimer::singleShot(0, this, [this] {
            if (opened) state_->takeChangesOnDisk(false);
        });
}

void MainWindow::wireMail() {
    auto* navigator = static_cast<ProjectNavigatorView*>(navigator_);
    auto* mail = new MailInboxView(state_->mail());
    connect(mail, &MailInboxView::settingsRequested, &router, [this] { router.openSettings(); });
    navigator->setMailView(mail);
    // The first switch to the mail side fetches and starts the refresh timer; after a fetch has ended the
    // switch does neither (opening a project with stored mail starts over).
    connect(navigator, &ProjectNavigatorView::mailRefreshRequested, &state_->mail(),
            &MailClientState::restartMailRefreshTimer);
    connect(&state_->mail(), &MailClientState::mailChanged, navigator,
            [this, navigator] { navigator->setMailFetched(state_->mail().mailLastRefresh().has_value()); });
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!state_->prepareToClose()) {
        event->ignore();
        return;
    }
    // The refresh timer stops and mail transfers are abandoned: closing never waits for a server.
    state_->mail().stopMail();
    state_->saveProjectConfig();
    event->accept();
}

} // namespace tolvarine
