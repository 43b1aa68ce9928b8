/*
 * Ties one entry's text view to its stored session data: decodes the data for display, hands the
 * text back for saving, and tracks whether it has been edited. displayText loads the text and
 * keeps a baseline copy; sessionDataFromTextHasBeenEdited compares the view with that copy and
 * encodes it; refreshCopyOfTextFromFile then moves the baseline forward. Alongside this text
 * comparison, undo and redo signals drive a change count behind the edited flag, which the entry
 * manager is told about. The rest serves the view as its delegate: checkboxes, media clips,
 * pictures, music links and links to other entries. Delegate and undo connections are dropped
 * while several entries are selected and restored when one is.
 */
#include "TWJSessionDelegate.h"

#include "MusicPlayerBridge.h"
#include "PFEntry.h"
#include "PlAlert.h"
#include "PlFilePanel.h"
#include "PlFileUtil.h"
#include "PlLog.h"
#include "PlNotificationCenter.h"
#include "PlRichText.h"
#include "PlUserDefaults.h"
#include "PlWorkspace.h"
#include "TWAppDefaultsKeys.h"
#include "TWClipRecorder.h"
#include "TWCryptoUtil.h"
#include "TWDefaultsKeys.h"
#include "TWEditorNotifications.h"
#include "TWHeaderUtil.h"
#include "TWJEntryManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <memory>

namespace {

PlUserDefaults& defaults()
{
    return PlUserDefaults::standard();
}

// Goes by the variant's type alone: a map counts as encrypted, whatever keys it holds.
bool isEncryptedDictionary(const QVariant& data)
{
    return data.typeId() == QMetaType::QVariantMap;
}

// Gives an empty string for any character that is not an image, so callers can test the name
// without first looking at the format.
QString attachmentNameAt(const TWEntryView* view, int index)
{
    const QTextCharFormat format = view->characterFormatAt(index);
    return format.isImageFormat() ? PlRichText::attachmentFileName(format) : QString();
}

} // namespace

TWJSessionDelegate::TWJSessionDelegate(QObject* parent) : QObject(parent)
{
    setDocumentEdited(false);
    m_changeCount = 0;
    PlNotificationCenter& center = PlNotificationCenter::defaultCenter();
    center.addObserver(this, TWEditorNotifications::entrySelectionBecameMultiple(),
                       [this](const PlNotification&) { entrySelectionBecameMultiple(); });
    center.addObserver(this, TWEditorNotifications::entrySelectionBecameSingle(),
                       [this](const PlNotification&) { entrySelectionBecameSingle(); });
    center.addObserver(this, TWEditorNotifications::savedEntry(),
                       [this](const PlNotification&) { setDocumentClean(); });
}

TWJSessionDelegate::~TWJSessionDelegate()
{
    resignNotificationObserver();
}

// Copies the stored preferences into the view. The view has to be set beforehand, because both
// steps do nothing without one.
void TWJSessionDelegate::awakeFromNib()
{
    setHyphenationFactor(defaults().doubleForKey(TWDefaultsKeys::entryViewHyphenationFactor));
    if (m_sessionView)
        m_sessionView->setSwitchOn(
            TWEntryView::ContinuousSpellChecking,
            defaults().boolForKey(TWAppDefaultsKeys::entryViewContinuousSpellChecking));
}

// Moves the undo connections from the old view to the new one. It does not make this object the
// new view's delegate; displayText or entrySelectionBecameSingle does that.
void TWJSessionDelegate::setSessionView(TWEntryView* view)
{
    if (m_sessionView == view)
        return;
    resignNotificationObserver();
    m_sessionView = view;
    registerWithNotificationCenter();
}

void TWJSessionDelegate::retire()
{
    // Set before anything else is torn down: attachView and registerWithNotificationCenter both
    // test this flag, so a later call cannot hook the view up again.
    m_retired = true;
    resignNotificationObserver();
    PlNotificationCenter::defaultCenter().removeObserver(this);
    detachView();
}

void TWJSessionDelegate::attachView()
{
    if (m_sessionView && !m_retired)
        m_sessionView->setDelegate(this);
}

