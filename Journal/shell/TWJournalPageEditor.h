#pragma once

#include <QComboBox>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QTextEdit;
class TWJournalPrefs;

// What the header style editor and the title page editor share: a window with a journal popup,
// a text view, Save and Revert (enabled by an edit, disabled by either) and Close; the window
// opens centred the first time and where the user left it afterwards; closing it in any way drops
// unsaved changes and deletes the editor.
class TWJournalPageEditor : public QObject
{
    Q_OBJECT

public:
    explicit TWJournalPageEditor(QObject* parent = nullptr);
    ~TWJournalPageEditor() override;

    QWidget* window() const { return m_window; }
    TWJournalPrefs* prefs() const;
    void setPrefs(TWJournalPrefs* prefs);

    void closeAction();
    // An edit of the text: Save and Revert become enabled (not while the editor fills the view).
    void textDidChange();

    QComboBox* journalNamePopup() const { return m_journalNamePopup; }
    QPushButton* saveButton() const { return m_saveButton; }
    QPushButton* revertButton() const { return m_revertButton; }

protected:
    // Loads the description `name` with this editor as owner: `connect` finds the editor's own
    // outlets (the shared ones are found before it), `awake` fills the window.
    bool loadDescription(const QString& name, const std::function<void(QWidget*)>& connect,
                         const std::function<void()>& awake);
    // The shared part of the window's set-up: the popup lists `journals` with `current` selected,
    // the view gets its margin, the window its place and frame name.
    void prepareWindow(const QString& frameName, QTextEdit* view, const QStringList& journals, int current);
    // Empties the view and fills it again without counting it as an edit; both buttons are
    // disabled after.
    void refill(QTextEdit* view, const std::function<void()>& fill);
    void setButtonsEnabled(bool enabled);
    // The window is closing (any way it closes); the editor is deleted afterwards.
    virtual void windowWillClose() {}

    bool eventFilter(QObject* watched, QEvent* event) override;

    QPointer<QWidget> m_window;
    QPointer<QComboBox> m_journalNamePopup;
    QPointer<QPushButton> m_saveButton;
    QPointer<QPushButton> m_revertButton;
    QPointer<TWJournalPrefs> m_prefs;
    bool m_filling = false;

private:
    bool m_closing = false;
};
