/*
 * Implements a rich-text editing view on top of PlTextView: typing aids, clicks on links and
 * pictures, drops, the clipboard, style commands and printing. Commands change the QTextDocument
 * through cursors, and its contentsChange signal then reaches the delegate through
 * notifyTextDidChange; commands that leave the document alone call that method themselves.
 * Switches such as smart quotes are stored in the user defaults with a copy in m_switches, and a
 * toggle posts a notification on which other views flip their copies. Undo and redo from keys and
 * menu go through undo() and redo(), which emit signals. The delegate may be absent and is tested
 * before use.
 */
#include "TWEntryView.h"

#include "MusicPlayerBridge.h"
#include "PlAlert.h"
#include "PlArchive.h"
#include "PlFileUtil.h"
#include "PlFlatRtfd.h"
#include "PlLog.h"
#include "PlModal.h"
#include "PlNotificationCenter.h"
#include "PlRichText.h"
#include "PlRichTextCodec.h"
#include "PlUserDefaults.h"
#include "PlWorkspace.h"
#include "TWAppDefaultsKeys.h"
#include "TWDefaultsKeys.h"
#include "TWEntryViewHighlighter.h"
#include "TWJSessionDelegate.h"
#include "TWKStringExtensions.h"
#include "TWSpellChecker.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>

#include <utility>

namespace {

// Ties a switch to its three outside names: the defaults key that stores it, the notification that
// announces a toggle, and the "action" property by which validateMenuItem recognises its menu
// item.
struct SwitchDescription
{
    QLatin1String key;
    const char* notification;
    const char* action;
};

const std::array<SwitchDescription, TWEntryView::SwitchCount>& switchTable()
{
    // The table is indexed directly with a Switch value, so the rows must stand in the order of
    // that enum. A row out of place would store one switch under the key of another and announce
    // the wrong toggle.
    static const std::array<SwitchDescription, TWEntryView::SwitchCount> table{{
        {TWAppDefaultsKeys::entryViewContinuousSpellChecking,
         "TW Penloft EntryView SpellCheck Toggled Notification", "toggleContinuousSpellChecking"},
        {TWAppDefaultsKeys::entryViewContinuousGrammarChecking,
         "TW Penloft EntryView Grammar Check Toggled Notification", "toggleGrammarChecking"},
        {TWAppDefaultsKeys::entryViewSmartQuotesEnabled, "TWEntryViewSmartQuotesToggledNotification",
         "toggleAutomaticQuoteSubstitution"},
        {TWAppDefaultsKeys::entryViewTextReplacementEnabled, "TWEntryViewTextReplacementToggledNotification",
         "toggleAutomaticTextReplacement"},
        {TWAppDefaultsKeys::entryViewDashSubstitutionEnabled,
         "TWEntryViewDashSubstitutionToggledNotification", "toggleAutomaticDashSubstitution"},
        {TWAppDefaultsKeys::entryViewDataDetectionEnabled, "TWEntryViewDataDetectionToggledNotification",
         "toggleAutomaticDataDetection"},
        {TWAppDefaultsKeys::entryViewSpellingCorrectionEnabled,
         "TWEntryViewSpellingCorrectionToggledNotification", "toggleAutomaticSpellingCorrection"},
    }};
    return table;
}

PlUserDefaults& defaults()
{
    return PlUserDefaults::standard();
}

// A null sender or one without a "text" property gives an empty title, which
// makeAllTextBiggerOrSmaller takes as a request for smaller text.
QString senderTitle(const QObject* sender)
{
    return sender ? sender->property("text").toString() : QString();
}

// A null sender or one without a "tag" property counts as tag 0, which gives the plain variant of
// the underline and strikethrough commands.
int senderTag(const QObject* sender)
{
    return sender ? sender->property("tag").toInt() : 0;
}

// The fragments of the document that overlap [start, end), clipped to it.
struct FormatRange
{
    int start;
    int end;
    QTextCharFormat format;
};

// For [3, 10) over fragments at 0 to 5 and 5 to 12 the result is [3, 5) and [5, 10). Paragraph
// separators belong to no fragment and are not covered. The formats are copies, so a caller can
// collect the ranges first and edit afterwards; the positions stay valid as long as the edits
// change formats and not the length of the text.
QList<FormatRange> fragmentsIn(const QTextDocument* document, int start, int end)
{
    QList<FormatRange> ranges;
    for (QTextBlock block = document->findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int from = std::max(start, fragment.position());
            const int to = std::min(end, fragment.position() + fragment.length());
            if (from < to)
                ranges.append({from, to, fragment.charFormat()});
        }
    }
    return ranges;
}

} // namespace

QString TWEntryView::switchDefaultsKey(Switch which)
{
    return switchTable()[which].key;
}

QString TWEntryView::switchNotification(Switch which)
{
    return QString::fromLatin1(switchTable()[which].notification);
}

QString TWEntryView::switchActionName(Switch which)
{
    return QString::fromLatin1(switchTable()[which].action);
}

QString TWEntryView::flatRtfdMimeType()
{
    return QString::fromLatin1(PlFlatRtfd::mimeType);
}

// Built once from the formats Qt can read and kept in lower case, so an extension must be lowered
// before it is looked up, as dropEvent does.
const QSet<QString>& TWEntryView::imageFileExtensions()
{
    static const QSet<QString> extensions = [] {
        QSet<QString> found;
        for (const QByteArray& format : QImageReader::supportedImageFormats())
            found.insert(QString::fromLatin1(format).toLower());
        return found;
    }();
    return extensions;
}

