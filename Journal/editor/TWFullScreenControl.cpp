/*
 * Takes one session's document out of the main window, shows it in a borderless screen-sized
 * window and gives it back at the end. loadDescription() builds the widgets and must succeed
 * first; the setters then supply the session, and showWindow() lays everything out and shows it.
 * Nearly every way out runs through endFullScreenSession(), which hands the selection back and
 * defers deletion, so the destructor does the last of the tidying. The display settings live in
 * the user defaults, which the dock's actions flip as they change the window. Widgets and session
 * objects are held through QPointer because others may destroy them first.
 */
#include "TWFullScreenControl.h"

#include "PlAnimation.h"
#include "PlLog.h"
#include "PlUserDefaults.h"
#include "PlWindowDescriptionLoader.h"
#include "ScalingScrollView.h"
#include "TWAppDefaultsKeys.h"
#include "TWDefaultsKeys.h"
#include "TWDockButton.h"
#include "TWDockContentView.h"
#include "TWDockWindow.h"
#include "TWEntryView.h"
#include "TWFullScreenControlView.h"
#include "TWFullScreenWindow.h"
#include "TWJSessionDelegate.h"
#include "TWJournal.h"
#include "TWMainWindow.h"

#include <QApplication>
#include <QColorDialog>
#include <QEvent>
#include <QFontDialog>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace {

PlUserDefaults& defaults()
{
    return PlUserDefaults::standard();
}

// The font and colour dialogs come up above the full-screen window while it exists.
bool isPanel(const QObject* object)
{
    return qobject_cast<const QFontDialog*>(object) || qobject_cast<const QColorDialog*>(object);
}

// Qt hides a visible widget when its window flags change, so the visibility is read first and the
// panel is shown again afterwards. A panel that already has the wanted flag is left alone and does
// not flicker.
void setPanelAboveEverything(QWidget* panel, bool above)
{
    if (panel->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == above)
        return;
    const bool shown = panel->isVisible();
    panel->setWindowFlag(Qt::WindowStaysOnTopHint, above);
    if (shown)
        panel->show();
}

int ceilToInt(double value)
{
    return int(std::ceil(value));
}

} // namespace

TWFullScreenControl::TWFullScreenControl(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("fullScreenControl"));
    m_dockIsInitialized = false;
}

TWFullScreenControl::~TWFullScreenControl()
{
    // The filter goes first, so that panels shown again by the loop below no longer pass through
    // eventFilter().
    qApp->removeEventFilter(this);
    for (QWidget* topLevel : QApplication::topLevelWidgets()) {
        if (isPanel(topLevel))
            setPanelAboveEverything(topLevel, false);
    }
    // Done while the text view still exists; deleting the window comes after.
    if (m_textView)
        m_textView->stopSharingDocument();
    // The window was loaded without a parent, so this controller owns it. If it is already gone
    // the pointer is null and the delete does nothing.
    delete m_window.data();
    if (m_twJournal) {
        m_twJournal->setIsFullScreen(false);
        // Deletion is deferred, so the main controller may hold another full-screen controller by
        // now; that reference must not be cleared.
        if (m_twJournal->fullScreenControl() == this)
            m_twJournal->setFullScreenControl(nullptr);
    }
}

TWJournal* TWFullScreenControl::twJournal() const
{
    return m_twJournal;
}

void TWFullScreenControl::setTWJournal(TWJournal* journal)
{
    m_twJournal = journal;
}

TWJSessionDelegate* TWFullScreenControl::fullScreenTextDelegate() const
{
    return m_textDelegate;
}

void TWFullScreenControl::setFullScreenTextDelegate(TWJSessionDelegate* delegate)
{
    m_textDelegate = delegate;
}

void TWFullScreenControl::setMainWindowTextViewWidth(double width)
{
    const int rounded = ceilToInt(width);
    if (rounded != m_mainWindowTextViewWidth)
        m_mainWindowTextViewWidth = rounded;
}

QWidget* TWFullScreenControl::window() const
{
    return m_window;
}

