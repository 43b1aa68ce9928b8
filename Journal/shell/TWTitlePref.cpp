#include "TWTitlePref.h"

#include "PlAlert.h"
#include "PlFileUtil.h"
#include "PlRichText.h"
#include "PlWindowDescriptionLoader.h"
#include "PlWindowFrame.h"
#include "TWJournalPrefs.h"
#include "TWTitleUtil.h"

#include <QColorDialog>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QScreen>
#include <QTextCursor>
#include <QTextDocument>

using Loader = PlWindowDescriptionLoader;

TWTitlePref::TWTitlePref(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("titlePref"));
}

TWTitlePref::~TWTitlePref()
{
    if (m_prefs && m_prefs->titlePref() == this)
        m_prefs->setTitlePref(nullptr);
    if (m_window)
        m_window->deleteLater();
}

TWJournalPrefs* TWTitlePref::prefs() const
{
    return m_prefs;
}

void TWTitlePref::setPrefs(TWJournalPrefs* prefs)
{
    m_prefs = prefs;
}

bool TWTitlePref::loadDescription()
{
    Loader::registerClass<TWTitlePageView>();
    Loader::Owner owner;
    owner.connectOutlets = [this](QWidget* root) { connectOutlets(root); };
    owner.awakeFromNib = [this] { awakeFromNib(); };
    return Loader::load(descriptionName(), nullptr, owner) && m_window;
}

void TWTitlePref::connectOutlets(QWidget* root)
{
    m_window = root;
    m_titlePageView = Loader::outlet<TWTitlePageView>(root, QStringLiteral("titlePageView"));
    m_journalNamePopup = Loader::outlet<QComboBox>(root, QStringLiteral("journalNamePopup"));
    m_saveButton = Loader::outlet<QPushButton>(root, QStringLiteral("saveButton"));
    m_revertButton = Loader::outlet<QPushButton>(root, QStringLiteral("revertButton"));
    if (auto* save = m_saveButton.data())
        connect(save, &QPushButton::clicked, this, [this] { saveAction(); });
    if (auto* revert = m_revertButton.data())
        connect(revert, &QPushButton::clicked, this, &TWTitlePref::resetAction);
    if (auto* close = root->findChild<QPushButton*>(QStringLiteral("closeButton")))
        connect(close, &QPushButton::clicked, this, &TWTitlePref::closeAction);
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
    if (m_journalNamePopup)
        connect(m_journalNamePopup, &QComboBox::activated, this, &TWTitlePref::selectJournal);
}

void TWTitlePref::awakeFromNib()
{
    if (!m_window)
        return;
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_window->installEventFilter(this);
    if (m_journalNamePopup) {
        m_journalNamePopup->clear();
        m_journalNamePopup->addItems(m_journals);
        m_journalNamePopup->setCurrentIndex(int(m_journalPaths.indexOf(m_pathStart)));
    }
    if (m_titlePageView)
        m_titlePageView->document()->setDocumentMargin(4.0);
    // Centred the first time; afterwards where the user left it.
    m_window->adjustSize();
    if (QScreen* screen = m_window->screen())
        m_window->move(screen->availableGeometry().center() - m_window->rect().center());
    PlWindowFrame::setFrameAutosaveName(m_window, frameAutosaveName());
    refill();
    setButtonsEnabled(false);
}

void TWTitlePref::refill()
{
    m_filling = true;
    if (m_titlePageView) {
        m_titlePageView->clear();
        m_titlePageView->setCurrentCharFormat(QTextCharFormat());
    }
    insertPageText();
    m_filling = false;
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
    if (!TWTitleUtil::writeTitlePageFile(path, PlRichText::fromTextDocument(m_titlePageView->document()),
                                         m_titlePageView->backgroundColor(), &error)) {
        PlAlert alert(QStringLiteral("Could Not Save Title Page"),
                      QStringLiteral("The title page could not be written to \"%1\": %2").arg(path, error),
                      {QStringLiteral("OK")});
        alert.runModal();
        return false;
    }
    if (m_prefs)
        m_prefs->redisplayTitlePage();
    setButtonsEnabled(false);
    return true;
}

void TWTitlePref::resetAction()
{
    refill();
    setButtonsEnabled(false);
}

void TWTitlePref::closeAction()
{
    if (m_window)
        m_window->close();
}

void TWTitlePref::textDidChange()
{
    if (!m_filling)
        setButtonsEnabled(true);
}

void TWTitlePref::changeBackgroundColor(const QColor& colour)
{
    if (!m_titlePageView || !colour.isValid())
        return;
    m_titlePageView->setBackgroundColor(colour);
    textDidChange();
}

void TWTitlePref::setButtonsEnabled(bool enabled)
{
    if (m_saveButton)
        m_saveButton->setEnabled(enabled);
    if (m_revertButton)
        m_revertButton->setEnabled(enabled);
}

bool TWTitlePref::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Close) {
        m_window->hide();
        deleteLater();
    }
    return QObject::eventFilter(watched, event);
}