// Keeps the order of the drag. Addresses that are not local files are skipped, so a link dragged
// from a browser gives an empty list and is treated by the later branches of the drop code.
QStringList TWEntryView::droppedLocalFiles(const QMimeData* data)
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            files.append(url.toLocalFile());
    }
    return files;
}

// The result is not null even when the image is missing: the attachment then has its file name and
// no contents, and the failure is logged.
PlTextAttachmentPtr TWEntryView::applicationImageAttachment(const QString& imageName)
{
    QFile file(QStringLiteral(":/penloft/images/%1.png").arg(imageName));
    auto attachment = std::make_shared<PlTextAttachment>();
    attachment->fileName = imageName + QStringLiteral(".png");
    if (file.open(QIODevice::ReadOnly))
        attachment->contents = file.readAll();
    else
        PlLog::log(QStringLiteral("Missing application image %1").arg(imageName));
    return attachment;
}

// Unlike applicationImageAttachment this returns null when the file cannot be read, so callers
// must test the result.
PlTextAttachmentPtr TWEntryView::fileAttachment(const QString& path)
{
    const std::optional<QByteArray> bytes = PlFileUtil::readRegularFile(path);
    if (!bytes) {
        PlLog::log(QStringLiteral("Could not read the file to insert at path:%1").arg(path));
        return nullptr;
    }
    auto attachment = std::make_shared<PlTextAttachment>();
    attachment->fileName = PlFileUtil::lastPathComponent(path);
    attachment->contents = *bytes;
    return attachment;
}

// An attachment takes up one character, so index to index + 1 selects exactly the old picture. The
// caller must pass the position of an existing character.
void TWEntryView::replaceAttachmentWithImage(int index, const QString& imageName)
{
    // Read before the replacement, while the old character still exists. The new picture inherits
    // its other attributes, such as a link, but the old attachment is taken out so that it does
    // not compete with the new one.
    PlCharAttributes attributes = PlRichText::characterAttributes(characterFormatAt(index));
    attributes.attachment.reset();
    PlAttributedString replacement;
    replacement.appendAttachment(applicationImageAttachment(imageName), attributes);
    QTextCursor cursor(document());
    cursor.setPosition(index);
    cursor.setPosition(index + 1, QTextCursor::KeepAnchor);
    PlRichText::insertText(replacement, cursor);
}

TWEntryView::TWEntryView(QWidget* parent) : PlTextView(parent)
{
    setUpInitialValues();
}

TWEntryView::~TWEntryView()
{
    // The document goes after the view's own parts; it tells the view nothing any more.
    document()->disconnect(this);
}

// Sets the editing defaults, loads the switches and hooks up the observers. The highlighter has to
// be created before updateHighlighter runs, since that method uses it without a test.
void TWEntryView::setUpInitialValues()
{
    m_updating = false;
    m_isInDrawer = false;
    setUndoRedoEnabled(true);
    setAcceptRichText(true);
    // Keeps QTextEdit from turning a typed "*" at the start of a line into a bullet list.
    setAutoFormatting(QTextEdit::AutoNone);
    setAcceptDrops(true);
    // The text's padding at the sides of the view.
    document()->setDocumentMargin(6.0);
    // Without tracking, move events arrive only while a button is held, and mouseMoveEvent could
    // not show the hand over a link.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);

    PlNotificationCenter& center = PlNotificationCenter::defaultCenter();
    for (int i = 0; i < SwitchCount; ++i) {
        const auto which = Switch(i);
        // Starting from the stored value gives a new view the same state as the views already
        // open, which switchWasToggled relies on.
        m_switches[which] = defaults().boolForKey(switchDefaultsKey(which));
        center.addObserver(this, switchNotification(which),
                           [this, which](const PlNotification& n) { switchWasToggled(which, n.sender); });
    }

    m_highlighter = std::make_unique<TWEntryViewHighlighter>();
    updateHighlighter();
    connect(&defaults(), &PlUserDefaults::valueChanged, this, [this](const QString& key) {
        if (key == TWDefaultsKeys::hyperlinksColourCoded)
            updateHighlighter();
    });
    connectDocumentSignals();
}

// The connections belong to the document object, not to the view. They must be made again for a
// replacement document, or the delegate would hear of no further changes.
void TWEntryView::connectDocumentSignals()
{
    connect(document(), &QTextDocument::contentsChange, this, &TWEntryView::contentsDidChange);
    connect(document(), &QTextDocument::undoCommandAdded, this, &TWEntryView::undoGroupClosed);
    connect(document(), &QTextDocument::modificationChanged, this, &TWEntryView::documentModificationChanged);
}

void TWEntryView::documentWasReplaced(QTextDocument*)
{
    connectDocumentSignals();
}

QList<QTextLayout::FormatRange> TWEntryView::drawnFormats(const QTextBlock& block) const
{
    return m_highlighter->formatsFor(block);
}