void TWJSessionDelegate::detachView()
{
    // The view may have been given another delegate in the meantime, and that one must not be
    // cleared here.
    if (m_sessionView && m_sessionView->delegate() == this)
        m_sessionView->setDelegate(nullptr);
}

void TWJSessionDelegate::fullScreenSessionWillEndWithSelectedRanges(const QList<QPair<int, int>>& ranges)
{
    if (!m_sessionView || ranges.isEmpty())
        return;
    // A text view here has one selection: the first range.
    QTextCursor cursor(m_sessionView->document());
    // characterCount includes the final paragraph separator, so the last valid cursor position is
    // one less. For "abc" the count is 4 and last is 3; a saved range of start 2, length 5 would
    // end at 7 and is clamped to 3, selecting just "c".
    const int last = m_sessionView->document()->characterCount() - 1;
    cursor.setPosition(std::clamp(ranges.constFirst().first, 0, last));
    cursor.setPosition(std::clamp(ranges.constFirst().first + ranges.constFirst().second, 0, last),
                       QTextCursor::KeepAnchor);
    m_sessionView->setTextCursor(cursor);
}

// ---- Loading and handing back

std::optional<PlAttributedString> TWJSessionDelegate::readableText(const QVariant& data, TWCryptoUtil& crypto,
                                                                   bool& keyMissing)
{
    // keyMissing carries over between calls that share it. Once it is set, further encrypted data
    // is given up without trying to decrypt it, while plain text is still returned.
    if (isEncryptedDictionary(data)) {
        if (keyMissing)
            return std::nullopt;
        std::optional<PlAttributedString> text = crypto.decryptedTextFromDictionary(data.toMap());
        // Only a failure with a null flibble() sets the flag. Any other failed decryption affects
        // this piece of data alone, and the next one is still tried.
        if (!text && crypto.flibble().isNull())
            keyMissing = true;
        return text;
    }
    if (data.metaType() == QMetaType::fromType<PlAttributedString>())
        return data.value<PlAttributedString>();
    // Data of any other type, including an invalid variant, counts as unreadable, not as empty
    // text.
    return std::nullopt;
}

// Shows m_sessionData and resets the baseline. The baseline is set even when there is no view, and
// stays unset for unreadable data; the saving methods rely on that to tell "unreadable" from
// "empty".
void TWJSessionDelegate::displayText(TWCryptoUtil& crypto, bool& keyMissing)
{
    const std::optional<PlAttributedString> text = readableText(m_sessionData, crypto, keyMissing);
    m_sessionTextFromFile = text;
    m_lastHandedBack.reset();

    if (!m_sessionView)
        return;
    TWEntryView* view = m_sessionView;
    // Detached before the text is replaced, since a textDidChange caused by loading would mark the
    // entry edited or, under constant autosave, save it.
    detachView();

    // The text goes straight into the document: no undo step, nobody told of a change. A
    // session without readable text shows an empty page, never the text shown before.
    view->setAttributedText(text ? *text : PlAttributedString());
    // An unreadable session cannot be typed into, so nothing can be entered on the blank page that
    // sessionDataFromTextHasBeenEdited would then ignore.
    view->setReadOnly(!text);
    if (text) {
        if (text->isEmpty() && m_entryManager) {
            QTextDocument* document = view->document();
            const bool undo = document->isUndoRedoEnabled();
            // An empty document has no character to carry the typing font, so it is set on the
            // block and on the view. Undo is off meanwhile to keep this from becoming a step the
            // user could undo; turning it off also clears the undo stack.
            document->setUndoRedoEnabled(false);
            const QTextCharFormat typing =
                PlRichText::characterFormat(m_entryManager->blankEntryTypingAttributes().character);
            QTextCursor(document).setBlockCharFormat(typing);
            view->setCurrentCharFormat(typing);
            document->setUndoRedoEnabled(undo);
        }
    }
    view->moveCursor(QTextCursor::Start);
    // For unreadable data the view is left without this delegate.
    if (text)
        attachView();

    const std::shared_ptr<PFEntry> entry = m_entryManager ? m_entryManager->currentEntry() : nullptr;
    view->setBackgroundColor(entry ? entry->entryBackgroundColor() : QColor(Qt::white));
}

