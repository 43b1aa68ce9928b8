#pragma once

#include "TWHeaderTemplate.h"
#include "TWJournalPageEditor.h"

#include <QCheckBox>
#include <QPointer>
#include <QString>
#include <QStringList>

// The header style editor (window description "HeaderPref"): a journal's header, subject line,
// time line and body text shown as a sample that the user may restyle but not rewrite, and the
// background colour of its new entries. Save turns the styled sample back into the journal's style
// keys ("Header Attributes", "Subject Attributes", "Time Attributes", "Text Attributes",
// "Background Color", each followed by the journal's title), which the header utility reads; the
// one-line box writes "One Line Header " + title at once.
//
// The preferences window opens it (editHeaderTemplate) and runs its window application-modal;
// closing the window in any way ends that run as Close does, drops unsaved changes and deletes the
// editor, which then clears the preferences window's reference.
class TWHeaderPref : public TWJournalPageEditor
{
    Q_OBJECT

public:
    static QString descriptionName() { return QStringLiteral("HeaderPref"); }
    static QString frameAutosaveName() { return QStringLiteral("Header Template Window"); }

    explicit TWHeaderPref(QObject* parent = nullptr);
    ~TWHeaderPref() override;

    // Loads "HeaderPref" and fills it for currentJournal(); false when it cannot be loaded (logged).
    bool loadDescription();

    QString currentJournal() const { return m_currentJournal; }
    void setCurrentJournal(const QString& journal) { m_currentJournal = journal; }
    QStringList journals() const { return m_journals; }
    void setJournals(const QStringList& journals) { m_journals = journals; }

    // The popup: that journal's styles, unsaved changes dropped.
    void selectJournal();
    // The sample from the journal's stored styles.
    void insertHeaderFromDefaults();
    void headerOnOneLineAction();
    void saveAction();
    // Revert.
    void resetAction();

    TWHeaderTemplate* headerTemplate() const { return m_headerTemplate; }
    QCheckBox* oneLineHeaderCheckbox() const { return m_oneLineHeaderCheckbox; }

protected:
    void windowWillClose() override;

private:
    void connectOutlets(QWidget* root);
    void awakeFromNib();

    QPointer<TWHeaderTemplate> m_headerTemplate;
    QPointer<QCheckBox> m_oneLineHeaderCheckbox;
    QString m_currentJournal;
    QStringList m_journals;
};
