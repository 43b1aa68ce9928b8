#pragma once

#include "PlAttributedString.h"
#include "TWEntryView.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <optional>

class QTextDocument;
class TWCryptoUtil;
class TWJEntryManager;

// The controller of one session tab: it loads the session's stored text into its text view
// (decrypting it when it is stored encrypted), keeps the reference copy that edits are measured
// against, tracks whether the session was edited and has the main window's mark follow, hands the
// text back on save (encrypted when "Encrypt Files" is on), and serves the view as its delegate:
// checkboxes, pictures, clips, music-track links, link clicks, printing and background colour.
//
// A session without readable text (the store could not read its file, or it could not be
// decrypted) shows an empty read-only page and has no reference copy; on save it hands back the
// stored data unchanged (the cipher dictionary) or nothing at all, so the store keeps its file.
//
// The undo manager of a view is its document's undo stack: every session keeps its own, and the
// controller counts the steps of its own view only.
class TWJSessionDelegate : public QObject, public TWEntryViewDelegate
{
    Q_OBJECT

public:
    // What a session hands back on save.
    struct SessionData
    {
        enum class Kind
        {
            Data,    // store `data`: the text, or its encrypted dictionary
            Nothing, // no readable text: leave the stored file alone
            Refused, // "Encrypt Files" is on and no key could be had: the save must stop
        };
        Kind kind = Kind::Nothing;
        QVariant data;
        bool edited = false;
    };

    explicit TWJSessionDelegate(QObject* parent = nullptr);
    ~TWJSessionDelegate() override;

    // A controller made by a window description: hyphenation and spell checking from the defaults.
    void awakeFromNib();

    TWJEntryManager* entryManager() const;
    void setEntryManager(TWJEntryManager* value);
    TWEntryView* sessionView() const { return m_sessionView; }
    void setSessionView(TWEntryView* view);

    // The stored data as the manager handed it in: a PlAttributedString, the encrypted
    // dictionary, or nothing for a session whose file could not be read.
    QVariant sessionData() const { return m_sessionData; }
    void setSessionData(const QVariant& data) { m_sessionData = data; }
    std::optional<PlAttributedString> sessionTextFromFile() const { return m_sessionTextFromFile; }
    void setSessionTextFromFile(const std::optional<PlAttributedString>& text)
    {
        m_sessionTextFromFile = text;
    }
    // Whether the session's text could be read (there is a reference copy).
    bool hasReadableText() const { return m_sessionTextFromFile.has_value(); }

    // The readable text of stored session data: a PlAttributedString as it is, an encrypted
    // dictionary decrypted with `crypto` (one object for a whole display); nothing for anything
    // else or what cannot be decrypted. Once no key was found (`keyMissing`), encrypted data is
    // not tried again.
    static std::optional<PlAttributedString> readableText(const QVariant& data, TWCryptoUtil& crypto,
                                                          bool& keyMissing);
    // Shows the stored text (readableText) in the view without registering undo or telling
    // anyone of a change.
    void displayText(TWCryptoUtil& crypto, bool& keyMissing);
    // The reference copy becomes the text last handed back (or the view's text).
    void refreshCopyOfTextFromFile();
    // The data to store for the session and whether it differs from the reference copy. A font
    // change is an edit; an empty session hands back an empty text.
    SessionData sessionDataFromTextHasBeenEdited(TWCryptoUtil* crypto = nullptr);
    // Whether the view shows something other than the reference copy.
    bool hasUnsavedText() const;

    // After a rename: the first line that holds exactly the old title (between two line ends)
    // takes the new one, keeping the formatting of its first character; one undo step.
    void replaceTitleInEntry(const QString& oldTitle, const QString& newTitle);

    // Several entries shown: stop tracking and leave the view; one entry again: come back.
    void entrySelectionBecameMultiple();
    void entrySelectionBecameSingle();
    void registerWithNotificationCenter();
    void resignNotificationObserver();
    // The view's undo stack (its document), nullptr without a view.
    QTextDocument* undoManagerForTextView(TWEntryView* view) const;
    void undoManagerChangeDone();
    void undoManagerChangeUndone();

    void setDocumentClean();
    void setDocumentEdited(bool edited);
    bool isDocumentEdited() const { return m_isDocumentEdited; }
    int changeCount() const { return m_changeCount; }

    // Stops everything before the controller is deleted later (its tab went away).
    void retire();

    // The full-screen window hands back its selection.
    void fullScreenSessionWillEndWithSelectedRanges(const QList<QPair<int, int>>& ranges);

    // Attachments.
    static QString uncheckedCheckboxImage() { return QStringLiteral("chckbx_blue_u"); }
    static QString checkedCheckboxImage() { return QStringLiteral("chckbx_blue_c"); }
    static QString clipExportButtonImage() { return QStringLiteral("circlearrow4grey"); }
    void changeCheckboxStateWithImage(const QString& imageName, int index);
    void insertMediaClipOfType(int type);
    // True when the clip went into the text (the view is editable and the file could be read).
    bool insertVideoClipFromPath(const QString& path, const PlAttributedString& label);
    void exportFileForMediaClipAtIndex(int index);

    // Entry links, also the notes drawer's: "jrnl:///" and the percent-escaped path of a package
    // without its extension, three components (year, month, day) below the current journal or
    // four (the journal first) below the journals folder. The package's path when every
    // component is one folder name and the package exists, else nothing; `relativePath` gets
    // the unescaped path for the message.
    static QString entryPackagePathForLink(const QString& link, const QString& pathStart,
                                           const QString& pathToJournal, QString* relativePath = nullptr);
    // "Could not find entry." as a sheet on the window.
    static void runMissingEntryAlert(QWidget* window, const QString& relativePath);

    // TWEntryViewDelegate
    void insertGraphicFromPath(const QString& path) override;
    void insertiTunesLinksFromDraggedData(const QByteArray& data) override;
    std::optional<PlAttributedString> textToPrintForEntryView(TWEntryView* view) override;
    void entryViewColorPanelDidChangeBackgroundColor(TWEntryView* view, const QColor& color) override;
    double hyphenationFactor() override;
    void setHyphenationFactor(double factor) override;
    void textDidChange(TWEntryView* view) override;
    bool textViewClickedOnLink(TWEntryView* view, const QString& link, int characterIndex) override;
    void textViewClickedOnCell(TWEntryView* view, int characterIndex) override;
    void insertCheckbox() override;
    void insertVideoEntry() override;
    void insertAudioEntry() override;
    void insertiTunesLink() override;

private:
    void attachView();
    void detachView();
    // The attributes inserted pictures and clips take: those at the insertion point (or the
    // character before it at the end), none at the very start.
    PlCharAttributes insertionAttributes(bool noneAtStart) const;

    QPointer<TWJEntryManager> m_entryManager;
    QPointer<TWEntryView> m_sessionView;
    QVariant m_sessionData;
    std::optional<PlAttributedString> m_sessionTextFromFile;
    std::optional<PlAttributedString> m_lastHandedBack;
    bool m_isDocumentEdited = false;
    int m_changeCount = 0;
    bool m_retired = false;
    QList<QMetaObject::Connection> m_undoConnections;
};