// Returns what should be stored for this session. Kind tells the caller how to proceed: Data
// carries a value to write, Nothing means there is none to give, and Refused means encryption was
// required but failed. A null crypto is allowed.
TWJSessionDelegate::SessionData TWJSessionDelegate::sessionDataFromTextHasBeenEdited(TWCryptoUtil* crypto)
{
    SessionData result;
    if (!m_sessionTextFromFile || !m_sessionView) {
        // Nothing readable was shown, so nothing was edited: the stored data stays as it is.
        result.kind =
            isEncryptedDictionary(m_sessionData) ? SessionData::Kind::Data : SessionData::Kind::Nothing;
        if (result.kind == SessionData::Kind::Data)
            result.data = m_sessionData;
        return result;
    }
    const PlAttributedString current = m_sessionView->attributedText();
    result.edited = *m_sessionTextFromFile != current;
    // Remembers exactly the text handed out, so that a later refreshCopyOfTextFromFile does not
    // take in anything typed since.
    m_lastHandedBack = current;

    if (defaults().boolForKey(TWDefaultsKeys::encryptFiles)) {
        // Declared outside the inner block so that a helper created here outlives it and is still
        // alive for the encryption call below.
        std::unique_ptr<TWCryptoUtil> fresh;
        if (!crypto) {
            fresh = std::make_unique<TWCryptoUtil>();
            crypto = fresh.get();
        }
        const std::optional<QVariantMap> encrypted = crypto->encryptedDataFromText(current);
        if (!encrypted) {
            // No key: the text is not written in the clear; it stays on screen and in memory.
            result.kind = SessionData::Kind::Refused;
            return result;
        }
        result.kind = SessionData::Kind::Data;
        result.data = *encrypted;
        return result;
    }
    result.kind = SessionData::Kind::Data;
    result.data = QVariant::fromValue(current);
    return result;
}

// Makes the text last handed back the new baseline. If "a" was handed back and the user has since
// typed "ab", the baseline becomes "a" and hasUnsavedText still returns true. With no such
// snapshot the view's present text is used, but only if a baseline existed, so an unreadable
// session never gains one.
void TWJSessionDelegate::refreshCopyOfTextFromFile()
{
    if (m_lastHandedBack)
        m_sessionTextFromFile = m_lastHandedBack;
    else if (m_sessionView && m_sessionTextFromFile)
        m_sessionTextFromFile = m_sessionView->attributedText();
    m_lastHandedBack.reset();
}

// Compares the texts themselves and ignores the edited flag: typing a letter and deleting it again
// leaves nothing unsaved. Unreadable sessions report false.
bool TWJSessionDelegate::hasUnsavedText() const
{
    if (!m_sessionTextFromFile || !m_sessionView)
        return false;
    return *m_sessionTextFromFile != m_sessionView->attributedText();
}

void TWJSessionDelegate::replaceTitleInEntry(const QString& oldTitle, const QString& newTitle)
{
    if (!m_sessionView || oldTitle.isEmpty())
        return;
    QTextDocument* document = m_sessionView->document();
    // toPlainText keeps one character for each of the document's (paragraph ends become "\n").
    const QString plain = document->toPlainText();
    // The old title must fill a whole line with a line break on both sides, so a title in the very
    // first paragraph is not matched, nor is the same word inside a sentence. Only the first match
    // is replaced. In "Mon\nTrip\nText", "Trip" is found at 3, start becomes 4 and the selection
    // runs from 4 to 8.
    const qsizetype found = plain.indexOf(QLatin1Char('\n') + oldTitle + QLatin1Char('\n'));
    if (found < 0)
        return;
    const int start = int(found) + 1;
    // Read before the replacement, while the old title is still there, so the new one takes on the
    // look of its first character.
    const QTextCharFormat format = m_sessionView->characterFormatAt(start);
    QTextCursor cursor(document);
    cursor.setPosition(start);
    cursor.setPosition(start + int(oldTitle.size()), QTextCursor::KeepAnchor);
    // Removing the old title and inserting the new one become a single undo step.
    cursor.beginEditBlock();
    cursor.insertText(newTitle, format);
    cursor.endEditBlock();
}

