#include "TWHeaderPref.h"

#include "PlArchive.h"
#include "PlModal.h"
#include "PlRichText.h"
#include "PlUserDefaults.h"
#include "PlWindowDescriptionLoader.h"
#include "PlWindowFrame.h"
#include "TWDefaultsKeys.h"
#include "TWHeaderUtil.h"
#include "TWJournalPrefs.h"

#include <QDate>
#include <QEvent>
#include <QScreen>
#include <QTextDocument>

using Loader = PlWindowDescriptionLoader;

namespace {

PlUserDefaults& defaults()
{
    return PlUserDefaults::standard();
}

QColor storedBackgroundColour(const QString& journal)
{
    const QByteArray archived = defaults().dataForKey(TWDefaultsKeys::backgroundColor(journal));
    if (archived.isEmpty())
        return Qt::white;
    const std::optional<QVariant> value = PlArchive::unarchive(archived);
    if (value && value->metaType().id() == QMetaType::QColor && value->value<QColor>().isValid())
        return value->value<QColor>();
    return Qt::white;
}

} // namespace

TWHeaderPref::TWHeaderPref(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("headerPref"));
}

TWHeaderPref::~TWHeaderPref()
{
    if (m_prefs && m_prefs->headerPref() == this)
        m_prefs->setHeaderPref(nullptr);
    if (m_window)
        m_window->deleteLater();
}

TWJournalPrefs* TWHeaderPref::prefs() const
{
    return m_prefs;
}

void TWHeaderPref::setPrefs(TWJournalPrefs* prefs)
{
    m_prefs = prefs;
}

bool TWHeaderPref::loadDescription()
{
    Loader::registerClass<TWHeaderTemplate>();
    Loader::Owner owner;
    owner.connectOutlets = [this](QWidget* root) { connectOutlets(root); };
    owner.awakeFromNib = [this] { awakeFromNib(); };
    return Loader::load(descriptionName(), nullptr, owner) && m_window;
}

void TWHeaderPref::connectOutlets(QWidget* root)
{
    m_window = root;
    m_headerTemplate = Loader::outlet<TWHeaderTemplate>(root, QStringLiteral("headerTemplate"));
    m_journalNamePopup = Loader::outlet<QComboBox>(root, QStringLiteral("journalNamePopup"));
    m_saveButton = Loader::outlet<QPushButton>(root, QStringLiteral("saveButton"));
    m_revertButton = Loader::outlet<QPushButton>(root, QStringLiteral("revertButton"));
    m_oneLineHeaderCheckbox = Loader::outlet<QCheckBox>(root, QStringLiteral("oneLineHeaderCheckbox"));
    const auto onClick = [this, root](const char* name, void (TWHeaderPref::*action)()) {
        if (auto* button = root->findChild<QPushButton*>(QLatin1String(name)))
            connect(button, &QPushButton::clicked, this, action);
    };
    onClick("saveButton", &TWHeaderPref::saveAction);
    onClick("revertButton", &TWHeaderPref::resetAction);
    onClick("closeButton", &TWHeaderPref::closeAction);
    if (m_headerTemplate) {
        const auto onPanel = [this, root](const char* name, void (TWHeaderTemplate::*panel)()) {
            if (auto* button = root->findChild<QPushButton*>(QLatin1String(name)))
                connect(button, &QPushButton::clicked, m_headerTemplate, panel);
        };
        onPanel("fontButton", &TWHeaderTemplate::orderFrontFontPanel);
        onPanel("colorButton", &TWHeaderTemplate::orderFrontColorPanel);
        onPanel("backgroundButton", &TWHeaderTemplate::orderFrontBackgroundColorPanel);
        connect(m_headerTemplate, &QTextEdit::textChanged, this, &TWHeaderPref::textDidChange);
    }
    if (m_journalNamePopup)
        connect(m_journalNamePopup, &QComboBox::activated, this, &TWHeaderPref::selectJournal);
    if (m_oneLineHeaderCheckbox)
        connect(m_oneLineHeaderCheckbox, &QCheckBox::clicked, this, &TWHeaderPref::headerOnOneLineAction);
}