// A stored value that is empty, cannot be unarchived or is not a colour leaves the background as
// it is. Going through setBackgroundColor adjusts the caret too but does not report an edit to the
// delegate.
void TWEntryView::awakeFromNib()
{
    const QByteArray archived = defaults().dataForKey(TWAppDefaultsKeys::entryViewBackgroundColour);
    if (archived.isEmpty())
        return;
    const std::optional<QVariant> colour = PlArchive::unarchive(archived);
    if (colour && colour->typeId() == QMetaType::QColor)
        setBackgroundColor(colour->value<QColor>());
}

// Chooses the parent for sheets and the print dialog. The drawer's parent window is used only when
// the view is marked as in a drawer, m_updating is set and the drawer has a parent; otherwise it
// is the view's own window.
QWidget* TWEntryView::viewWindow() const
{
    if (m_isInDrawer && m_updating && m_containerDrawer && m_containerDrawer->parentWidget())
        return m_containerDrawer->parentWidget()->window();
    return window();
}

// ---- Switches

void TWEntryView::setSwitchOn(Switch which, bool on)
{
    // Neither stores the value nor posts a notification. That lets switchWasToggled use this
    // method without setting off another round of notifications.
    m_switches[which] = on;
    applySwitch(which);
}

void TWEntryView::applySwitch(Switch which)
{
    // Spell checking marks words; smart quotes and dashes work in keyPressEvent. Grammar checking,
    // text replacement, data detection and spelling correction have no service here: their
    // switches are only kept and handed on.
    if (which == ContinuousSpellChecking)
        updateHighlighter();
}

// Passes both settings to the highlighter and repaints. Standard links are drawn for any stored
// value other than 1.
void TWEntryView::updateHighlighter()
{
    m_highlighter->setMarksMisspelledWords(m_switches[ContinuousSpellChecking]);
    m_highlighter->setDrawsStandardLinks(defaults().integerForKey(TWDefaultsKeys::hyperlinksColourCoded) !=
                                         1);
    viewport()->update();
}

// Stores the new value, applies it here and then tells the other views. Spelling correction
// depends on continuous spell checking, so the two are kept consistent: with both on, switching
// spell checking off also stores and announces correction as off; with both off, switching
// correction on brings spell checking with it.
void TWEntryView::toggleSwitch(Switch which, QAction* sender)
{
    PlNotificationCenter& center = PlNotificationCenter::defaultCenter();
    // The item shows the stored setting, so a toggle turns on what the key has off.
    const bool on = !defaults().boolForKey(switchDefaultsKey(which));
    defaults().setBool(on, switchDefaultsKey(which));
    setSwitchOn(which, on);
    center.post(switchNotification(which), this);

    if (which == ContinuousSpellChecking && !on && m_switches[SpellingCorrection]) {
        defaults().setBool(false, switchDefaultsKey(SpellingCorrection));
        setSwitchOn(SpellingCorrection, false);
        center.post(switchNotification(SpellingCorrection), this);
    } else if (which == SpellingCorrection && on && !m_switches[ContinuousSpellChecking]) {
        defaults().setBool(true, switchDefaultsKey(ContinuousSpellChecking));
        setSwitchOn(ContinuousSpellChecking, true);
        center.post(switchNotification(ContinuousSpellChecking), this);
    }
    if (which == GrammarChecking && sender) {
        sender->setCheckable(true);
        sender->setChecked(on);
    }
}

// Flips this view's copy instead of reading the defaults. The copy must therefore agree with the
// sender's before the toggle, and one toggle must post exactly one notification for its switch; a
// second post would flip the value back.
void TWEntryView::switchWasToggled(Switch which, QObject* sender)
{
    if (sender == this)
        return;
    if (which == SmartQuotes)
        PlLog::log(QStringLiteral("sender not self"));
    setSwitchOn(which, !m_switches[which]);
}

// A delegate, if set, keeps the factor in place of the view. Any factor above 0 becomes 0 and
// anything else becomes 0.9. The value stored is read back from the keeper, so the defaults hold
// what it really took over.
void TWEntryView::toggleHyphenation(QObject* sender)
{
    TWEntryViewDelegate* keeper = m_delegate;
    const double factor = keeper ? keeper->hyphenationFactor() : m_hyphenationFactor;
    const double next = factor > 0.0 ? 0.0 : 0.9;
    if (keeper)
        keeper->setHyphenationFactor(next);
    else
        m_hyphenationFactor = next;
    defaults().setDouble(keeper ? keeper->hyphenationFactor() : m_hyphenationFactor,
                         TWDefaultsKeys::entryViewHyphenationFactor);
}

// Counts the whole document, whatever is selected.
void TWEntryView::countWords(QObject* sender)
{
    const int words = TWSpellChecker::countWordsInString(document()->toPlainText());
    PlAlert alert(QStringLiteral("Word Count"), QStringLiteral("%1 words").arg(words),
                  {QStringLiteral("OK")});
    alert.beginSheetModalForWindow(viewWindow(), {});
}