// ---- Edited state

void TWJSessionDelegate::entrySelectionBecameMultiple()
{
    resignNotificationObserver();
    detachView();
}

void TWJSessionDelegate::entrySelectionBecameSingle()
{
    registerWithNotificationCenter();
    attachView();
}

void TWJSessionDelegate::registerWithNotificationCenter()
{
    // Drops earlier connections first, so repeated calls do not leave duplicates that would count
    // each change twice.
    resignNotificationObserver();
    if (!m_sessionView || m_retired)
        return;
    TWEntryView* view = m_sessionView;
    // A redo counts the same as a new change, while an undo counts down.
    m_undoConnections = {
        connect(view, &TWEntryView::undoGroupClosed, this, &TWJSessionDelegate::undoManagerChangeDone),
        connect(view, &TWEntryView::didRedo, this, &TWJSessionDelegate::undoManagerChangeDone),
        connect(view, &TWEntryView::didUndo, this, &TWJSessionDelegate::undoManagerChangeUndone),
    };
}

void TWJSessionDelegate::resignNotificationObserver()
{
    for (const QMetaObject::Connection& connection : std::as_const(m_undoConnections))
        disconnect(connection);
    m_undoConnections.clear();
}

QTextDocument* TWJSessionDelegate::undoManagerForTextView(TWEntryView* view) const
{
    return view ? view->document() : nullptr;
}

// m_changeCount is the net number of changes since the document was last clean. Under constant
// autosave the count still rises, but the edited flag is not raised here.
void TWJSessionDelegate::undoManagerChangeDone()
{
    if (m_changeCount == 0 && !defaults().boolForKey(TWDefaultsKeys::autosaveEntriesConstant))
        setDocumentEdited(true);
    m_changeCount += 1;
}

void TWJSessionDelegate::undoManagerChangeUndone()
{
    // The count may go below zero. After one edit, an undo brings it from 1 to 0 and the document
    // is clean again; if the edit was saved first, the count was reset to 0, and the undo takes it
    // to -1, which is edited.
    m_changeCount -= 1;
    setDocumentEdited(m_changeCount != 0);
}

void TWJSessionDelegate::setDocumentClean()
{
    setDocumentEdited(false);
}

void TWJSessionDelegate::setDocumentEdited(bool edited)
{
    // The manager hears only of real transitions, not of repeated calls with the same state.
    if (edited != m_isDocumentEdited) {
        m_isDocumentEdited = edited;
        if (m_entryManager)
            m_entryManager->sessionEditedStateDidChange();
    }
    // Runs even when the flag was already false. Under constant autosave changes are counted
    // without raising the flag, and a save still has to bring the count back to zero.
    if (!m_isDocumentEdited)
        m_changeCount = 0;
}

void TWJSessionDelegate::textDidChange(TWEntryView*)
{
    // With constant autosave a change is saved at once instead of marking the document edited, and
    // only while exactly one entry is selected.
    if (TWJEntryManager::isConstantAutosave()) {
        if (m_entryManager && m_entryManager->twJournalNumberOfSelectedEntries() == 1)
            m_entryManager->twJournalSaveEntryPrompted(false, false);
        return;
    }
    setDocumentEdited(true);
}

// ---- Delegate services

std::optional<PlAttributedString> TWJSessionDelegate::textToPrintForEntryView(TWEntryView* view)
{
    // Answers only for this session's own view; otherwise the caller gets no text from here.
    if (view != m_sessionView || !m_entryManager)
        return std::nullopt;
    return m_entryManager->printOutputForCurrentEntry();
}

void TWJSessionDelegate::entryViewColorPanelDidChangeBackgroundColor(TWEntryView* view, const QColor& color)
{
    if (m_entryManager)
        m_entryManager->changeAllEntryViewsExcept(view, color);
}

double TWJSessionDelegate::hyphenationFactor()
{
    return m_sessionView ? m_sessionView->hyphenationFactor() : 0.0;
}

void TWJSessionDelegate::setHyphenationFactor(double factor)
{
    if (m_sessionView)
        m_sessionView->setHyphenationFactor(factor);
}