QList<TWDockButton*> TWFullScreenControl::dockButtons() const
{
    if (!m_dockContentView)
        return {};
    return m_dockContentView->findChildren<TWDockButton*>(QString(), Qt::FindDirectChildrenOnly);
}

// ---- Loading

bool TWFullScreenControl::loadDescription()
{
    // Registered ahead of load(), because the description's widgets are of these classes.
    PlWindowDescriptionLoader::registerClass<TWFullScreenWindow>();
    PlWindowDescriptionLoader::registerClass<TWFullScreenControlView>();
    PlWindowDescriptionLoader::registerClass<TWDockWindow>();
    PlWindowDescriptionLoader::registerClass<TWDockContentView>();
    PlWindowDescriptionLoader::registerClass<ScalingScrollView>();

    // load() reaches this object through these two callbacks. The outlets they fill are what the
    // check after it relies on, so both have to have run by the time it returns.
    PlWindowDescriptionLoader::Owner owner;
    owner.connectOutlets = [this](QWidget* root) { connectOutlets(root); };
    owner.awakeFromNib = [this] { awakeFromNib(); };
    QWidget* root = PlWindowDescriptionLoader::load(descriptionName(), nullptr, owner);
    if (!root)
        return false;
    // The text view is not checked, as awakeFromNib() creates it itself. Deleting the root turns
    // the QPointers into its tree null, and an event filter installed by then is removed in the
    // destructor.
    if (!m_window || !m_scrollView || !m_hotZone || !m_dockWindow || !m_dockContentView) {
        delete root;
        return false;
    }
    root->hide();
    return true;
}

// A root of another class leaves all outlets null, and a null outlet makes loadDescription() fail.
// That is why the missing window is only logged here.
void TWFullScreenControl::connectOutlets(QWidget* root)
{
    using Loader = PlWindowDescriptionLoader;
    m_window = qobject_cast<TWFullScreenWindow*>(root);
    if (!m_window) {
        PlLog::log(QStringLiteral("Missing outlet fullScreenWindow"));
        return;
    }
    m_scrollView = Loader::outlet<ScalingScrollView>(root, QStringLiteral("fullScreenScrollView"));
    m_hotZone = Loader::outlet<TWFullScreenControlView>(root, QStringLiteral("hotZone"));
    m_dockWindow = Loader::outlet<TWDockWindow>(root, QStringLiteral("dockWindow"));
    m_dockContentView = Loader::outlet<TWDockContentView>(root, QStringLiteral("dockContentView"));
}

void TWFullScreenControl::awakeFromNib()
{
    if (!m_window || !m_scrollView)
        return;
    m_window->setDelegate(this);
    m_window->setWindowFlag(Qt::FramelessWindowHint, true);
    // The text view is made in code and placed in the loaded scroll view; later steps test
    // m_textView separately because it stays null when this method returns early.
    m_textView = new TWEntryView;
    m_textView->setObjectName(QStringLiteral("fullScreenTextView"));
    m_textView->setAccessibleName(tr("Entry text"));
    m_textView->setFrameShape(QFrame::NoFrame);
    m_scrollView->setDocumentView(m_textView);
    m_scrollView->setFrameShape(QFrame::NoFrame);
    m_scrollView->initializeView();
    if (m_hotZone)
        m_hotZone->setMainController(this);
    if (m_dockContentView)
        m_dockContentView->setController(this);
    if (m_dockWindow)
        m_dockWindow->hide();
    // From now on the font and colour dialogs come up above the full-screen window.
    qApp->installEventFilter(this);
    // Panels that exist already may have had their Polish event before the filter was installed,
    // so they are given the flag directly.
    for (QWidget* topLevel : QApplication::topLevelWidgets()) {
        if (isPanel(topLevel))
            setPanelAboveEverything(topLevel, true);
    }
}