// Returns whether the item may be used, and also brings its title and check mark up to date, so it
// has to run before a menu is shown. Items it does not recognise are enabled.
bool TWEntryView::validateMenuItem(QAction* item)
{
    if (!item)
        return false;
    const QString action = item->property("action").toString();
    if (action == toggleHyphenationAction()) {
        const double factor = m_delegate ? m_delegate->hyphenationFactor() : m_hyphenationFactor;
        // The tag records which title the item has now, so the text is set only on a change. With
        // a factor of 0.9 the tag is 42 and the title offers to disallow hyphenation; with 0 it is
        // 43 and the title offers to allow it.
        const int tag = factor > 0.0 ? 42 : 43;
        if (item->property("tag").toInt() != tag) {
            // "&" marks the mnemonic letter; it is not shown.
            item->setText(factor > 0.0 ? QStringLiteral("Disallow &Hyphenation")
                                       : QStringLiteral("Allow &Hyphenation"));
            item->setProperty("tag", tag);
        }
        return !isReadOnly();
    }
    // This item is recognised by its title, not its action, so the mnemonic mark must be removed
    // before the comparison.
    if (QString(item->text()).remove(QLatin1Char('&')) == stripLinksTitle())
        return textCursor().hasSelection();
    for (int i = 0; i < SwitchCount; ++i) {
        if (action == switchActionName(Switch(i))) {
            item->setCheckable(true);
            item->setChecked(defaults().boolForKey(switchDefaultsKey(Switch(i))));
            return true;
        }
    }
    return true;
}

// ---- Menus and mouse

QMenu* TWEntryView::menuForModifiers(Qt::KeyboardModifiers modifiers) const
{
    // A null result tells the caller to carry on with its normal handling of the event.
    if (!(modifiers & Qt::ControlModifier))
        return nullptr;
    // The entry menu is used only when the delegate is also a TWJSessionDelegate. A view with
    // another delegate, or none, gets the note menu, which may itself be unset.
    if (m_entryViewMenu && dynamic_cast<TWJSessionDelegate*>(m_delegate.get()))
        return m_entryViewMenu;
    return m_noteViewMenu;
}

// The caller owns the menu. Qt expects the position in document coordinates, hence the conversion
// from the viewport.
QMenu* TWEntryView::standardMenu(const QPoint& viewportPosition)
{
    QMenu* menu = createStandardContextMenu(documentPointFromViewport(viewportPosition).toPoint());
    // Undo and redo go through this view, so that its controller counts them.
    for (QAction* item : menu->actions()) {
        if (item->objectName() == QLatin1String("edit-undo")) {
            // Qt's own connection has to go first; otherwise one choice of the item would undo two
            // steps, one of them without the didUndo signal.
            disconnect(item, &QAction::triggered, nullptr, nullptr);
            connect(item, &QAction::triggered, this, &TWEntryView::undo);
        } else if (item->objectName() == QLatin1String("edit-redo")) {
            disconnect(item, &QAction::triggered, nullptr, nullptr);
            connect(item, &QAction::triggered, this, &TWEntryView::redo);
        }
    }
    return menu;
}

void TWEntryView::contextMenuEvent(QContextMenuEvent* event)
{
    if (QMenu* menu = menuForModifiers(event->modifiers())) {
        for (QAction* item : menu->actions())
            item->setEnabled(validateMenuItem(item));
        menu->popup(event->globalPos());
        event->accept();
        return;
    }
    // This menu is made anew for the event and deletes itself on closing. The entry and note menus
    // above are kept for reuse and must not get that attribute.
    QMenu* menu = standardMenu(event->pos());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

void TWEntryView::mousePressEvent(QMouseEvent* event)
{
    // Ctrl and a click show the entry or note menu (the Command-click of the original design).
    if (event->button() == Qt::LeftButton) {
        if (QMenu* menu = menuForModifiers(event->modifiers())) {
            for (QAction* item : menu->actions())
                item->setEnabled(validateMenuItem(item));
            menu->popup(event->globalPosition().toPoint());
            event->accept();
            return;
        }
    }
    // Remembered for mouseReleaseEvent, which needs the start point to tell a click from a drag. A
    // press that opened a menu returns earlier and so does not count as the start of a click.
    m_pressed = event->button() == Qt::LeftButton;
    m_pressPosition = event->position();
    PlTextView::mousePressEvent(event);
}

// The base class handles the move first, so the shape chosen here is the one that stays. While a
// button is held the pointer is left alone.
void TWEntryView::mouseMoveEvent(QMouseEvent* event)
{
    PlTextView::mouseMoveEvent(event);
    if (event->buttons() == Qt::NoButton) {
        const bool overLink = !anchorAtViewportPoint(event->position()).isEmpty();
        viewport()->setCursor(overLink ? Qt::PointingHandCursor
                                       : (isReadOnly() ? Qt::ArrowCursor : Qt::IBeamCursor));
    }
}

// Follows links and reports clicks on pictures. The base class runs first so that the selection is
// final when it is tested; a press and release that leave text selected open nothing.
void TWEntryView::mouseReleaseEvent(QMouseEvent* event)
{
    PlTextView::mouseReleaseEvent(event);
    // The distance is the sum of both directions: with a drag distance of 10, a release 3 right
    // and 4 down of the press measures 7 and is still a click.
    const bool click =
        m_pressed && event->button() == Qt::LeftButton &&
        (event->position() - m_pressPosition).manhattanLength() < QApplication::startDragDistance();
    m_pressed = false;
    if (!click || textCursor().hasSelection())
        return;

    const QPointF point = documentPointFromViewport(event->position());
    // An exact hit test gives -1 where no text lies under the pointer. A link can still be found
    // there, so the delegate is passed at least 0 as the index.
    const int hit = document()->documentLayout()->hitTest(point, Qt::ExactHit);
    const QString link = anchorAtViewportPoint(event->position());
    if (!link.isEmpty()) {
        const bool handled = m_delegate && m_delegate->textViewClickedOnLink(this, link, std::max(hit, 0));
        if (!handled)
            PlWorkspace::openURL(QUrl(link));
        return;
    }
    if (hit < 0 || !m_delegate)
        return;
    // A click lands before or after a picture's character, depending on the half it hit.
    for (const int candidate : {hit, hit - 1}) {
        // For a picture at index 5, a click on its left half gives hit 5 and matches at once; one
        // on its right half gives 6, and the second candidate, 5, finds it.
        if (candidate >= 0 && characterFormatAt(candidate).isImageFormat()) {
            m_delegate->textViewClickedOnCell(this, candidate);
            return;
        }
    }
}

// ---- Typing, undo and the clipboard

void TWEntryView::undo()
{
    // The test makes sure that didUndo is emitted only when a step was there to undo, so a
    // listener that counts steps stays in line with the document.
    if (isReadOnly() || !document()->isUndoAvailable())
        return;
    PlTextView::undo();
    emit didUndo();
}

void TWEntryView::redo()
{
    if (isReadOnly() || !document()->isRedoAvailable())
        return;
    PlTextView::redo();
    emit didRedo();
}

// Catches the undo and redo keys before the base class can act on them, since its own handling
// would bypass the signals. Typing aids come next, and whatever they decline is typed normally.
void TWEntryView::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Undo)) {
        undo();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Redo)) {
        redo();
        event->accept();
        return;
    }
    if (typeSubstitution(event))
        return;
    PlTextView::keyPressEvent(event);
}

