/*
 * Runs an editor window that a subclass loads and fills: loadDescription() stores the window and
 * the shared controls, and prepareWindow() must come after it succeeds, since it uses the window
 * unchecked. refill() sets a flag around programmatic changes, so that textDidChange() reacts only
 * to other edits. prepareWindow() also installs the event filter through which a close of the
 * window leads to the deletion of the editor.
 */
#include "TWJournalPageEditor.h"

#include "PlWindowDescriptionLoader.h"
#include "PlWindowFrame.h"
#include "TWJournalPrefs.h"

#include <QEvent>
#include <QScreen>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextEdit>

using Loader = PlWindowDescriptionLoader;

TWJournalPageEditor::TWJournalPageEditor(QObject* parent) : QObject(parent) {}

TWJournalPageEditor::~TWJournalPageEditor()
{
    if (m_window)
        m_window->deleteLater();
}

TWJournalPrefs* TWJournalPageEditor::prefs() const
{
    return m_prefs;
}

void TWJournalPageEditor::setPrefs(TWJournalPrefs* prefs)
{
    m_prefs = prefs;
}

bool TWJournalPageEditor::loadDescription(const QString& name, const std::function<void(QWidget*)>& connect,
                                          const std::function<void()>& awake)
{
    Loader::Owner owner;
    owner.connectOutlets = [this, connect](QWidget* root) {
        m_window = root;
        m_journalNamePopup = Loader::outlet<QComboBox>(root, QStringLiteral("journalNamePopup"));
        m_saveButton = Loader::outlet<QPushButton>(root, QStringLiteral("saveButton"));
        m_revertButton = Loader::outlet<QPushButton>(root, QStringLiteral("revertButton"));
        if (auto* close = root->findChild<QPushButton*>(QStringLiteral("closeButton")))
            QObject::connect(close, &QPushButton::clicked, this, &TWJournalPageEditor::closeAction);
        connect(root);
    };
    owner.awakeFromNib = awake;
    // Success needs both a loaded description and a window stored by connectOutlets; false tells
    // the caller not to go on to prepareWindow().
    return Loader::load(name, nullptr, owner) && m_window;
}

void TWJournalPageEditor::prepareWindow(const QString& frameName, QTextEdit* view,
                                        const QStringList& journals, int current)
{
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_window->installEventFilter(this);
    if (m_journalNamePopup) {
        m_journalNamePopup->clear();
        m_journalNamePopup->addItems(journals);
        m_journalNamePopup->setCurrentIndex(current);
    }
    if (view)
        view->document()->setDocumentMargin(4.0);
    // Centred the first time; afterwards where the user left it.
    m_window->adjustSize();
    // Half the window's size is taken off the screen's centre: with an available area of 1920 x
    // 1080 at (0, 0) and a 400 x 300 window, (959, 539) - (199, 149) gives (760, 390).
    if (QScreen* screen = m_window->screen())
        m_window->move(screen->availableGeometry().center() - m_window->rect().center());
    PlWindowFrame::setFrameAutosaveName(m_window, frameName);
}

void TWJournalPageEditor::refill(QTextEdit* view, const std::function<void()>& fill)
{
    m_filling = true;
    if (view) {
        view->clear();
        // clear() keeps the format for new text, so without this the refilled text could take on
        // the old one.
        view->setCurrentCharFormat(QTextCharFormat());
    }
    fill();
    m_filling = false;
    setButtonsEnabled(false);
}

void TWJournalPageEditor::closeAction()
{
    if (m_window)
        m_window->close();
}

void TWJournalPageEditor::textDidChange()
{
    if (!m_filling)
        setButtonsEnabled(true);
}

void TWJournalPageEditor::setButtonsEnabled(bool enabled)
{
    if (m_saveButton)
        m_saveButton->setEnabled(enabled);
    if (m_revertButton)
        m_revertButton->setEnabled(enabled);
}

bool TWJournalPageEditor::eventFilter(QObject* watched, QEvent* event)
{
    // deleteLater() leaves the editor alive until the event loop runs, so the flag keeps a second
    // close event from calling windowWillClose() again.
    if (watched == m_window && event->type() == QEvent::Close && !m_closing) {
        m_closing = true;
        windowWillClose();
        m_window->hide();
        deleteLater();
    }
    return QObject::eventFilter(watched, event);
}