// Picks the attributes that inserted content should take from its surroundings. Callers must have
// checked that m_sessionView is set. With noneAtStart, an index of 0 gives default attributes
// instead of those of the first character.
PlCharAttributes TWJSessionDelegate::insertionAttributes(bool noneAtStart) const
{
    const TWEntryView* view = m_sessionView;
    const int length = view->document()->characterCount() - 1;
    const int location = view->textCursor().selectionStart();
    // At the end of the text there is no character under the cursor, so the one before it is used.
    // In "abc" a cursor at 3 reads index 2, while a cursor at 1 reads index 1. An empty document
    // gives -1, which the next test catches.
    const int index = location == length ? location - 1 : location;
    if (length == 0 || index < 0 || (noneAtStart && index <= 0))
        return {};
    PlCharAttributes attributes = PlRichText::characterAttributes(view->characterFormatAt(index));
    // The neighbouring character may itself be a picture; without this, inserted text would carry
    // its attachment along.
    attributes.attachment.reset();
    return attributes;
}

void TWJSessionDelegate::insertCheckbox()
{
    if (!m_sessionView || m_sessionView->isReadOnly())
        return;
    PlCharAttributes attributes;
    // An empty document still counts one character, its final paragraph separator.
    if (m_sessionView->document()->characterCount() > 1) {
        attributes = insertionAttributes(false);
    } else {
        attributes.pointSize = 11.0; // the system font of 11 points
    }
    PlAttributedString box;
    box.appendAttachment(TWEntryView::applicationImageAttachment(uncheckedCheckboxImage()), attributes);
    box.append(QStringLiteral(" "), attributes);
    m_sessionView->insertAttributedText(box);
}

// Cells are recognised by the file name of their image, so renaming these images would stop clicks
// from working in stored entries. A "chckbx" name that is not the checked image is treated as
// unchecked.
void TWJSessionDelegate::textViewClickedOnCell(TWEntryView* view, int index)
{
    const QString name = attachmentNameAt(view, index);
    if (name.contains(QLatin1String("chckbx"))) {
        const bool checked = name.contains(checkedCheckboxImage());
        // Undoable through the view's own undo stack, as one step.
        changeCheckboxStateWithImage(checked ? uncheckedCheckboxImage() : checkedCheckboxImage(), index);
    } else if (name.contains(clipExportButtonImage())) {
        exportFileForMediaClipAtIndex(index);
    }
}

void TWJSessionDelegate::changeCheckboxStateWithImage(const QString& imageName, int index)
{
    if (m_sessionView)
        m_sessionView->replaceAttachmentWithImage(index, imageName);
}

void TWJSessionDelegate::insertVideoEntry()
{
    insertMediaClipOfType(TWClipRecorder::Video);
}

void TWJSessionDelegate::insertAudioEntry()
{
    insertMediaClipOfType(TWClipRecorder::Audio);
}

void TWJSessionDelegate::insertMediaClipOfType(int type)
{
    TWClipRecorder* recorder = TWClipRecorder::sharedRecorder();
    QString reason;
    // When capture is refused, canCapture supplies the reason shown in the alert below; a null
    // recorder gets a fixed text instead.
    if (recorder && recorder->canCapture(&reason)) {
        recorder->runCaptureForType(TWClipRecorder::CaptureType(type), this);
        return;
    }
    if (!recorder)
        reason = QStringLiteral("This copy of Penloft was built without a clip recorder.");
    PlLog::log(QStringLiteral("Video and audio recording is not available: %1").arg(reason));
    PlAlert alert(QStringLiteral("Recording not available"), reason, {QStringLiteral("Close")});
    alert.beginSheetModalForWindow(m_sessionView ? m_sessionView->viewWindow() : nullptr, [](int) {});
}

