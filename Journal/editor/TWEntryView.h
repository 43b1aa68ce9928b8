#pragma once

#include "PlAttributedString.h"
#include "PlDelegatePointer.h"
#include "PlTextView.h"

#include <QAction>
#include <QByteArray>
#include <QColor>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTextCharFormat>

#include <array>
#include <memory>
#include <optional>

class QMimeData;
class QPrinter;
class TWEntryView;
class TWEntryViewHighlighter;

// What an entry text view asks of its delegate (a session controller or the notes drawer's
// controller) and tells it. Every method is optional: the default bodies behave as if the
// delegate did not answer. A delegate that is also a QObject is no longer called once it is gone.
class TWEntryViewDelegate
{
public:
    virtual ~TWEntryViewDelegate() = default;

    // A picture file was dropped on the view.
    virtual void insertGraphicFromPath(const QString& path) {}
    // Music-player tracks were dropped (the drag's data of the track drag type).
    virtual void insertiTunesLinksFromDraggedData(const QByteArray& data) {}
    // The text to print for the view; nothing prints the view's own text.
    virtual std::optional<PlAttributedString> textToPrintForEntryView(TWEntryView* view)
    {
        return std::nullopt;
    }
    // The user chose a new background colour for the view.
    virtual void entryViewColorPanelDidChangeBackgroundColor(TWEntryView* view, const QColor& color) {}
    // The view's hyphenation factor (0.0 = no hyphenation), kept by the delegate.
    virtual double hyphenationFactor() { return 0.0; }
    virtual void setHyphenationFactor(double factor) {}

    // The text changed: typed, pasted, dropped, undone, or changed by one of the view's commands.
    virtual void textDidChange(TWEntryView* view) {}
    // A click on a link; true when the delegate handled it, false leaves it to the view, which
    // opens web and mail addresses with the desktop.
    virtual bool textViewClickedOnLink(TWEntryView* view, const QString& link, int characterIndex)
    {
        return false;
    }
    // A click on an attachment (a checkbox, a clip's export button, a picture).
    virtual void textViewClickedOnCell(TWEntryView* view, int characterIndex) {}

    // The main controller's Insert commands, sent to the delegate of the focused entry view.
    virtual void insertCheckbox() {}
    virtual void insertVideoEntry() {}
    virtual void insertAudioEntry() {}
    virtual void insertiTunesLink() {}
};

// The rich-text view in which sessions, the note and the scratch pad are written: a PlTextView
// (so the text zoom is a view transform) with the writing-aid switches kept alike in every entry
// view, drops of pictures, rich-text files, music tracks, flat RTFD and web addresses, links,
// underline and strikethrough styles chosen by a menu item's tag, a whole-text bigger/smaller
// command, printing on a paper-wide copy and a caret that stays visible on dark backgrounds.
//
// Its document keeps its own undo stack. Undo and redo go through undo() and redo() (the keys,
// the context menu and the menus), which say so with didUndo() and didRedo(); a new undo step
// says undoGroupClosed().
//
// Menu items reach the view through their "action" property (one of the action names below)
// and, for underline and strikethrough, their "tag" property; validateMenuItem() gives an item
// its state, title and tag the way the view wants them shown.
class TWEntryView : public PlTextView
{
    Q_OBJECT

public:
    // The writing aids. Each has a defaults key, a notification that the view whose switch was
    // toggled posts, and a toggle action; every other entry view flips its own switch on it.
    enum Switch
    {
        ContinuousSpellChecking,
        GrammarChecking,
        SmartQuotes,
        TextReplacement,
        DashSubstitution,
        DataDetection,
        SpellingCorrection,
        SwitchCount
    };
    static QString switchDefaultsKey(Switch which);
    static QString switchNotification(Switch which);
    static QString switchActionName(Switch which);

    // Action names carried by menu items in their "action" property.
    static QString toggleHyphenationAction() { return QStringLiteral("toggleHyphenation"); }
    static QString countWordsAction() { return QStringLiteral("countWords"); }
    static QString underlineAction() { return QStringLiteral("underline"); }
    static QString strikethroughAction() { return QStringLiteral("strikethrough"); }
    static QString makeAllTextBiggerOrSmallerAction() { return QStringLiteral("makeAllTextBiggerOrSmaller"); }
    static QString stripHyperlinksAction() { return QStringLiteral("stripHyperlinksFromSelection"); }
    static QString stripLinksTitle() { return QStringLiteral("Strip Links from Selection"); }

    // The private drag and clipboard type of flat RTFD (PlFlatRtfd).
    static QString flatRtfdMimeType();
    // The extensions of picture files (lower case, every format QImageReader reads).
    static const QSet<QString>& imageFileExtensions();
    // The local files named by a drag's or a paste's data, in order.
    static QStringList droppedLocalFiles(const QMimeData* data);
    // An application picture ("chckbx_blue_u") as an attachment named after it.
    static PlTextAttachmentPtr applicationImageAttachment(const QString& imageName);
    // A regular file's bytes as an attachment named after the file; nothing (logged) when it
    // cannot be read.
    static PlTextAttachmentPtr fileAttachment(const QString& path);

    explicit TWEntryView(QWidget* parent = nullptr);
    ~TWEntryView() override;

    // A view made by a window description: the background from "EV Background Colour".
    void awakeFromNib();

    TWEntryViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(TWEntryViewDelegate* delegate) { m_delegate = delegate; }

