#pragma once

#include "TWJournalPageEditor.h"
#include "TWTitlePageView.h"

#include <QPointer>
#include <QString>
#include <QStringList>

class TWJournal;

// The title page editor (window description "TitlePref"): a journal's title page as free rich
// text with pictures and a background colour. Save writes the journal's "PenloftTitlePage.plist"
// through the title page utility and has the main window show the new page when no entry is
// selected. The window is not modal: the other windows keep working while it is open. Closing it
// drops unsaved changes and deletes the editor, which then clears the preferences window's
// reference.
class TWTitlePref : public TWJournalPageEditor
{
    Q_OBJECT

public:
    static QString descriptionName() { return QStringLiteral("TitlePref"); }
    static QString frameAutosaveName() { return QStringLiteral("Title Page Template Window"); }

    explicit TWTitlePref(QObject* parent = nullptr);
    ~TWTitlePref() override;

    // Loads "TitlePref" and fills it for pathStart(); false when it cannot be loaded (logged).
    bool loadDescription();

    // The folder of the journal being edited.
    QString pathStart() const { return m_pathStart; }
    void setPathStart(const QString& path) { m_pathStart = path; }
    QStringList journals() const { return m_journals; }
    void setJournals(const QStringList& journals) { m_journals = journals; }
    // The main controller whose window shows the page after a save.
    void setTWJournal(TWJournal* journal);
    QStringList journalPaths() const { return m_journalPaths; }
    void setJournalPaths(const QStringList& paths) { m_journalPaths = paths; }

    void selectJournal();
    // The page of the journal (or the default page) into the view.
    void insertPageText();
    // Writes the page; false, with an alert and Save still enabled, when it cannot be written.
    bool saveAction();
    void resetAction();
    // The background colour panel; a change counts as an edit.
    void changeBackgroundColor(const QColor& colour);

    TWTitlePageView* titlePageView() const { return m_titlePageView; }

private:
    void connectOutlets(QWidget* root);
    void awakeFromNib();

    QPointer<TWTitlePageView> m_titlePageView;
    QPointer<TWJournal> m_twJournal;
    QString m_pathStart;
    QStringList m_journals;
    QStringList m_journalPaths;
};