// Installed on the application, this sees the events of every object, hence the cheap test of the
// type before the casts. The base class returns false, so no event is held back.
bool TWFullScreenControl::eventFilter(QObject* watched, QEvent* event)
{
    if ((event->type() == QEvent::Polish || event->type() == QEvent::Show) && isPanel(watched)) {
        auto* panel = static_cast<QWidget*>(watched);
        if (panel->isWindow() && !panel->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
            // Polish arrives before a widget is first shown, when the flag can change unnoticed.
            // Changing it during Show would hide the panel that is just coming up, so a Show event
            // only raises it.
            if (event->type() == QEvent::Polish)
                panel->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        }
        if (event->type() == QEvent::Show)
            panel->raise();
    }
    return QObject::eventFilter(watched, event);
}

// ---- The text area

QRect TWFullScreenControl::textAreaFrame(const QRect& content, bool sizedToMain, int mainWidth,
                                         bool fingerSpaceOn)
{
    // For a content width of 1440 and a main width of 635, half the difference is 402.5 and the
    // inset 403, which leaves an area 634 wide. A main width larger than the content gives a
    // negative half, held at 0, so the area takes the full width.
    const int inset =
        sizedToMain ? std::max(0, ceilToInt((content.width() - mainWidth) / 2.0)) : textAreaMargin;
    // The margins come off first, then the finger space from the bottom only: a height of 900
    // becomes 876, and 794 with the finger space on. The top edge stays put.
    QRect frame = content.adjusted(inset, textAreaMargin, -inset, -textAreaMargin);
    if (fingerSpaceOn)
        frame.setHeight(std::max(0, frame.height() - fingerSpace));
    return frame;
}

// The flag is the state before the switch, so true yields the wide layout with plain margins and
// false yields the main window's width.
QRect TWFullScreenControl::switchedTextAreaFrame(const QRect& content, bool sizedToMainBefore, int mainWidth,
                                                 bool fingerSpaceOn)
{
    if (sizedToMainBefore)
        return textAreaFrame(content, false, mainWidth, fingerSpaceOn);
    // The inset is half the difference as it is: an odd difference puts the area half a pixel
    // further left, a whole main-window width wide.
    const int difference = std::max(0, content.width() - mainWidth);
    // With 1440 and 635 the difference is 805, so the area starts at 402 and is 635 wide, where
    // textAreaFrame() gives 403 and 634. The next setUpWindow() can therefore shift it by a pixel.
    QRect frame(content.x() + difference / 2, content.y() + textAreaMargin, content.width() - difference,
                content.height() - 2 * textAreaMargin);
    if (fingerSpaceOn)
        frame.setHeight(std::max(0, frame.height() - fingerSpace));
    return frame;
}

// Six buttons give 14 + 240 + 8 = 262. The last button ends at 14 + 200 + 32 = 246, so the tag
// area begins 16 pixels after it; with five buttons it begins at 222.
int TWFullScreenControl::helpTagAreaStart(int buttonCount)
{
    return dockButtonOrigin + dockButtonStep * buttonCount + 8;
}

// Only the surroundings of the text change. The text view keeps the background that setUpWindow()
// gives it, whichever colour is chosen here.
void TWFullScreenControl::applyWindowBackground(bool black)
{
    if (!m_window)
        return;
    QPalette colours = m_window->palette();
    const QColor background = m_backgroundColor.isValid() ? m_backgroundColor : QColor(Qt::white);
    colours.setColor(QPalette::Window, black ? QColor(Qt::black) : background);
    m_window->setPalette(colours);
    m_window->setAutoFillBackground(true);
    m_window->update();
}