// Returns false without touching the text when the view is missing or read-only, or when no
// attachment can be made from the path. The clip and its label are inserted together, on a line of
// their own.
bool TWJSessionDelegate::insertVideoClipFromPath(const QString& path, const PlAttributedString& label)
{
    if (!m_sessionView || m_sessionView->isReadOnly())
        return false;
    const PlTextAttachmentPtr clip = TWEntryView::fileAttachment(path);
    if (!clip)
        return false;
    const PlCharAttributes attributes = insertionAttributes(true);
    PlAttributedString inserted(QStringLiteral("\n"), attributes);
    // The movie's bytes go into the text, and so into the session's RTFD when it is saved.
    inserted.appendAttachment(clip, attributes);
    inserted.append(label);
    inserted.append(QStringLiteral("\n"), attributes);
    m_sessionView->insertAttributedText(inserted);
    return true;
}

void TWJSessionDelegate::exportFileForMediaClipAtIndex(int index)
{
    if (!m_sessionView)
        return;
    TWEntryView* view = m_sessionView;
    PlTextAttachmentPtr clip;
    // Searches backwards from the button for the nearest movie. With the button at 12, a picture
    // at 11 and a clip at 9, the picture is passed over because of its extension and the clip at 9
    // is taken.
    for (int i = index - 1; i >= 0 && !clip; --i) {
        const QString name = attachmentNameAt(view, i);
        if (name.isEmpty() ||
            !TWClipRecorder::movieFileExtensions().contains(QFileInfo(name).suffix().toLower()))
            continue;
        // The character format gives only the file name; the attachment with its contents comes
        // from a selection of exactly this one character.
        QTextCursor one(view->document());
        one.setPosition(i);
        one.setPosition(i + 1, QTextCursor::KeepAnchor);
        const QList<PlTextAttachmentPtr> found = PlRichText::fromSelection(one).allAttachments();
        if (!found.isEmpty())
            clip = found.constFirst();
    }
    if (!clip)
        return;
    const QString extension = QFileInfo(clip->fileName).suffix();
    PlFilePanel panel(PlFilePanel::Kind::Save);
    panel.setCanCreateDirectories(true);
    panel.setPrompt(QStringLiteral("Save"));
    panel.setProposedName(QStringLiteral("untitled clip.%1").arg(extension));
    // The handler holds its own clip pointer and extension and refers to neither this object nor
    // the view, so it does not depend on them when the panel is answered.
    panel.beginSheetModalForWindow(view->viewWindow(), [clip, extension](int code, const QString& chosen) {
        if (code != PlFilePanel::OKButton || chosen.isEmpty())
            return;
        QString path = chosen;
        const QFileInfo info(path);
        // The file keeps the clip's own extension whatever was typed: for a "mov" clip, "trip.txt"
        // becomes "trip.mov" and "trip" becomes "trip.mov", while "trip.MOV" stays as it is.
        if (info.suffix().compare(extension, Qt::CaseInsensitive) != 0)
            path = QDir(info.path()).filePath(info.completeBaseName() + QLatin1Char('.') + extension);
        if (!PlFileUtil::writeFileAtomically(path, clip->contents))
            PlLog::log(QStringLiteral("Failed to write the clip to file for path:%1").arg(path));
    });
}

void TWJSessionDelegate::insertGraphicFromPath(const QString& path)
{
    if (!m_sessionView || m_sessionView->isReadOnly())
        return;
    const PlTextAttachmentPtr picture = TWEntryView::fileAttachment(path);
    if (!picture)
        return;
    const PlCharAttributes attributes = insertionAttributes(true);
    PlAttributedString inserted;
    inserted.appendAttachment(picture, attributes);
    inserted.append(QStringLiteral(" "), attributes);
    m_sessionView->insertAttributedText(inserted);
}

void TWJSessionDelegate::insertiTunesLinksFromDraggedData(const QByteArray& data)
{
    // Only a null array is turned away here; an empty but non-null one still goes to the bridge,
    // and the check on its result covers the case of no links.
    if (data.isNull() || !m_sessionView || m_sessionView->isReadOnly())
        return;
    const PlAttributedString links =
        MusicPlayerBridge::sharedInstance()->linksFromDraggedData(data, insertionAttributes(false));
    if (!links.isEmpty())
        m_sessionView->insertAttributedText(links);
}