void TWHeaderPref::awakeFromNib()
{
    if (!m_window)
        return;
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_window->installEventFilter(this);
    if (m_journalNamePopup) {
        m_journalNamePopup->clear();
        m_journalNamePopup->addItems(m_journals);
        m_journalNamePopup->setCurrentIndex(int(m_journals.indexOf(m_currentJournal)));
    }
    if (m_headerTemplate)
        m_headerTemplate->document()->setDocumentMargin(4.0);
    // Centred the first time; afterwards where the user left it.
    m_window->adjustSize();
    if (QScreen* screen = m_window->screen())
        m_window->move(screen->availableGeometry().center() - m_window->rect().center());
    PlWindowFrame::setFrameAutosaveName(m_window, frameAutosaveName());
    refill();
    setButtonsEnabled(false);
}

void TWHeaderPref::refill()
{
    m_filling = true;
    if (m_headerTemplate) {
        m_headerTemplate->clear();
        m_headerTemplate->setCurrentCharFormat(QTextCharFormat());
    }
    insertHeaderFromDefaults();
    m_filling = false;
}

void TWHeaderPref::insertHeaderFromDefaults()
{
    if (m_oneLineHeaderCheckbox)
        m_oneLineHeaderCheckbox->setChecked(
            defaults().boolForKey(TWDefaultsKeys::oneLineHeader(m_currentJournal)));
    if (!m_headerTemplate)
        return;
    const PlAttributedString sample =
        TWHeaderUtil::sharedUtility().headerForDate(QDate::currentDate(), m_currentJournal, false, false);
    m_headerTemplate->setDocumentBackgroundColor(storedBackgroundColour(m_currentJournal));
    PlRichText::toTextDocument(sample, m_headerTemplate->document());
}

void TWHeaderPref::selectJournal()
{
    if (!m_journalNamePopup)
        return;
    setCurrentJournal(m_journalNamePopup->currentText());
    resetAction();
}

void TWHeaderPref::headerOnOneLineAction()
{
    defaults().setBool(m_oneLineHeaderCheckbox && m_oneLineHeaderCheckbox->isChecked(),
                       TWDefaultsKeys::oneLineHeader(m_currentJournal));
    refill();
    if (m_saveButton)
        m_saveButton->setEnabled(true);
}

void TWHeaderPref::saveAction()
{
    if (!m_headerTemplate)
        return;
    // The marks become letters first, so that "2026." or a hyphenated weekday is one word, the
    // way the header utility reads the header when it applies the styles.
    PlAttributedString text = PlRichText::fromTextDocument(m_headerTemplate->document());
    TWHeaderUtil::substituteWordTokens(text);
    const QString characters = text.text();
    QVariantList header;
    for (const TWWordRange& range : TWHeaderUtil::wordRanges(characters)) {
        const QString word = characters.mid(range.start, range.length);
        const TWTextAttributes attributes = TWTextAttributes::at(text, range.start);
        if (word == QLatin1String("Above")) {
            defaults().setObject(attributes.archivedData(), TWDefaultsKeys::textAttributes(m_currentJournal));
            break;
        }
        if (word == QLatin1String("Subject"))
            defaults().setObject(attributes.archivedData(),
                                 TWDefaultsKeys::subjectAttributes(m_currentJournal));
        else if (word == QLatin1String("Time"))
            defaults().setObject(attributes.archivedData(), TWDefaultsKeys::timeAttributes(m_currentJournal));
        else
            header.append(attributes.toVariant());
    }
    defaults().setObject(PlArchive::archivedData(QVariant(header)),
                         TWDefaultsKeys::headerAttributes(m_currentJournal));
    defaults().setObject(PlArchive::archivedData(QVariant(m_headerTemplate->documentBackgroundColor())),
                         TWDefaultsKeys::backgroundColor(m_currentJournal));
    setButtonsEnabled(false);
}

void TWHeaderPref::resetAction()
{
    refill();
    setButtonsEnabled(false);
}

void TWHeaderPref::closeAction()
{
    if (m_window)
        m_window->close();
}

void TWHeaderPref::textDidChange()
{
    if (!m_filling)
        setButtonsEnabled(true);
}

void TWHeaderPref::setButtonsEnabled(bool enabled)
{
    if (m_saveButton)
        m_saveButton->setEnabled(enabled);
    if (m_revertButton)
        m_revertButton->setEnabled(enabled);
}

bool TWHeaderPref::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Close && !m_closing) {
        // However the window closes, the modal run ends as Close ends it.
        m_closing = true;
        if (PlModal::modalWindow() == m_window)
            PlModal::stopModal();
        m_window->hide();
        deleteLater();
    }
    return QObject::eventFilter(watched, event);
}