// The policy is either always on or always off, never as needed, because
// showHideTextViewScroller() reads the current state back from it.
void TWFullScreenControl::applyScroller(bool shown)
{
    if (m_textView)
        m_textView->setVerticalScrollBarPolicy(shown ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void TWFullScreenControl::setUpWindow()
{
    if (!m_window || !m_scrollView || !m_textView)
        return;
    // Falls back from the window's own screen to the primary one, and to 800 by 600 when there is
    // no screen at all, so the layout below has a size to work with.
    QScreen* screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    const QRect screenFrame = screen ? screen->geometry() : QRect(0, 0, 800, 600);
    m_window->setGeometry(screenFrame);
    const QRect content(QPoint(0, 0), screenFrame.size());

    m_scrollView->setGeometry(textAreaFrame(
        content, defaults().boolForKey(TWAppDefaultsKeys::fullScreenSizeViewToMainWindow),
        m_mainWindowTextViewWidth, defaults().boolForKey(TWAppDefaultsKeys::fullScreenFingerSpaceOn)));
    applyScroller(defaults().boolForKey(TWAppDefaultsKeys::fullScreenViewHasScrollbar));
    m_textView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textView->setBackgroundColor(m_backgroundColor.isValid() ? m_backgroundColor : QColor(Qt::white));
    applyWindowBackground(defaults().boolForKey(TWAppDefaultsKeys::fullScreenBlackBackground));

    // The hot zone along the bottom edge, above the text; the dock out of sight until it is entered.
    if (m_hotZone) {
        // In a window 900 high the zone covers rows 892 to 899. Its bottom then equals the
        // window's, and showDock() uses exactly this to tell which edge the dock comes over.
        m_hotZone->setGeometry(0, content.height() - 8, content.width(), 8);
        m_hotZone->raise();
    }
    if (m_dockWindow) {
        m_dockWindow->hide();
        // Raised after the hot zone, so the dock comes out on top where the two overlap.
        m_dockWindow->raise();
        if (m_dockContentView)
            m_dockContentView->setGeometry(QRect(QPoint(0, 0), m_dockWindow->size()));
    }

    // The session's own document, laid out here, with the session's controller as delegate.
    TWEntryView* sessionView = m_textDelegate ? m_textDelegate->sessionView() : nullptr;
    // Shares only if the session still shows the document that was handed over. The owner test
    // makes a repeated call harmless: a view that already shares is not connected or attached a
    // second time.
    if (sessionView && sessionView->document() == m_textStorage &&
        m_textView->documentOwner() != sessionView) {
        // Any earlier connection is dropped first, or sessionDocumentWillGo() could be called for
        // a view no longer in use. On the first call the connection is empty and nothing happens.
        disconnect(m_sessionDocumentConnection);
        m_sessionDocumentConnection = connect(sessionView, &PlTextView::documentWillGo, this,
                                              &TWFullScreenControl::sessionDocumentWillGo);
        m_textView->shareDocumentOf(sessionView);
    }
    m_textView->setDelegate(m_textDelegate);
    // An unreadable session stays read-only here too: nothing typed into it would ever be saved.
    m_textView->setReadOnly(!sessionView || sessionView->isReadOnly());
    // Only the first range is used. characterCount() includes the final paragraph separator, so
    // the last cursor position is one less: "Hello" counts 6 and ends at 5, and a range of 10 from
    // 3 selects 3 to 5. An empty document counts 1, which puts both ends at 0.
    if (!m_selectedRanges.isEmpty() && m_textStorage) {
        const int last = m_textStorage->characterCount() - 1;
        const QPair<int, int> range = m_selectedRanges.constFirst();
        QTextCursor cursor(m_textStorage);
        cursor.setPosition(std::clamp(range.first, 0, last));
        cursor.setPosition(std::clamp(range.first + range.second, 0, last), QTextCursor::KeepAnchor);
        m_textView->setTextCursor(cursor);
    }
}

// ---- Showing and ending

void TWFullScreenControl::showWindow()
{
    // Ending the session here also schedules this controller's deletion, so a caller must not keep
    // using it after a failed showing.
    if (!m_window || !m_textStorage || !m_textDelegate) {
        PlLog::log(QStringLiteral("Full screen: the session's text is gone"));
        endFullScreenSession();
        return;
    }
    // The flag has to change before the window is shown, since changing it on a visible window
    // would hide it.
    raiseWindowLevel();
    setUpWindow();
    // Saving, quitting and the main menu's other shortcuts work from the keyboard here too.
    if (m_twJournal)
        m_twJournal->shareMenuShortcutsWith(m_window);
    m_window->showFullScreen();
    m_window->raise();
    m_window->activateWindow();
    if (m_textView)
        m_textView->setFocus(Qt::OtherFocusReason);
    if (m_twJournal)
        m_twJournal->setIsFullScreen(true);
}

void TWFullScreenControl::endFullScreenSession()
{
    // The flag is never reset. A second call returns at once, and showDock() and unhide() do
    // nothing while the controller waits for its deletion.
    if (m_ending)
        return;
    m_ending = true;
    TWEntryView* sessionView = m_textDelegate ? m_textDelegate->sessionView() : nullptr;
    // Worked out before sharing stops, because the selection, the hand-over and the focus below
    // all depend on whether the session's document was really shown here.
    const bool sharing = m_textView && sessionView && m_textView->documentOwner() == sessionView;
    QList<QPair<int, int>> ranges;
    if (sharing) {
        const QTextCursor cursor = m_textView->textCursor();
        // Stored as start and length: a selection from 12 to 20 becomes 12 and 8, whichever way it
        // was dragged.
        ranges.append({cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()});
    }
    if (m_dockIsInitialized) {
        stripAndCleanDock();
        if (m_dockContentView)
            m_dockContentView->setHelpTag(QString());
        if (m_dockWindow)
            m_dockWindow->hide();
    }
    if (m_textView) {
        m_textView->setDelegate(nullptr);
        // The session view lays its text out at its own width again.
        m_textView->stopSharingDocument();
    }
    // The hand-over waits until sharing has stopped, so the session's controller receives the
    // selection once its own view has the layout back.
    if (sharing && m_textDelegate)
        m_textDelegate->fullScreenSessionWillEndWithSelectedRanges(ranges);
    if (m_window) {
        // Cleared before hiding, so that the window does not report back to a controller that is
        // ending.
        m_window->setDelegate(nullptr);
        m_window->hide();
    }
    // A main window that is hidden stays hidden; focus returns to the session's text only where it
    // can be seen.
    if (sharing && m_twJournal && m_twJournal->mainJournalWindow() &&
        m_twJournal->mainJournalWindow()->isVisible()) {
        m_twJournal->mainJournalWindow()->activateWindow();
        sessionView->setFocus(Qt::OtherFocusReason);
    }
    // This may be running inside a dock button's action or the session view's signal, both of
    // which still need their objects. Deletion waits for the event loop.
    deleteLater();
}

void TWFullScreenControl::sessionDocumentWillGo()
{
    // The text is being replaced or its view destroyed: nothing is left to write in, and there is no
    // selection to hand back.
    disconnect(m_sessionDocumentConnection);
    // With the delegate null, endFullScreenSession() finds no session view: it skips the selection
    // and focus steps and never touches the view that is going.
    m_textDelegate = nullptr;
    endFullScreenSession();
}

// Does not show the window again if the flag change hid it. Both callers, showWindow() and
// unhide(), show it right afterwards.
void TWFullScreenControl::raiseWindowLevel()
{
    if (m_window && !m_window->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        m_window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

// Leaves a visible window hidden after the change, which suits hide(); another caller would have
// to show it again.
void TWFullScreenControl::reduceWindowLevel()
{
    if (m_window && m_window->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        m_window->setWindowFlag(Qt::WindowStaysOnTopHint, false);
}

void TWFullScreenControl::hide()
{
    reduceWindowLevel();
    if (m_dockWindow)
        m_dockWindow->hide();
    if (m_window)
        m_window->hide();
}

// The layout is not redone, so the text area returns as it was left. The dock stays hidden until
// the hot zone is entered again.
void TWFullScreenControl::unhide()
{
    if (!m_window || m_ending)
        return;
    raiseWindowLevel();
    m_window->showFullScreen();
    m_window->raise();
    m_window->activateWindow();
}

// ---- The dock's buttons

void TWFullScreenControl::switchTextViewWidth()
{
    if (!m_window || !m_scrollView)
        return;
    // The setting still holds the old state while the frame is computed, as
    // switchedTextAreaFrame() expects, and is inverted only afterwards.
    const bool sized = defaults().boolForKey(TWAppDefaultsKeys::fullScreenSizeViewToMainWindow);
    m_scrollView->setGeometry(
        switchedTextAreaFrame(m_window->rect(), sized, m_mainWindowTextViewWidth,
                              defaults().boolForKey(TWAppDefaultsKeys::fullScreenFingerSpaceOn)));
    defaults().setBool(!sized, TWAppDefaultsKeys::fullScreenSizeViewToMainWindow);
    m_window->update();
}

void TWFullScreenControl::toggleFingerSpace()
{
    if (!m_window || !m_scrollView)
        return;
    const bool on = defaults().boolForKey(TWAppDefaultsKeys::fullScreenFingerSpaceOn);
    QRect frame = m_scrollView->geometry();
    // Changes the present height instead of laying the area out anew, so the horizontal placement
    // left by a width switch is kept: 794 goes to 876 and back.
    frame.setHeight(std::max(0, frame.height() + (on ? fingerSpace : -fingerSpace)));
    m_scrollView->setGeometry(frame);
    defaults().setBool(!on, TWAppDefaultsKeys::fullScreenFingerSpaceOn);
    m_window->update();
}

void TWFullScreenControl::showHideTextViewScroller()
{
    if (!m_textView)
        return;
    // The view's own policy decides, not the stored setting, so the button always reverses what is
    // on screen.
    const bool shown = m_textView->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOn;
    applyScroller(shown);
    defaults().setBool(shown, TWAppDefaultsKeys::fullScreenViewHasScrollbar);
}

void TWFullScreenControl::toggleBackgroundColour()
{
    const bool black = defaults().boolForKey(TWAppDefaultsKeys::fullScreenBlackBackground);
    applyWindowBackground(!black);
    defaults().setBool(!black, TWAppDefaultsKeys::fullScreenBlackBackground);
}

void TWFullScreenControl::activateLockout()
{
    // The dock is hidden at once, not through hideDock(), whose slide takes time, so it is gone
    // before the lock is requested.
    if (m_dockContentView)
        m_dockContentView->setHelpTag(QString());
    if (m_dockWindow)
        m_dockWindow->hide();
    if (m_twJournal)
        m_twJournal->lockoutManual();
}

// ---- The dock

QList<TWFullScreenControl::DockItem> TWFullScreenControl::dockItems()
{
    // The order is the order on the dock. The lock must stay last, since initializeDock() drops
    // the last entry when there is no main password. The first string serves as both object name
    // and image file name.
    return {
        {"endfullscreen", "exit full-screen", &TWFullScreenControl::endFullScreenSession},
        {"setviewwidth", "switch text area width", &TWFullScreenControl::switchTextViewWidth},
        {"togglefingerspace", "toggle finger space", &TWFullScreenControl::toggleFingerSpace},
        {"showscrollers", "show/hide scrollbar", &TWFullScreenControl::showHideTextViewScroller},
        {"background", "toggle background", &TWFullScreenControl::toggleBackgroundColour},
        {"lockout", "activate lockout", &TWFullScreenControl::activateLockout},
    };
}

void TWFullScreenControl::initializeDock()
{
    if (!m_dockContentView)
        return;
    // The password setting is read only when the buttons are built. They are kept for later
    // showings, so a change to it does not alter a dock that is already filled.
    QList<DockItem> items = dockItems();
    // The lock needs a main password to unlock with.
    if (!defaults().boolForKey(TWDefaultsKeys::hasMainPassword))
        items.removeLast();
    const int height = m_dockContentView->height();
    for (int i = 0; i < items.size(); ++i) {
        const DockItem item = items.at(i);
        auto* button = new TWDockButton(m_dockContentView);
        button->setObjectName(QString::fromLatin1(item.image));
        // Buttons start at 14, 54, 94 and so on, leaving 8 pixels between them. The vertical
        // position is measured from the bottom: in a dock 60 high, 60 - 14 - 32 puts them at 14.
        button->setGeometry(dockButtonOrigin + dockButtonStep * i, height - dockButtonOrigin - dockButtonSize,
                            dockButtonSize, dockButtonSize);
        button->setIcon(
            QImage(QStringLiteral(":/penloft/images/%1.png").arg(QString::fromLatin1(item.image))));
        button->setTitle(QString::fromLatin1(item.title));
        button->setTarget(this);
        const auto action = item.action;
        // The captured controller outlives the buttons, because its destructor deletes the window
        // holding them before it finishes.
        button->setAction([this, action] { (this->*action)(); });
        button->show();
    }
    const int start = helpTagAreaStart(int(items.size()));
    m_dockContentView->setTagRect(QRect(start, 0, std::max(0, m_dockContentView->width() - start), height));
    m_dockContentView->update();
    setDockIsInitialized(true);
}

void TWFullScreenControl::stripAndCleanDock()
{
    // The list is a separate copy, so taking buttons out of the dock does not disturb the loop.
    // Deletion is deferred because the button that ends full screen may still be running its
    // action; dropping the parent removes it from dockButtons() immediately.
    for (TWDockButton* button : dockButtons()) {
        button->hide();
        button->deleteLater();
        button->setParent(nullptr);
    }
    setDockIsInitialized(false);
}

// Callers must have checked both windows for null. For a window of 1440 by 900 and a dock of 262
// by 60, x is 589; at the bottom y is 842 in sight and 900 out of it, at the top -2 and -60.
QRect TWFullScreenControl::dockFrame(bool atBottom, bool shown) const
{
    const QSize size = m_dockWindow->size();
    const int x = (m_window->width() - size.width()) / 2;
    // In sight it ends 2 pixels past the edge it came over.
    if (atBottom)
        return QRect(QPoint(x, shown ? m_window->height() - size.height() + 2 : m_window->height()), size);
    return QRect(QPoint(x, shown ? -2 : -size.height()), size);
}

void TWFullScreenControl::showDock(QWidget* hotZone)
{
    if (!m_window || !m_dockWindow || !hotZone || m_ending)
        return;
    if (!m_dockIsInitialized)
        initializeDock();
    m_dockAtBottom = hotZone->geometry().bottom() == m_window->rect().bottom();
    const QRect from = dockFrame(m_dockAtBottom, false);
    const QRect to = dockFrame(m_dockAtBottom, true);
    // The animation may still be running when the dock is destroyed, so its steps hold a guarded
    // pointer and test it each time.
    QPointer<TWDockWindow> dock = m_dockWindow;
    // Placed out of sight before it is shown, so it does not flash at its old position. At a
    // progress of 0.5 a dock going from 900 to 842 stands at 871.
    dock->setGeometry(from);
    dock->show();
    dock->raise();
    PlAnimation::run(dock, [dock, from, to](qreal progress) {
        if (dock)
            dock->move(from.topLeft() + (to.topLeft() - from.topLeft()) * progress);
    });
}

// The edge is judged from where the dock is now, and the slide starts there too, so a dock still
// on its way in turns back smoothly. In a window 900 high, one 60 high in sight at the bottom ends
// at row 901, past 899, and leaves below; at the top it ends at 57 and leaves above.
void TWFullScreenControl::hideDock()
{
    if (!m_window || !m_dockWindow || !m_dockWindow->isVisible())
        return;
    // A dock that reaches past the bottom edge goes out below, any other above.
    const bool atBottom = m_dockWindow->geometry().bottom() >= m_window->rect().bottom();
    const QRect from = m_dockWindow->geometry();
    const QRect to = dockFrame(atBottom, false);
    QPointer<TWDockWindow> dock = m_dockWindow;
    PlAnimation::run(
        dock,
        [dock, from, to](qreal progress) {
            if (dock)
                dock->move(from.topLeft() + (to.topLeft() - from.topLeft()) * progress);
        },
        [dock] {
            // Hidden only once the slide has finished; until then it has to stay visible to be
            // seen moving.
            if (dock)
                dock->hide();
        });
}

void TWFullScreenControl::showDockButtonTag(const QString& title)
{
    if (m_dockContentView)
        m_dockContentView->setHelpTag(title.isNull() ? QString() : title);
}