void TWJSessionDelegate::insertiTunesLink()
{
    if (!m_sessionView || m_sessionView->isReadOnly())
        return;
    MusicPlayerBridge* bridge = MusicPlayerBridge::sharedInstance();
    const std::optional<PlMusicTrack> track = bridge->currentTrack();
    if (!track)
        return;
    const PlAttributedString link = bridge->linkForTrack(*track, insertionAttributes(false));
    if (!link.isEmpty())
        m_sessionView->insertAttributedText(link);
}

// ---- Links

bool TWJSessionDelegate::textViewClickedOnLink(TWEntryView* view, const QString& link, int index)
{
    if (link.startsWith(QLatin1String("itns"))) {
        const QString path = QUrl::fromPercentEncoding(link.mid(7).toUtf8());
        MusicPlayerBridge* bridge = MusicPlayerBridge::sharedInstance();
        if (QFileInfo::exists(path)) {
            bridge->playTrackWithPath(path);
            return true;
        }
        // The link's whole run around the click.
        const QTextBlock block = view->document()->findBlock(index);
        int start = index;
        int end = index;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().anchorHref() != link)
                continue;
            // Only the fragment holding the click counts, as the same link may occur elsewhere in
            // the paragraph. A fragment at 40 of length 10, clicked at 43, gives start 40 and
            // length 10. If none matches, the length passed on is 0.
            if (fragment.position() <= index && index < fragment.position() + fragment.length()) {
                start = fragment.position();
                end = fragment.position() + fragment.length();
            }
        }
        bridge->locateTrackWithDefunctPath(path, start, end - start, view);
        return true;
    }

    if (link.startsWith(QLatin1String("jrnl"))) {
        QString relative;
        const QString path =
            m_entryManager ? entryPackagePathForLink(link, m_entryManager->twJournalPathStart(),
                                                     m_entryManager->twJournalPathToJournal(), &relative)
                           : QString();
        if (!path.isEmpty()) {
            m_entryManager->twJournalSelectEntryAtPath(path);
            return true;
        }
        runMissingEntryAlert(m_sessionView ? m_sessionView->viewWindow() : nullptr, relative);
        return false;
    }

    if (link.startsWith(QLatin1String("file"))) {
        PlWorkspace::openURL(QUrl(link));
        return true;
    }
    return false;
}

// Turns an entry link into the path of an existing package, or an empty string if the link is
// refused or nothing is there. relativePath is filled in before any check, so the caller can name
// the entry in its alert either way.
QString TWJSessionDelegate::entryPackagePathForLink(const QString& link, const QString& pathStart,
                                                    const QString& pathToJournal, QString* relativePath)
{
    const QString relative = QUrl::fromPercentEncoding(link.mid(8).toUtf8());
    if (relativePath)
        *relativePath = relative;
    const QStringList components = relative.split(QLatin1Char('/'));
    // A link comes with the text, possibly from elsewhere: each component must stay one folder
    // name, so that no link reaches outside the journals folder.
    bool safe = !relative.isEmpty();
    for (const QString& component : components)
        safe = safe && PlFileUtil::isSafePathComponent(component);
    // Four or more components are resolved from pathStart, fewer from the current journal: "a/b/c"
    // lies under pathToJournal, "j/a/b/c" under pathStart.
    const QString base = components.size() >= 4 ? pathStart : pathToJournal;
    if (!safe || base.isEmpty())
        return {};
    const QString path = QDir(base).filePath(relative) + QLatin1Char('.') + PFEntry::packageExtension;
    return QFileInfo::exists(path) ? path : QString();
}

void TWJSessionDelegate::runMissingEntryAlert(QWidget* window, const QString& relativePath)
{
    PlAlert alert(
        QStringLiteral("Could not find entry."),
        QStringLiteral("The entry \"%1\" could not be found. It may have been deleted, or the journal "
                       "containing it may have been renamed.")
            .arg(relativePath),
        {QStringLiteral("OK")});
    alert.beginSheetModalForWindow(window, {});
}

TWJEntryManager* TWJSessionDelegate::entryManager() const
{
    return m_entryManager;
}

// Null is accepted; the methods here test the manager before using it.
void TWJSessionDelegate::setEntryManager(TWJEntryManager* value)
{
    m_entryManager = value;
}