// Returns true when it has dealt with the key itself. Keys with Ctrl, Alt or Meta and input of
// more than one character are left to the base class.
bool TWEntryView::typeSubstitution(QKeyEvent* event)
{
    if (isReadOnly() || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    const QString typed = event->text();
    if (typed.size() != 1)
        return false;
    const QChar c = typed.at(0);
    QTextCursor cursor = textCursor();
    // Typing replaces the selection, so the character that matters is the one before its start.
    const int position = cursor.selectionStart();
    const QChar before = position > 0 ? document()->characterAt(position - 1) : QChar();

    if (m_switches[SmartQuotes] && (c == u'"' || c == u'\'')) {
        // A quote opens at the start of the text, after white space or after one of these
        // characters, and closes otherwise. A double quote after a blank becomes U+201C, the one
        // after the quoted word U+201D, and the apostrophe in "don't" U+2019.
        static const QString openers = QStringLiteral("([{<\u2018\u201C\u2013\u2014-/");
        const bool opening = position == 0 || before.isSpace() || openers.contains(before) ||
                             before == QChar::ParagraphSeparator || before == QChar::LineSeparator;
        const QString curly = c == u'"' ? QString(opening ? QChar(0x201C) : QChar(0x201D))
                                        : QString(opening ? QChar(0x2018) : QChar(0x2019));
        // The curly quote is sent on as a key event, so the base class inserts it like any typed
        // character, including replacing the selection.
        QKeyEvent substitute(event->type(), event->key(), event->modifiers(), curly, event->isAutoRepeat(),
                             ushort(event->count()));
        PlTextView::keyPressEvent(&substitute);
        event->accept();
        return true;
    }
    // The second of two hyphens turns both into one em dash: "a-" and another "-" give "a" with
    // U+2014. The edit block makes this one undo step. A third hyphen then follows the dash, not a
    // hyphen, and is typed as it is.
    if (m_switches[DashSubstitution] && c == u'-' && !cursor.hasSelection() && before == u'-') {
        cursor.beginEditBlock();
        cursor.deletePreviousChar();
        cursor.insertText(QString(QChar(0x2014)));
        cursor.endEditBlock();
        setTextCursor(cursor);
        event->accept();
        return true;
    }
    return false;
}

// Qt sends this signal for changes of format as well as of text, so commands that restyle existing
// text need no call of their own.
void TWEntryView::contentsDidChange(int, int, int)
{
    notifyTextDidChange();
}

void TWEntryView::notifyTextDidChange()
{
    if (TWEntryViewDelegate* delegate = m_delegate)
        delegate->textDidChange(this);
}

bool TWEntryView::canInsertFromMimeData(const QMimeData* source) const
{
    return source->hasFormat(flatRtfdMimeType()) || PlTextView::canInsertFromMimeData(source);
}

// Flat RTFD is preferred because it keeps pictures and attributes. If it cannot be read, the base
// class tries the other forms in the same data.
void TWEntryView::insertFromMimeData(const QMimeData* source)
{
    if (source->hasFormat(flatRtfdMimeType()) && insertRTFDTextFromData(source->data(flatRtfdMimeType())))
        return;
    PlTextView::insertFromMimeData(source);
}

QMimeData* TWEntryView::createMimeDataFromSelection() const
{
    // QTextEdit's own data lists a fixed set of types, so the flat RTFD goes into plain data
    // together with the text and HTML forms that other applications read.
    const std::unique_ptr<QMimeData> standard(PlTextView::createMimeDataFromSelection());
    auto* data = new QMimeData;
    data->setText(standard->text());
    if (standard->hasHtml())
        data->setHtml(standard->html());
    const PlAttributedString selected = PlRichText::fromSelection(textCursor());
    if (!selected.isEmpty()) {
        // An empty result is left out, so that a paste does not find the RTFD type with nothing
        // behind it.
        const QByteArray flat = PlFlatRtfd::data(selected);
        if (!flat.isEmpty())
            data->setData(flatRtfdMimeType(), flat);
    }
    return data;
}

// ---- Drag and drop

void TWEntryView::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* data = event->mimeData();
    // Files are tested first, as a file drag can also carry text. They are taken as copies only,
    // so a drag that does not allow copying is refused.
    if (!droppedLocalFiles(data).isEmpty()) {
        if (event->possibleActions() & Qt::CopyAction) {
            event->setDropAction(Qt::CopyAction);
            event->accept();
        } else {
            event->ignore();
        }
        return;
    }
    if (data->hasText()) {
        standardDragEnterEvent(event);
        if (event->possibleActions() & Qt::MoveAction)
            event->setDropAction(Qt::MoveAction);
        event->accept();
        return;
    }
    if (data->hasFormat(MusicPlayerBridge::trackDragType())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    event->ignore();
}

void TWEntryView::dragMoveEvent(QDragMoveEvent* event)
{
    // The track type is private to the application and unknown to QTextEdit, so the drop position
    // has to be shown here.
    if (event->mimeData()->hasFormat(MusicPlayerBridge::trackDragType())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        showDropPosition(characterIndexForViewportPoint(event->position()));
        return;
    }
    standardDragMoveEvent(event);
}

// Tests the forms of the data from the most specific to the most general: tracks, local files,
// plain text that is a web address, then flat RTFD. Whatever none of these takes goes to
// QTextEdit's standard drop.
void TWEntryView::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    // A drag out of this very view moves its text: QTextEdit's own drop does that.
    if (event->source() == this || event->source() == viewport()) {
        standardDropEvent(event);
        return;
    }
    // Setting the position also drops any selection, so the insertion that follows lands at the
    // pointer and does not overwrite text selected elsewhere.
    const auto moveInsertionPointToDrop = [this, event] {
        QTextCursor cursor = textCursor();
        cursor.setPosition(characterIndexForViewportPoint(event->position()));
        setTextCursor(cursor);
    };
    // Reports a copy even if a move was proposed, so that the source keeps its original.
    const auto accept = [event] {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    };

    if (data->hasFormat(MusicPlayerBridge::trackDragType())) {
        moveInsertionPointToDrop();
        if (TWEntryViewDelegate* delegate = m_delegate)
            delegate->insertiTunesLinksFromDraggedData(data->data(MusicPlayerBridge::trackDragType()));
        accept();
        return;
    }

    const QStringList files = droppedLocalFiles(data);
    if (!files.isEmpty()) {
        if (!(event->possibleActions() & Qt::CopyAction)) {
            event->accept();
            return;
        }
        // Of several files, the last one decides how the drop is treated, and it is the only one
        // inserted as a picture or document.
        const QString path = files.constLast();
        const QString extension = QFileInfo(path).suffix().toLower();
        if (imageFileExtensions().contains(extension)) {
            moveInsertionPointToDrop();
            if (TWEntryViewDelegate* delegate = m_delegate)
                delegate->insertGraphicFromPath(path);
            accept();
            return;
        }
        // The prefix covers both "rtf" and "rtfd". An unreadable file is logged and the drop still
        // accepted, so it does not fall through to the standard drop.
        if (extension.startsWith(QLatin1String("rtf"))) {
            moveInsertionPointToDrop();
            QString error;
            if (const std::optional<PlAttributedString> text = PlRichTextCodec::readDocument(path, &error))
                insertAttributedText(*text);
            else
                PlLog::log(QStringLiteral("Could not read the dropped file %1: %2").arg(path, error));
            accept();
            return;
        }
        standardDropEvent(event);
        return;
    }

    if (data->hasText() && !data->hasUrls() && !data->hasFormat(flatRtfdMimeType())) {
        // The title keeps the text as it was dragged; the test and the link target use the trimmed
        // form.
        const QString string = data->text();
        const QString trimmed = string.trimmed();
        if (TWKStringExtensions::isURLString(trimmed)) {
            moveInsertionPointToDrop();
            insertHyperlinkedURLString(string, trimmed);
            accept();
            return;
        }
        standardDropEvent(event);
        return;
    }

    if (data->hasFormat(flatRtfdMimeType())) {
        moveInsertionPointToDrop();
        if (insertRTFDTextFromData(data->data(flatRtfdMimeType()))) {
            accept();
            return;
        }
    }
    standardDropEvent(event);
}

