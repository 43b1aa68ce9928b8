/*
 * Lets the user restyle a sample header and converts it to and from a journal's stored style keys.
 * Loading wires the controls and fills the sample through resetAction(), which is also the way
 * back for Revert and for a change of journal. Saving goes the other way: it splits the sample
 * into words and files the style of each under the key its word stands for. Everything read or
 * written is keyed by m_currentJournal, so that must be set before a fill or a save.
 */
#include "TWHeaderPref.h"

#include "PlArchive.h"
#include "PlModal.h"
#include "PlRichText.h"
#include "PlUserDefaults.h"
#include "PlWindowDescriptionLoader.h"
#include "TWDefaultsKeys.h"
#include "TWHeaderUtil.h"
#include "TWJournalPrefs.h"

#include <QDate>
#include <QEvent>
#include <QTextDocument>

using Loader = PlWindowDescriptionLoader;

namespace {

PlUserDefaults& defaults()
{
    return PlUserDefaults::standard();
}

// White stands in for a colour that is missing, cannot be unarchived, has another type or is
// invalid. The exact type is checked because QVariant could otherwise convert other values, such
// as a string, to a colour.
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

TWHeaderPref::TWHeaderPref(QObject* parent) : TWJournalPageEditor(parent)
{
    setObjectName(QStringLiteral("headerPref"));
}

TWHeaderPref::~TWHeaderPref()
{
    // Clears the reference only if it still points here, so an editor that has since taken this
    // one's place is left alone.
    if (m_prefs && m_prefs->headerPref() == this)
        m_prefs->setHeaderPref(nullptr);
}

bool TWHeaderPref::loadDescription()
{
    // Registered before the description is loaded, so that the loader knows the type by the time
    // connectOutlets() asks for it.
    Loader::registerClass<TWHeaderTemplate>();
    return TWJournalPageEditor::loadDescription(
        descriptionName(), [this](QWidget* root) { connectOutlets(root); }, [this] { awakeFromNib(); });
}

// Each control is optional: one that the description does not supply is left unconnected, and the
// others still work.
void TWHeaderPref::connectOutlets(QWidget* root)
{
    m_headerTemplate = Loader::outlet<TWHeaderTemplate>(root, QStringLiteral("headerTemplate"));
    m_oneLineHeaderCheckbox = Loader::outlet<QCheckBox>(root, QStringLiteral("oneLineHeaderCheckbox"));
    if (m_saveButton)
        connect(m_saveButton, &QPushButton::clicked, this, &TWHeaderPref::saveAction);
    if (m_revertButton)
        connect(m_revertButton, &QPushButton::clicked, this, &TWHeaderPref::resetAction);
    if (m_headerTemplate) {
        // The three panel buttons have no member of their own; they are found by object name and
        // connected straight to the sample.
        const auto onPanel = [this, root](const char* name, void (TWHeaderTemplate::*panel)()) {
            if (auto* button = root->findChild<QPushButton*>(QLatin1String(name)))
                connect(button, &QPushButton::clicked, m_headerTemplate, panel);
        };
        onPanel("fontButton", &TWHeaderTemplate::orderFrontFontPanel);
        onPanel("colorButton", &TWHeaderTemplate::orderFrontColorPanel);
        onPanel("backgroundButton", &TWHeaderTemplate::orderFrontBackgroundColorPanel);
        // Restyling and background changes both arrive through this one signal, because the sample
        // emits it by hand for the background.
        connect(m_headerTemplate, &QTextEdit::textChanged, this, &TWHeaderPref::textDidChange);
    }
    if (m_journalNamePopup)
        connect(m_journalNamePopup, &QComboBox::activated, this, &TWHeaderPref::selectJournal);
    // clicked, unlike toggled, is not emitted by setChecked(), so filling the box from the
    // defaults does not run headerOnOneLineAction() again.
    if (m_oneLineHeaderCheckbox)
        connect(m_oneLineHeaderCheckbox, &QCheckBox::clicked, this, &TWHeaderPref::headerOnOneLineAction);
}

void TWHeaderPref::awakeFromNib()
{
    if (!m_window)
        return;
    // The index is -1 when the current journal is not in the list.
    prepareWindow(frameAutosaveName(), m_headerTemplate, m_journals,
                  int(m_journals.indexOf(m_currentJournal)));
    resetAction();
}

// Filling the document emits textChanged as a user's edit would, which is why the callers here go
// through refill() instead of calling this directly.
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
    // The journal must change before the reset, which reads the styles of m_currentJournal.
    setCurrentJournal(m_journalNamePopup->currentText());
    resetAction();
}

void TWHeaderPref::headerOnOneLineAction()
{
    // Written before the refill, because insertHeaderFromDefaults() reads this key back to set the
    // box. Since the value is already stored, Revert does not undo it.
    defaults().setBool(m_oneLineHeaderCheckbox && m_oneLineHeaderCheckbox->isChecked(),
                       TWDefaultsKeys::oneLineHeader(m_currentJournal));
    // The sample is rebuilt from the stored styles, so restyling not yet saved is lost here.
    refill(m_headerTemplate, [this] { insertHeaderFromDefaults(); });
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
    // For the words A, B, Subject, Time, Above, the header list receives the styles of A and B in
    // that order, while the other three go to their own keys. The list is positional, so the order
    // of the words must be kept.
    for (const TWWordRange& range : TWHeaderUtil::wordRanges(characters)) {
        const QString word = characters.mid(range.start, range.length);
        // Only the style at a word's first character is stored; a different style further into the
        // word is not kept.
        const TWTextAttributes attributes = TWTextAttributes::at(text, range.start);
        if (word == QLatin1String("Above")) {
            defaults().setObject(attributes.archivedData(), TWDefaultsKeys::textAttributes(m_currentJournal));
            // "Above" begins the body text, whose style is one key, so the words after it must not
            // reach the header list.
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
    // Written after the loop, so it is stored whether or not "Above" was found.
    defaults().setObject(PlArchive::archivedData(QVariant(header)),
                         TWDefaultsKeys::headerAttributes(m_currentJournal));
    defaults().setObject(PlArchive::archivedData(QVariant(m_headerTemplate->documentBackgroundColor())),
                         TWDefaultsKeys::backgroundColor(m_currentJournal));
    setButtonsEnabled(false);
}

void TWHeaderPref::resetAction()
{
    refill(m_headerTemplate, [this] { insertHeaderFromDefaults(); });
}

// The check on the modal window keeps this from ending a modal run that belongs to another window.
void TWHeaderPref::windowWillClose()
{
    // However the window closes, the modal run ends as Close ends it.
    if (PlModal::modalWindow() == m_window)
        PlModal::stopModal();
}
