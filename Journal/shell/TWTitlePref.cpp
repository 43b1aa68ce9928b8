/*
 * Edits the title page of one journal, the folder in m_pathStart, and writes it back to the page
 * file there. Loading the window, reverting and choosing another journal all end in resetAction,
 * which refills the view through insertPageText from the current m_pathStart. Typing and a new
 * background colour both report through textDidChange. saveAction writes text and colour together,
 * then redisplays the page in the journal and disables the buttons.
 */
#include "TWTitlePref.h"

#include "PlAlert.h"
#include "PlFileUtil.h"
#include "PlRichText.h"
#include "PlWindowDescriptionLoader.h"
#include "TWJournal.h"
#include "TWJournalPrefs.h"
#include "TWTitleUtil.h"

#include <QColorDialog>
#include <QDir>
#include <QFileInfo>
#include <QTextCursor>
#include <QTextDocument>

using Loader = PlWindowDescriptionLoader;

TWTitlePref::TWTitlePref(QObject* parent) : TWJournalPageEditor(parent)
{
    setObjectName(QStringLiteral("titlePref"));
}

TWTitlePref::~TWTitlePref()
{
    // The preferences' reference is cleared only if it still names this editor, so another one set
    // since then stays registered.
    if (m_prefs && m_prefs->titlePref() == this)
        m_prefs->setTitlePref(nullptr);
}

void TWTitlePref::setTWJournal(TWJournal* journal)
{
    m_twJournal = journal;
}

bool TWTitlePref::loadDescription()
{
    // The view class must be known to the loader before the description is loaded, since
    // connectOutlets looks for an outlet of that type.
    Loader::registerClass<TWTitlePageView>();
    return TWJournalPageEditor::loadDescription(
        descriptionName(), [this](QWidget* root) { connectOutlets(root); }, [this] { awakeFromNib(); });
}

void TWTitlePref::connectOutlets(QWidget* root)
{
    m_titlePageView = Loader::outlet<TWTitlePageView>(root, QStringLiteral("titlePageView"));
    if (m_saveButton)
        connect(m_saveButton, &QPushButton::clicked, this, [this] { saveAction(); });
    if (m_revertButton)
        connect(m_revertButton, &QPushButton::clicked, this, &TWTitlePref::resetAction);
    if (auto* background = root->findChild<QPushButton*>(QStringLiteral("backgroundButton")))
        connect(background, &QPushButton::clicked, this, [this] {
            if (!m_titlePageView)
                return;
            const QColor colour =
                QColorDialog::getColor(m_titlePageView->backgroundColor(), m_window, tr("Background Colour"),
                                       QColorDialog::DontUseNativeDialog);
            changeBackgroundColor(colour);
        });
    if (m_titlePageView)
        connect(m_titlePageView, &QTextEdit::textChanged, this, &TWTitlePref::textDidChange);
    // activated is emitted only for a choice by the user, so filling the popup or setting its
    // index from code does not start a journal switch.
    if (m_journalNamePopup)
        connect(m_journalNamePopup, &QComboBox::activated, this, &TWTitlePref::selectJournal);
}

void TWTitlePref::awakeFromNib()
{
    if (!m_window)
        return;
    // The last argument is -1 when the current folder is not among the listed paths. The window is
    // prepared before resetAction puts the page into it.
    prepareWindow(frameAutosaveName(), m_titlePageView, m_journals, int(m_journalPaths.indexOf(m_pathStart)));
    resetAction();
}

void TWTitlePref::insertPageText()
{
    if (!m_titlePageView)
        return;
    // The journal's page file, an old ".jnts" one converted first; none gives the default page.
    const QString path = TWTitleUtil::sharedInstance().titlePagePathForJournal(m_pathStart);
    QColor background;
    const PlAttributedString page =
        TWTitleUtil::sharedInstance().textForTitleWithName(QString(), path, &background);
    // A page that brings no valid colour is shown on white, which also replaces the colour left by
    // the journal shown before.
    m_titlePageView->setBackgroundColor(background.isValid() ? background : QColor(Qt::white));
    QTextCursor cursor(m_titlePageView->document());
    cursor.movePosition(QTextCursor::End);
    PlRichText::insertText(page, cursor);
}

void TWTitlePref::selectJournal()
{
    if (!m_journalNamePopup)
        return;
    const int index = int(m_journals.indexOf(m_journalNamePopup->currentText()));
    // Text that matches no journal gives -1, and the names may outnumber the paths; in either case
    // the current journal stays.
    if (index < 0 || index >= m_journalPaths.size())
        return;
    // The chosen journal's folder beside the current one.
    setPathStart(
        QFileInfo(m_pathStart).dir().filePath(PlFileUtil::lastPathComponent(m_journalPaths.at(index))));
    resetAction();
}

bool TWTitlePref::saveAction()
{
    if (!m_titlePageView)
        return false;
    const QString path = QDir(m_pathStart).filePath(TWTitleUtil::titlePageFileName);
    QString error;
    // When writing fails, the user sees the path and the error, and the method returns before the
    // buttons are disabled, so the edited text stays in the view and saving can be tried again.
    if (!TWTitleUtil::writeTitlePageFile(path, PlRichText::fromTextDocument(m_titlePageView->document()),
                                         m_titlePageView->backgroundColor(), &error)) {
        PlAlert alert(QStringLiteral("Could Not Save Title Page"),
                      QStringLiteral("The title page could not be written to \"%1\": %2").arg(path, error),
                      {QStringLiteral("OK")});
        alert.runModal();
        return false;
    }
    TWJournalPrefs::redisplayTitlePageOf(m_twJournal);
    setButtonsEnabled(false);
    return true;
}

void TWTitlePref::resetAction()
{
    refill(m_titlePageView, [this] { insertPageText(); });
}

void TWTitlePref::changeBackgroundColor(const QColor& colour)
{
    // A cancelled colour dialog returns an invalid colour, which ends here without marking the
    // page as changed.
    if (!m_titlePageView || !colour.isValid())
        return;
    m_titlePageView->setBackgroundColor(colour);
    textDidChange();
}
