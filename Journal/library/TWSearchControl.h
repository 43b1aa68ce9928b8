#pragma once

#include "TWSearchPass.h"
#include "TWTagContainerView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QString>
#include <QTableView>
#include <QVariantMap>

#include <memory>

class PFEntry;
class QTimer;
class TWCryptoUtil;
class TWEntryView;
class TWJournal;
class TWSearchResultsModel;

// One row of the results: the match as the pass found it, the entry object made for it when the
// row is first selected or replaced, and whether it was replaced.
struct SearchResultRecord
{
    TWSearchHit hit;
    qsizetype boldLength = 0; // the emphasised characters of the excerpt
    std::shared_ptr<PFEntry> entry;
    bool replaced = false;

    bool inEntry() const { return hit.kind == TWSearchHit::InSessionText; }
    bool inNote() const { return hit.kind == TWSearchHit::InNote; }
};

// The search-and-replace window's controller ("JournalSearch"): the main controller creates it
// when the window is first opened, gives it its back pointer and brings its window to the front;
// the toolbar's search field puts its term into termField() and runs searchFilesForString(). The
// controller goes away with its window, storing its settings first.
//
// A search runs on worker threads (TWSearchPass); the window shows a count while it runs, and
// the sorted results when it ends. Replace writes into the stored entry packages: each package is
// read again just before, and a match whose characters changed since the search is left alone
// (docs/search.md).
class TWSearchControl : public QObject
{
    Q_OBJECT

public:
    static QString descriptionName() { return QStringLiteral("JournalSearch"); }
    // The scope items' tags.
    static constexpr int everyJournalScope = 29;
    static constexpr int currentJournalScope = 30;

    // Reads the settings (the older forms are deleted unread).
    explicit TWSearchControl(QObject* parent = nullptr);
    // Stops a running search and clears the main controller's reference; the window goes too.
    ~TWSearchControl() override;

    // Loads "JournalSearch" with this controller as owner; false when it cannot be loaded.
    bool loadDescription();

    TWJournal* twJournal() const;
    // Also prepares the window with the main controller's state (toolbar term, library).
    void setTWJournal(TWJournal* journal);

    QWidget* window() const { return m_window; }
    QLineEdit* termField() const { return m_termField; }
    QLineEdit* replaceField() const { return m_replaceField; }
    QPushButton* replaceButton() const { return m_replaceButton; }
    QPushButton* searchButton() const { return m_searchButton; }
    QComboBox* scopePopup() const { return m_scopePopup; }
    QCheckBox* entriesCheckbox() const { return m_entriesCheckbox; }
    QCheckBox* notesCheckbox() const { return m_notesCheckbox; }
    QCheckBox* subjectsCheckbox() const { return m_subjectsCheckbox; }
    QComboBox* searchTypePopup() const { return m_searchTypePopup; }
    QComboBox* wholeWordPopup() const { return m_wholeWordPopup; }
    QCheckBox* caseCheckbox() const { return m_caseCheckbox; }
    TWTagContainerView* tagsSelectorView() const { return m_tagsSelectorView; }
    QTableView* resultsTable() const { return m_resultsTable; }
    QLabel* progressText() const { return m_progressText; }
    void showWindow();

    QVariantMap searchSettings() const { return m_searchSettings; }
    const QList<SearchResultRecord>& searchResults() const { return m_searchResults; }
    bool isSearching() const { return m_pass != nullptr; }
    // The running search's pass, or null.
    const TWSearchPass* searchPass() const { return m_pass.get(); }
    // The term of the search that ran last (running, ended or refused).
    QString lastSearchedTerm() const { return m_query.term; }

    // Tag strip actions.
    void changeFilterMode(int state);
    void changeTagFilters(qint64 tagID, int state);

    // The window's search command: the term field's text, or clearing the results.
    void searchFiles();
    void searchFilesForString(const QString& term);
    void searchFilesForString(const QString& term, int scope, unsigned components, int searchType,
                              unsigned options, int matchCriterion);
    // Stops a running search; the results found so far are shown.
    void stopSearch();
    void clearSearch();
    void updateProgressTextForString(const QString& term);

    void replaceAction();

    // A stored position of a text in the editor's or note view's document, which may hold
    // characters of its own around tables.
    static std::pair<int, int> documentRangeForStoredRange(const QString& documentText,
                                                           const QString& storedText, int location,
                                                           int length);

    // The range in the view's document of a range of the text it shows, counted as stored.
    static std::pair<int, int> documentRange(const TWEntryView* view, int location, int length);

signals:
    // A search ended (finished or stopped) and its results are in the table.
    void searchDidEnd();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void readSettings();
    void storeSettings();
    void prepareWindow();
    void takeSettingsIntoControls();
    unsigned componentsFromCheckboxes() const;
    void setSearching(bool searching);
    void passFinished();
    void showPassResults(QList<TWSearchHit> hits);
    void reportPassProblems(const TWSearchPass& pass);
    static std::optional<QByteArray> searchKey();
    void tableViewSelectionDidChange();
    void showRecord(SearchResultRecord& record);
    // Replaces the rows of one package (all of it or nothing when it cannot be written); the
    // number replaced.
    int replaceInPackage(const QList<int>& rows, const QString& replacement, const TWSearchMatcher& matcher,
                         TWCryptoUtil& crypto, bool& keyRefused);
    // Replaces the rows of one text of the entry in memory; the rows replaced.
    QList<int> replaceInText(PFEntry& entry, TWSearchHit::Kind kind, int index,
                             const QList<int>& rowsLastFirst, const QString& replacement,
                             const TWSearchMatcher& matcher, TWCryptoUtil& crypto, bool& keyRefused);
    // `renamedSessions`: the sessions whose titles were replaced.
    void reloadShownCopies(const QString& packagePath, const QSet<int>& renamedSessions);
    bool settleShownEntry();

    QPointer<TWJournal> m_twJournal;
    QPointer<QWidget> m_window;
    QPointer<QLineEdit> m_termField;
    QPointer<QLineEdit> m_replaceField;
    QPointer<QPushButton> m_replaceButton;
    QPointer<QPushButton> m_searchButton;
    QPointer<QPushButton> m_allTagsButton;
    QPointer<QComboBox> m_scopePopup;
    QPointer<QCheckBox> m_entriesCheckbox;
    QPointer<QCheckBox> m_notesCheckbox;
    QPointer<QCheckBox> m_subjectsCheckbox;
    QPointer<QComboBox> m_searchTypePopup;
    QPointer<QComboBox> m_wholeWordPopup;
    QPointer<QCheckBox> m_caseCheckbox;
    QPointer<TWTagContainerView> m_tagsSelectorView;
    QPointer<QTableView> m_resultsTable;
    QPointer<QLabel> m_progressText;
    QPointer<QProgressBar> m_progressSpinner;

    QList<SearchResultRecord> m_searchResults;
    QVariantMap m_searchSettings;
    TWSearchResultsModel* m_model = nullptr;

    TWSearchQuery m_query; // of the running search, then of the results shown
    TWSearchPass::Handle m_pass;
    QTimer* m_progressTimer = nullptr;
    int m_shownCount = -1;
    bool m_settingsStored = false;
    bool m_inSelectionChange = false;
};
