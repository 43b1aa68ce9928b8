#pragma once

#include "ScalingScrollView.h"
#include "TWDockContentView.h"
#include "TWDockWindow.h"
#include "TWEntryView.h"
#include "TWFullScreenControlView.h"
#include "TWFullScreenWindow.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QRect>
#include <QString>

class TWDockButton;
class TWJSessionDelegate;
class TWJournal;
class QTextDocument;
class QWidget;

// Full-screen writing: the selected session alone in a borderless window over the whole screen.
// The main controller creates the controller (window description "FullScreen"), gives it its back
// pointer and what it needs of the selected session: the text view's background colour, the
// session's own document, its session controller, the selected ranges and the width of the entry
// area; showWindow() then covers the screen and turns the main controller's full-screen flag on.
//
// The full-screen text view shows the session's own document, with the session's controller as
// its delegate, so every keystroke edits the session (and marks it edited), and links and
// checkboxes behave as in the editor. A document has one layout width: the full-screen view lays it
// out while it is shown, and the session view lays it out again at the end. A dock of icon buttons
// slides in from the bottom edge when the pointer enters the hot zone there: it ends full screen,
// switches the text area's width, toggles the free strip below the text (the finger space), the
// scroll bar and the black background, and locks the application when a main password is set.
//
// endFullScreenSession() (the command again, Escape without Alt, the first dock button) hands the
// selection back to the session and closes the window; the controller then goes away, turning the
// flag off and clearing the main controller's reference. When the session's document goes (another
// entry shown, the tab removed), the session ends with it.
class TWFullScreenControl : public QObject
{
    Q_OBJECT

public:
    static QString descriptionName() { return QStringLiteral("FullScreen"); }

    // The text area's margins, the finger space's height and the dock's geometry.
    static constexpr int textAreaMargin = 12;
    static constexpr int fingerSpace = 82;
    static constexpr int dockButtonSize = 32;
    static constexpr int dockButtonOrigin = 14;
    static constexpr int dockButtonStep = 40;

    explicit TWFullScreenControl(QObject* parent = nullptr);
    ~TWFullScreenControl() override;

    // Loads "FullScreen" with this controller as owner; false when it cannot be loaded.
    bool loadDescription();

    TWJournal* twJournal() const;
    void setTWJournal(TWJournal* journal);

    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& colour) { m_backgroundColor = colour; }
    QTextDocument* fullScreenTextStorage() const { return m_textStorage; }
    void setFullScreenTextStorage(QTextDocument* textStorage) { m_textStorage = textStorage; }
    TWJSessionDelegate* fullScreenTextDelegate() const;
    void setFullScreenTextDelegate(TWJSessionDelegate* delegate);
    QList<QPair<int, int>> initialSelectedRanges() const { return m_selectedRanges; }
    void setInitialSelectedRanges(const QList<QPair<int, int>>& ranges) { m_selectedRanges = ranges; }
    int mainWindowTextViewWidth() const { return m_mainWindowTextViewWidth; }
    // Raised to the next whole number; an equal value is ignored.
    void setMainWindowTextViewWidth(double width);

    // The outlets.
    QWidget* window() const;
    TWEntryView* fullScreenTextView() const { return m_textView; }
    ScalingScrollView* scrollView() const { return m_scrollView; }
    TWFullScreenControlView* hotZone() const { return m_hotZone; }
    TWDockWindow* dockWindow() const { return m_dockWindow; }
    TWDockContentView* dockContentView() const { return m_dockContentView; }
    QList<TWDockButton*> dockButtons() const;

    // Lays the window out for the screen and the settings; every showing does it.
    void setUpWindow();
    void showWindow();
    void endFullScreenSession();
    // The window above every other (shown) or among the others (hidden).
    void reduceWindowLevel();
    void raiseWindowLevel();
    // While the application is not active.
    void hide();
    void unhide();

    // The dock's buttons.
    void switchTextViewWidth();
    void toggleFingerSpace();
    void showHideTextViewScroller();
    void activateLockout();
    void toggleBackgroundColour();

    // The hot zone was entered; the pointer left the dock; a button's title, or nothing.
    void showDock(QWidget* hotZone);
    void hideDock();
    void showDockButtonTag(const QString& title);
    bool dockIsInitialized() const { return m_dockIsInitialized; }

    // The text area in the window's content rectangle, as setUpWindow lays it out (sizedToMain:
    // "FullScreen Size View to Main Window"; the horizontal inset is rounded up) and as the width
    // switch lays it out for the opposite state (not rounded). Heights are rounded up.
    static QRect textAreaFrame(const QRect& content, bool sizedToMain, int mainWidth, bool fingerSpaceOn);
    static QRect switchedTextAreaFrame(const QRect& content, bool sizedToMainBefore, int mainWidth,
                                       bool fingerSpaceOn);
    // Where the help tag starts in the dock content view: past 14 + 40 n + 8.
    static int helpTagAreaStart(int buttonCount);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct DockItem
    {
        const char* image;
        const char* title;
        void (TWFullScreenControl::*action)();
    };
    static QList<DockItem> dockItems();
    void connectOutlets(QWidget* root);
    void awakeFromNib();
    void initializeDock();
    void stripAndCleanDock();
    void applyWindowBackground(bool black);
    void applyScroller(bool shown);
    void sessionDocumentWillGo();
    void setDockIsInitialized(bool initialized) { m_dockIsInitialized = initialized; }
    // The dock's frame out of sight and in sight, for a dock at the bottom edge or the top.
    QRect dockFrame(bool atBottom, bool shown) const;

    QPointer<TWJournal> m_twJournal;
    QPointer<TWFullScreenWindow> m_window;
    QPointer<ScalingScrollView> m_scrollView;
    QPointer<TWEntryView> m_textView;
    QPointer<TWFullScreenControlView> m_hotZone;
    QPointer<TWDockWindow> m_dockWindow;
    QPointer<TWDockContentView> m_dockContentView;
    QColor m_backgroundColor;
    QPointer<QTextDocument> m_textStorage;
    QPointer<TWJSessionDelegate> m_textDelegate;
    // To the session view's documentWillGo, which its destructor emits: by then the view is only a
    // PlTextView, so it is let go through the connection, never through the delegate's pointer.
    QMetaObject::Connection m_sessionDocumentConnection;
    QList<QPair<int, int>> m_selectedRanges;
    int m_mainWindowTextViewWidth = 0;
    bool m_dockIsInitialized = false;
    bool m_dockAtBottom = true;
    bool m_ending = false;
};