// ---- Links and text commands

QString TWEntryView::escapedURLString(const QString& address)
{
    // The characters listed stay as they are. Because "%" is among them, an address that is
    // already escaped is not escaped twice: "a b%20c" becomes "a%20b%20c".
    return QString::fromLatin1(QUrl::toPercentEncoding(address, QByteArrayLiteral(";/?:@&=+$,#%!*'()[]~")));
}

// The character count includes the final paragraph separator, so an empty document has 1. That
// case and a negative index, which callers get by subtracting 1 from a length of 0, give the
// typing format. An index on a paragraph separator lies in no fragment and gives the block's
// format.
QTextCharFormat TWEntryView::characterFormatAt(int index) const
{
    if (index < 0 || document()->characterCount() <= 1)
        return currentCharFormat();
    const QTextBlock block = document()->findBlock(index);
    if (!block.isValid())
        return currentCharFormat();
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (index >= fragment.position() && index < fragment.position() + fragment.length())
            return fragment.charFormat();
    }
    return block.charFormat();
}

PlAttributedString TWEntryView::attributedText() const
{
    return PlRichText::fromTextDocument(document());
}

bool TWEntryView::insertHyperlinkedURLString(const QString& title, const QString& address)
{
    if (isReadOnly())
        return false;
    QTextCursor cursor = textCursor();
    const int length = document()->characterCount() - 1;
    // At the end of the text no character follows the caret, so the last one sets the style: in a
    // text of 5 characters a caret at 5 looks at index 4. In an empty text the index is -1, which
    // characterFormatAt accepts.
    const int index = cursor.selectionStart() >= length ? length - 1 : cursor.selectionStart();
    const QTextCharFormat around = characterFormatAt(index);

    QTextCharFormat link;
    link.setFont(around.font(), QTextCharFormat::FontPropertiesSpecifiedOnly);
    link.setForeground(QColor(0, 0, 255));
    PlRichText::setUnderlineStyle(link, PlLineStyle::Single);
    link.setAnchor(true);
    link.setAnchorHref(escapedURLString(address));
    link.setToolTip(QStringLiteral("Go to %1").arg(title));

    cursor.beginEditBlock();
    cursor.insertText(title, link);
    // The blank has the format of the surrounding text, so that typing after the link does not
    // continue it. Both insertions form one undo step.
    cursor.insertText(QStringLiteral(" "), around);
    cursor.endEditBlock();
    setTextCursor(cursor);
    return true;
}

