#pragma once

#include "TWHeaderTemplate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QWidget>

class TWJournalPrefs;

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
class TWHeaderPref : public QObject
{
    Q_OBJECT

public:
    static QString descriptionName() { return QStringLiteral("HeaderPref"); }
    static QString frameAutosaveName() { return QStringLiteral("Header Template Window"); }

    explicit TWHeaderPref(QObject* parent = nullptr);
    ~TWHeaderPref() override;

    // Loads "HeaderPref" and fills it for currentJournal(); false when it cannot be loaded (logged).
    bool loadDescription();
    QWidget* window() const { return m_window; }

    TWJournalPrefs* prefs() const;
    void setPrefs(TWJournalPrefs* prefs);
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
    void closeAction();
    void textDidChange();

    TWHeaderTemplate* headerTemplate() const { return m_headerTemplate; }
    QComboBox* journalNamePopup() const { return m_journalNamePopup; }
    QPushButton* saveButton() const { return m_saveButton; }
    QPushButton* revertButton() const { return m_revertButton; }
    QCheckBox* oneLineHeaderCheckbox() const { return m_oneLineHeaderCheckbox; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void connectOutlets(QWidget* root);
    void awakeFromNib();
    void setButtonsEnabled(bool enabled);
    // Replaces the sample without counting it as an edit.
    void refill();

    QPointer<QWidget> m_window;
    QPointer<TWHeaderTemplate> m_headerTemplate;
    QPointer<QComboBox> m_journalNamePopup;
    QPointer<QPushButton> m_saveButton;
    QPointer<QPushButton> m_revertButton;
    QPointer<QCheckBox> m_oneLineHeaderCheckbox;
    QPointer<TWJournalPrefs> m_prefs;
    QString m_currentJournal;
    QStringList m_journals;
    bool m_filling = false;
    bool m_closing = false;
};