    QMenu* entryViewMenu() const { return m_entryViewMenu; }
    void setEntryViewMenu(QMenu* menu) { m_entryViewMenu = menu; }
    QMenu* noteViewMenu() const { return m_noteViewMenu; }
    void setNoteViewMenu(QMenu* menu) { m_noteViewMenu = menu; }
    bool isInDrawer() const { return m_isInDrawer; }
    void setIsInDrawer(bool inDrawer) { m_isInDrawer = inDrawer; }
    QWidget* containerDrawer() const { return m_containerDrawer; }
    void setContainerDrawer(QWidget* drawer) { m_containerDrawer = drawer; }
    bool updating() const { return m_updating; }
    void setUpdating(bool updating) { m_updating = updating; }
    // The drawer's parent window while the view updates inside a drawer, else its own window.
    QWidget* viewWindow() const;

    // The switches of this view.
    bool isSwitchOn(Switch which) const { return m_switches[which]; }
    void setSwitchOn(Switch which, bool on);
    // A toggle action: turns the switch on when its key is off and off when it is on, stores it,
    // applies it here and tells the other views (the spelling rules: spell checking off also
    // turns spelling correction off, spelling correction on also turns spell checking on).
    void toggleSwitch(Switch which, QAction* sender = nullptr);
    void toggleHyphenation(QObject* sender = nullptr);
    void countWords(QObject* sender = nullptr);
    // Gives the item the state, title and tag it should show; answers whether it is enabled.
    bool validateMenuItem(QAction* item);

    // The view's own hyphenation factor. It is stored and handed on; lines are not hyphenated.
    double hyphenationFactor() const { return m_hyphenationFactor; }
    void setHyphenationFactor(double factor) { m_hyphenationFactor = factor; }

    // The menu a context click shows: the entry menu (Ctrl held, a session controller as
    // delegate) or the note menu (Ctrl held), else nullptr for the standard text menu.
    QMenu* menuForModifiers(Qt::KeyboardModifiers modifiers) const;

    // Inserts "title" as a link to the address (escaped) followed by a blank, replacing the
    // selection as one undo step; false when the view is not editable.
    bool insertHyperlinkedURLString(const QString& title, const QString& address);
    // Inserts the text of flat RTFD data (after a blank when the view already has text); false
    // for data that is not flat RTFD.
    bool insertRTFDTextFromData(const QByteArray& data);
    // Replaces the selection with a text, as one undo step.
    void insertAttributedText(const PlAttributedString& text);
    void stripHyperlinksFromSelection(QObject* sender = nullptr);
    // The sender's "tag" chooses the style: underline 0 the standard toggle, 1 double, any other
    // thick; strikethrough 0 single, 1 double, any other thick.
    void underline(QObject* sender);
    void strikethrough(QObject* sender);
    // Every font one point bigger ("...Bigger" in the sender's title) or smaller (not below 1).
    void makeAllTextBiggerOrSmaller(QObject* sender);

    // Printing: the shared print settings (72-point margins) and the paper-wide copy printed.
    static QPrinter& printInfo();
    // The paper inside the print settings' margins, in points.
    static QSizeF printablePageSize();
    std::unique_ptr<QTextDocument> documentToPrint();
    void print(QObject* sender = nullptr);

    bool allowsDocumentBackgroundColorChange() const { return true; }
    // The colour chosen for the view's background (the colour panel).
    void changeDocumentBackgroundColor(const QColor& color);
    void setBackgroundColor(const QColor& color) override;
    // White on a dark colour (brightness below one half), black on a light one.
    void changeInsertionPointColorWithBackgroundColor(const QColor& color);

    // Replaces the attachment at `index` by the application picture (a checkbox's other state),
    // keeping the character's other attributes; one undo step.
    void replaceAttachmentWithImage(int index, const QString& imageName);
    // The character format of the character at an index (the typing format for an empty text).
    QTextCharFormat characterFormatAt(int index) const;
    // The view's whole text.
    PlAttributedString attributedText() const;

    // The web-address escaping of dropped addresses: characters a URL cannot hold are
    // percent-escaped in UTF-8; reserved characters, "#" and "%" stay.
    static QString escapedURLString(const QString& address);

public slots:
    void undo();
    void redo();

signals:
    void undoGroupClosed();
    void didUndo();
    void didRedo();
    // The shown document's modified flag changed (whichever document the view shows).
    void documentModificationChanged(bool modified);

protected:
    void documentWasReplaced(QTextDocument* newDocument) override;
    QList<QTextLayout::FormatRange> drawnFormats(const QTextBlock& block) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    void setUpInitialValues();
    void connectDocumentSignals();
    void switchWasToggled(Switch which, QObject* sender);
    void applySwitch(Switch which);
    void notifyTextDidChange();
    void updateHighlighter();
    void setLineStyle(bool strikethrough, PlLineStyle style);
    bool typeSubstitution(QKeyEvent* event);
    void contentsDidChange(int position, int removed, int added);
    QMenu* standardMenu(const QPoint& viewportPosition);

    PlDelegatePointer<TWEntryViewDelegate> m_delegate;
    QPointer<QMenu> m_noteViewMenu;
    QPointer<QMenu> m_entryViewMenu;
    QPointer<QWidget> m_containerDrawer;
    bool m_updating = false;
    bool m_isInDrawer = false;
    std::array<bool, SwitchCount> m_switches{};
    double m_hyphenationFactor = 0.0;
    std::unique_ptr<TWEntryViewHighlighter> m_highlighter;
    QPointF m_pressPosition;
    bool m_pressed = false;
};