void TWEntryView::insertAttributedText(const PlAttributedString& text)
{
    QTextCursor cursor = textCursor();
    PlRichText::insertText(text, cursor);
    setTextCursor(cursor);
}

// Returns false, with the document untouched, when the data cannot be read, so callers can try
// another form. In a text that is not empty a blank in the local style is added at the end, so
// that further typing does not take on the pasted format; that style is read before the insertion
// changes the text.
bool TWEntryView::insertRTFDTextFromData(const QByteArray& data)
{
    const std::optional<PlAttributedString> text = PlFlatRtfd::read(data);
    if (!text)
        return false;
    PlAttributedString inserted = *text;
    const int length = document()->characterCount() - 1;
    if (length > 0) {
        const int location = textCursor().selectionStart();
        const int index = location >= length ? length - 1 : location;
        inserted.append(QStringLiteral(" "), PlRichText::characterAttributes(characterFormatAt(index)));
    }
    insertAttributedText(inserted);
    return true;
}

// Works on the selected part of a link only, since the ranges are clipped. Finding the links first
// means that a selection without any leaves no empty undo step.
void TWEntryView::stripHyperlinksFromSelection(QObject*)
{
    const QTextCursor selection = textCursor();
    if (!selection.hasSelection())
        return;
    QList<FormatRange> links;
    for (const FormatRange& range :
         fragmentsIn(document(), selection.selectionStart(), selection.selectionEnd())) {
        if (range.format.isAnchor())
            links.append(range);
    }
    if (links.isEmpty())
        return;
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    for (FormatRange& range : links) {
        // Starts from the full old format so that font and other attributes survive. It is set
        // rather than merged below, because merging cannot remove a property.
        QTextCharFormat plain = range.format;
        plain.setAnchor(false);
        plain.clearProperty(QTextFormat::AnchorHref);
        plain.clearProperty(QTextFormat::AnchorName);
        plain.clearForeground();
        PlRichText::setUnderlineStyle(plain, PlLineStyle::None);
        plain.clearProperty(QTextFormat::TextToolTip);
        cursor.setPosition(range.start);
        cursor.setPosition(range.end, QTextCursor::KeepAnchor);
        cursor.setCharFormat(plain);
    }
    cursor.endEditBlock();
}

void TWEntryView::underline(QObject* sender)
{
    const int tag = senderTag(sender);
    if (tag == 0) {
        // The standard underline toggle.
        setFontUnderline(!fontUnderline());
        return;
    }
    // Tag 1 gives a double line and any other tag a thick one; tag 0 was handled above.
    setLineStyle(false, tag == 1 ? PlLineStyle::Double : PlLineStyle::Thick);
}

void TWEntryView::strikethrough(QObject* sender)
{
    const int tag = senderTag(sender);
    setLineStyle(true,
                 tag == 0 ? PlLineStyle::Single : (tag == 1 ? PlLineStyle::Double : PlLineStyle::Thick));
}

