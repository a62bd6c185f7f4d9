#pragma once
// The documentation window: a row of six guide tabs, a search row and the guide page in a text browser.
// The search marks every occurrence of the typed term in the page (ignoring case, overlapping matches
// counted), shows "current/count" or "No results", and moves through the marks with wrap-around.
//
// Interface for the app shell: `new DocumentationWindow` (at least 700 x 500), shown by Help >
// "Documentation", the toolbar and the welcome window; the `switchDocTab` command calls
// `selectTab(DocTab)`. Links to other guides open inside the window; web links open in the browser.

#include "app/welcome/DocumentSearch.h"
#include "app/welcome/DocumentationPages.h"

#include <QWidget>
#include <map>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QTextBrowser;

namespace tolvarine {

namespace pages {
class SymbolButton;
}

class DocumentationWindow : public QWidget {
    Q_OBJECT
public:
    explicit DocumentationWindow(QWidget* parent = nullptr);

    DocTab selectedTab() const { return selected; }
    int matchCount() const { return int(matches.size()); }
    // 1-based number of the current mark; 0 when there is none.
    int currentMatch() const { return matches.isEmpty() ? 0 : current + 1; }
    QString searchText() const;
    void setSearchText(const QString& text);
    QTextBrowser* browser() const { return page; }

public Q_SLOTS:
    // A tab that is already selected changes nothing; another one empties the search and loads its guide.
    void selectTab(DocTab tab);
    void performSearch();
    void nextMatch();
    void previousMatch();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadTab(DocTab tab);
    void showMarks();
    void updateSearchRow();

    DocTab selected = DocTab::language;
    QList<SearchMatch> matches;
    int current = 0;
    std::map<DocTab, QAbstractButton*> tabButtons;
    QLineEdit* field = nullptr;
    QLabel* counter = nullptr;
    pages::SymbolButton* previousButton = nullptr;
    pages::SymbolButton* nextButton = nullptr;
    pages::SymbolButton* clearButton = nullptr;
    QTextBrowser* page = nullptr;
};

} // namespace tolvarine