// Toggles one style over the whole selection, judged by its first character. If that has a double
// underline and double is asked for, underlining is removed throughout; if it has a single one,
// everything becomes double.
void TWEntryView::setLineStyle(bool strike, PlLineStyle style)
{
    QTextCursor selection = textCursor();
    const int length = document()->characterCount() - 1;
    int index = selection.selectionStart();
    if (index == length)
        index = length - 1;
    // An empty text compares with the typing format.
    const PlCharAttributes current = PlRichText::characterAttributes(characterFormatAt(index));
    const PlLineStyle now = strike ? current.strikethrough : current.underline;
    const PlLineStyle next = now == style ? PlLineStyle::None : style;
    const auto apply = [strike, next](QTextCharFormat& format) {
        if (strike)
            PlRichText::setStrikethroughStyle(format, next);
        else
            PlRichText::setUnderlineStyle(format, next);
    };

    // With nothing selected only the format for the next typed text changes. The document stays
    // the same and sends no signal, so the delegate has to be told here.
    if (!selection.hasSelection()) {
        QTextCharFormat typing = currentCharFormat();
        apply(typing);
        setCurrentCharFormat(typing);
        notifyTextDidChange();
        return;
    }
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    // Going fragment by fragment changes the line style and keeps the other attributes of each
    // piece, which one common format would flatten.
    for (FormatRange& range : fragmentsIn(document(), selection.selectionStart(), selection.selectionEnd())) {
        apply(range.format);
        cursor.setPosition(range.start);
        cursor.setPosition(range.end, QTextCursor::KeepAnchor);
        cursor.setCharFormat(range.format);
    }
    cursor.endEditBlock();
}

void TWEntryView::makeAllTextBiggerOrSmaller(QObject* sender)
{
    const bool bigger = senderTitle(sender).endsWith(QLatin1String("Bigger"));
    const qreal defaultSize = document()->defaultFont().pointSizeF();
    struct Change
    {
        int start;
        int end;
        qreal size;
    };
    QList<Change> changes;
    for (const FormatRange& range : fragmentsIn(document(), 0, document()->characterCount())) {
        // Text without a size of its own is counted at the default font's size. Sizes move by one
        // point, so 12 and 18 become 13 and 19 and keep their difference; when shrinking, a size
        // of 1 or less stays.
        const qreal size =
            range.format.hasProperty(QTextFormat::FontPointSize) ? range.format.fontPointSize() : defaultSize;
        const qreal changed = bigger ? size + 1.0 : (size > 1.0 ? size - 1.0 : size);
        if (changed != size)
            changes.append({range.start, range.end, changed});
    }
    if (changes.isEmpty())
        return;
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    for (const Change& change : std::as_const(changes)) {
        // The merged format holds the size alone, so colour, links and line styles are not
        // touched.
        QTextCharFormat size;
        size.setFontPointSize(change.size);
        cursor.setPosition(change.start);
        cursor.setPosition(change.end, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(size);
    }
    cursor.endEditBlock();
}

// ---- Printing

QPrinter& TWEntryView::printInfo()
{
    // One print setting for the whole application; every print starts from what the last one left.
    static QPrinter* shared = new QPrinter(QPrinter::HighResolution);
    // Set on each call: 72 points make one inch on every side, which printablePageSize and the
    // layout in documentToPrint build on.
    shared->setPageMargins(QMarginsF(72.0, 72.0, 72.0, 72.0), QPageLayout::Point);
    return *shared;
}

QSizeF TWEntryView::printablePageSize()
{
    // For A4, about 595 by 842 points, the margins leave about 451 by 698.
    return printInfo().pageLayout().paintRect(QPageLayout::Point).size();
}

// Builds a separate document, so scaling pictures and setting the page size do not affect the text
// on screen. The delegate may supply other text; without it the view's own is printed.
std::unique_ptr<QTextDocument> TWEntryView::documentToPrint()
{
    std::optional<PlAttributedString> text;
    if (TWEntryViewDelegate* delegate = m_delegate)
        text = delegate->textToPrintForEntryView(this);
    auto printed = std::make_unique<QTextDocument>();
    PlRichText::toTextDocument(text ? *text : attributedText(), printed.get());
    PlTextView::scaleAttachmentsDownInDocument(printed.get());
    // As wide as the paper inside its margins, in the document's units (1/96 inch).
    const QSizeF paper = printablePageSize() * (96.0 / 72.0);
    printed->setPageSize(paper);
    return printed;
}

void TWEntryView::print(QObject*)
{
    std::unique_ptr<QTextDocument> printed = documentToPrint();
    auto* dialog = new QPrintDialog(&printInfo(), viewWindow());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    QTextDocument* document = printed.release();
    // The dialog opens without blocking, so this method returns before the user has answered.
    // Giving the document to the dialog keeps it alive for the accepted handler and deletes it
    // together with the dialog.
    document->setParent(dialog);
    connect(dialog, &QDialog::accepted, dialog, [document] { document->print(&printInfo()); });
    PlModal::postGoingModal();
    dialog->open();
}

// ---- Background and caret

void TWEntryView::changeDocumentBackgroundColor(const QColor& color)
{
    // For a colour the user picks: the delegate hears of the colour and the change is reported as
    // an edit. setBackgroundColor does neither, which suits restoring a stored colour.
    if (TWEntryViewDelegate* delegate = m_delegate)
        delegate->entryViewColorPanelDidChangeBackgroundColor(this, color);
    changeInsertionPointColorWithBackgroundColor(color);
    PlTextView::setBackgroundColor(color);
    notifyTextDidChange();
}

void TWEntryView::setBackgroundColor(const QColor& color)
{
    PlTextView::setBackgroundColor(color);
    changeInsertionPointColorWithBackgroundColor(color);
}

void TWEntryView::changeInsertionPointColorWithBackgroundColor(const QColor& color)
{
    // The HSV value is the largest of the three colour parts. A grey of 100 out of 255 gives 0.39
    // and a white caret, while pure blue has the value 1 and gets a black one.
    setInsertionPointColor(color.toRgb().valueF() < 0.5 ? QColor(Qt::white) : QColor(Qt::black));
}
