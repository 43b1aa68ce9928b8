// What a screen reader finds in the main window (with an entry shown, the drop box and the notes
// open), in the preferences and in every other window a user opens from the main window: every
// control a user can use has a name and a fitting role, and the controls whose name comes from a
// tool tip, a label or a cell's record say the right one. The hand-drawn controls say their state
// and do through their action what a click does; Tab reaches them in the order they are laid out.
#include "PenloftTest.h"
#include "PlCommands.h"
#include "PlSearchField.h"
#include "PrefsTestSupport.h"
#include "RolloverImageView.h"
#include "TWAppDefaultsKeys.h"
#include "TWCalendarCloseTab.h"
#include "TWDockButton.h"
#include "TWDropBox.h"
#include "TWEntriesDelegate.h"
#include "TWFullScreenControl.h"
#include "TWGalleryControl.h"
#include "TWJournalFolderNames.h"
#include "TWJournalNotes.h"
#include "TWJournalsDelegate.h"
#include "TWLibraryManager.h"
#include "TWLibraryView.h"
#include "TWLibraryViewManager.h"
#include "TWPassProtection.h"
#include "TWTagButton.h"
#include "TWTagContainerView.h"
#include "TWTagManager.h"
#include "TWTagsDelegate.h"

#include <QAccessible>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSet>
#include <QToolButton>

using EditorTest::defaults;
using EditorTest::Fixture;

namespace {

// The roles of the objects a user reads and uses one by one.
const QList<QAccessible::Role> kInteractiveRoles = {
    QAccessible::PushButton,   QAccessible::CheckBox, QAccessible::RadioButton, QAccessible::ComboBox,
    QAccessible::EditableText, QAccessible::SpinBox,  QAccessible::Slider,      QAccessible::PageTab,
    QAccessible::Cell,         QAccessible::ListItem, QAccessible::TreeItem,    QAccessible::MenuItem,
    QAccessible::ButtonMenu,
};

// Objects a user moves through by their children take the focus for them; a widget that takes
// the focus by Tab with any other role and no drawn child to stand for is a control Qt sees as a
// plain widget.
const QList<QAccessible::Role> kFocusContainerRoles = {
    QAccessible::Table, QAccessible::Tree, QAccessible::List, QAccessible::Document, QAccessible::ScrollBar};

// The application's hand-drawn controls and the roles they must have.
const QList<std::pair<const char*, QList<QAccessible::Role>>> kDrawnControlRoles = {
    {"TWTagButton", {QAccessible::CheckBox, QAccessible::PushButton}},
    {"RolloverImageView", {QAccessible::PushButton}},
    {"TWDockButton", {QAccessible::PushButton}},
    {"TWPanelTab", {QAccessible::PushButton}},
};

struct Walk
{
    QStringList wrongRole;      // "Class role 'path'" of each control with a role that does not fit it
    QStringList unnamed;        // "Class role 'path'" of each interactive object without a name
    QMap<QString, int> checked; // interactive objects checked, by role
    QSet<QObject*> seen;
};

QString roleName(QAccessible::Role role)
{
    return QString::fromLatin1(QMetaEnum::fromType<QAccessible::Role>().valueToKey(role));
}

// The class of the nearest widget that holds an object (an item view's cells are no widgets).
QString ownerClass(QAccessibleInterface* node)
{
    for (QAccessibleInterface* at = node; at; at = at->parent())
        if (QObject* object = at->object())
            return QString::fromLatin1(object->metaObject()->className());
    return {};
}

void walk(QAccessibleInterface* node, const QString& path, Walk& result, int depth = 0)
{
    if (!node || depth > 40)
        return;
    if (QObject* object = node->object()) {
        // A widget is one node; the same object reached twice is walked once.
        if (result.seen.contains(object) && depth > 0 && node->role() != QAccessible::Cell)
            return;
        result.seen.insert(object);
    }
    const QAccessible::Role role = node->role();
    if (auto* widget = qobject_cast<QWidget*>(node->object()); widget) {
        const QString where = QStringLiteral("%1 %2 '%3'").arg(ownerClass(node), roleName(role), path);
        for (const auto& [className, roles] : kDrawnControlRoles)
            if (widget->inherits(className) && !roles.contains(role))
                result.wrongRole.append(where);
        const bool drawnChild = [&] {
            for (int index = 0; index < node->childCount(); ++index)
                if (QAccessibleInterface* child = node->child(index);
                    child && !child->object() && kInteractiveRoles.contains(child->role()))
                    return true;
            return false;
        }();
        if (!widget->isWindow() && (widget->focusPolicy() & Qt::TabFocus) &&
            !kInteractiveRoles.contains(role) && !kFocusContainerRoles.contains(role) && !drawnChild)
            result.wrongRole.append(where);
    }
    if (kInteractiveRoles.contains(role)) {
        ++result.checked[roleName(role)];
        if (node->text(QAccessible::Name).trimmed().isEmpty())
            result.unnamed.append(QStringLiteral("%1 %2 '%3'").arg(ownerClass(node), roleName(role), path));
    }
    for (int index = 0; index < node->childCount(); ++index) {
        QAccessibleInterface* child = node->child(index);
        if (!child)
            continue;
        const QObject* object = child->object();
        const QString step =
            object && !object->objectName().isEmpty() ? object->objectName() : QString::number(index);
        walk(child, path + QLatin1Char('/') + step, result, depth + 1);
    }
}

// Fails on the unnamed controls and those with a wrong role, reporting what was checked.
void checkWalk(const Walk& result)
{
    int total = 0;
    for (auto it = result.checked.cbegin(); it != result.checked.cend(); ++it) {
        qInfo("checked %d %s", it.value(), qPrintable(it.key()));
        total += it.value();
    }
    QVERIFY(total > 0);
    QVERIFY2(result.unnamed.isEmpty(),
             qPrintable(QStringLiteral("without a name:\n") + result.unnamed.join('\n')));
    QVERIFY2(result.wrongRole.isEmpty(),
             qPrintable(QStringLiteral("with a wrong role:\n") + result.wrongRole.join('\n')));
}

// Walks each window and fails on the unnamed controls, reporting what it checked.
void checkNamed(const QList<QWidget*>& windows)
{
    Walk result;
    for (QWidget* window : windows) {
        QVERIFY(window);
        walk(QAccessible::queryAccessibleInterface(window), window->objectName(), result);
    }
    checkWalk(result);
}

// The accessible node of a widget's child in the named item view that carries that name.
QAccessibleInterface* findNode(QAccessibleInterface* node,
                               const std::function<bool(QAccessibleInterface*)>& test, int depth = 0)
{
    if (!node || depth > 40)
        return nullptr;
    if (test(node))
        return node;
    for (int index = 0; index < node->childCount(); ++index)
        if (QAccessibleInterface* found = findNode(node->child(index), test, depth + 1))
            return found;
    return nullptr;
}

// The windows shown while it lives, other than menus and tool tips. A modal window is walked as
// it shows: its run is over before the test has control again.
class ShownWindows : public QObject
{
public:
    explicit ShownWindows(Walk& walked) : m_walked(walked) { qApp->installEventFilter(this); }
    ~ShownWindows() override { qApp->removeEventFilter(this); }

    // The windows still shown that were not walked yet.
    QList<QWidget*> stillShown() const
    {
        QList<QWidget*> list;
        for (const QPointer<QWidget>& window : m_windows)
            if (window && window->isVisible() && !m_walked.seen.contains(window.data()))
                list.append(window);
        return list;
    }
    int count() const { return int(m_windows.size()); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = qobject_cast<QWidget*>(watched);
        if (event->type() != QEvent::Show || !window || !window->isWindow() || qobject_cast<QMenu*>(window) ||
            window->windowType() == Qt::ToolTip || m_windows.contains(window))
            return false;
        m_windows.append(window);
        if (window->isModal())
            walk(QAccessible::queryAccessibleInterface(window), window->objectName(), m_walked);
        return false;
    }

private:
    Walk& m_walked;
    QList<QPointer<QWidget>> m_windows;
};

// A main menu item chosen as a user chooses it: its menu is opened (which fills it and enables
// what can be done now), then the item is clicked.
bool chooseMenuItem(QMenuBar* bar, const QString& action)
{
    for (QMenu* menu : bar->findChildren<QMenu*>()) {
        emit menu->aboutToShow();
        for (QAction* item : menu->actions()) {
            if (item->property("action").toString() != action)
                continue;
            PlCommands::validate(menu);
            if (!item->isEnabled())
                return false;
            item->trigger();
            return true;
        }
    }
    return false;
}

bool writePicture(const QString& path, QColor colour)
{
    QImage picture(200, 150, QImage::Format_RGB32);
    picture.fill(colour);
    return picture.save(path, "PNG");
}

QString nameOf(QWidget* widget)
{
    QAccessibleInterface* node = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
    return node ? node->text(QAccessible::Name) : QStringLiteral("<no widget>");
}

} // namespace

class TestTWAccessibleNames : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { PlAnimation::setEnabled(false); }
    void mainWindowControlsAreNamed();
    void preferencesControlsAreNamed();
    void toolbarAndSearchFieldNames();
    void journalCellSaysTitleCommentAndLock();
    void everyWindowIsNamed_data();
    void everyWindowIsNamed();
    void tagFilterDotsSayTheirStateAndPressLikeAClick();
    void journalsDisclosureSaysAndTogglesTheTable();
    void tabGoesThroughTheMainWindowInLayoutOrder();
    void drawnControlsShowTheFocus_data();
    void drawnControlsShowTheFocus();
};

void TestTWAccessibleNames::mainWindowControlsAreNamed()
{
    Fixture f;
    const auto entry = f.makeEntry(QDate(2004, 5, 6), {QStringLiteral("First day")});
    // The tags live in the journals folder.
    defaults().setString(f.root(), TWDefaultsKeys::saveDirectory);
    TWTagManager* tags = TWTagManager::sharedManager();
    const auto travel = tags->addNewTagWithName(QStringLiteral("Travel"), Qt::red);
    const auto family = tags->addNewTagWithName(QStringLiteral("Family"), Qt::green);
    QVERIFY(travel && family);
    QVERIFY(entry->addEntryTags({travel->value(QStringLiteral("tagID")).toLongLong(),
                                 family->value(QStringLiteral("tagID")).toLongLong()}));
    f.restart();
    f.select(entry);
    QTRY_VERIFY(f.view(0));
    // A file in the drop box, so its table has an icon cell and a name cell.
    QVERIFY(QDir().mkpath(f.root() + QStringLiteral("/DropBox")));
    QFile file(f.root() + QStringLiteral("/DropBox/Trip notes.rtf"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("{\\rtf1 Trip}");
    file.close();
    f.twJournal()->openDropBox();
    TWDropBox* box = f.twJournal()->dropBox();
    QVERIFY(box && box->fileTable());
    f.twJournal()->openNotesDrawer();
    TWJournalNotes* notes = f.twJournal()->journalNotes();
    QVERIFY(notes && notes->notesDrawer() && notes->notesDrawer()->contentView());

    QList<QWidget*> windows{f.window()};
    for (QWidget* window : {box->fileTable()->window(), notes->notesDrawer()->contentView()->window()})
        if (!windows.contains(window))
            windows.append(window);
    checkNamed(windows);

    QWidget* outline = f.library()->libraryViewManager()->entriesOutlineView();
    QCOMPARE(nameOf(outline), QStringLiteral("Entries"));
    // The entry's tag strip says its tags' names (in the order of their IDs).
    QStringList rowNames;
    const bool tagCellNamed =
        findNode(QAccessible::queryAccessibleInterface(outline), [&](QAccessibleInterface* node) {
            if (node->role() != QAccessible::TreeItem)
                return false;
            QStringList names = node->text(QAccessible::Name).split(QStringLiteral(", "));
            names.sort();
            rowNames.append(node->text(QAccessible::Name));
            return names == QStringList({QStringLiteral("Family"), QStringLiteral("Travel")});
        });
    QVERIFY2(tagCellNamed, qPrintable(rowNames.join(QStringLiteral(" | "))));

    QCOMPARE(nameOf(box->fileTable()), QStringLiteral("Drop Box files"));
    QAccessibleInterface* files = QAccessible::queryAccessibleInterface(box->fileTable());
    int named = 0;
    for (int index = 0; index < files->childCount(); ++index) {
        QAccessibleInterface* cell = files->child(index);
        if (cell && cell->role() == QAccessible::Cell &&
            cell->text(QAccessible::Name) == QStringLiteral("Trip notes.rtf"))
            ++named;
    }
    QCOMPARE(named, 2); // the icon cell and the name cell
    QCOMPARE(nameOf(f.view(0)), QStringLiteral("Entry text"));
    QCOMPARE(nameOf(notes->notesDrawer()->contentView()->findChild<QWidget*>(QStringLiteral("noteView"))),
             QStringLiteral("Note"));
    QCOMPARE(nameOf(notes->notesDrawer()->contentView()->findChild<QWidget*>(QStringLiteral("scratchView"))),
             QStringLiteral("Scratch pad"));
}

void TestTWAccessibleNames::preferencesControlsAreNamed()
{
    Fixture f;
    PrefsTest::Window prefs(f);
    checkNamed({prefs.window()});

    // Fields take their label's text, not their group's title.
    QCOMPARE(nameOf(prefs.control<QLineEdit>(QStringLiteral("recentsTextField"))),
             QStringLiteral("Remember recent entries:"));
    QCOMPARE(nameOf(prefs.control<QLineEdit>(QStringLiteral("lockoutTimeField"))),
             QStringLiteral("Lock Penloft after minutes without use"));
    QCOMPARE(nameOf(prefs.control<QLineEdit>(QStringLiteral("blogURLField"))), QStringLiteral("Address:"));
    QCOMPARE(nameOf(prefs.control<QLineEdit>(QStringLiteral("blogUsernameField"))),
             QStringLiteral("User name:"));
    QCOMPARE(nameOf(prefs.control<QLineEdit>(QStringLiteral("blogPasswordField"))),
             QStringLiteral("Password:"));
    prefs.close();
}

void TestTWAccessibleNames::toolbarAndSearchFieldNames()
{
    Fixture f;
    QCOMPARE(nameOf(f.window()->findChild<QToolButton*>(QStringLiteral("navigateBackButton"))),
             QStringLiteral("Back"));
    QCOMPARE(nameOf(f.window()->findChild<QToolButton*>(QStringLiteral("navigateForwardButton"))),
             QStringLiteral("Forward"));
    PlSearchField* search = f.twJournal()->searchField();
    QVERIFY(search);
    QCOMPARE(nameOf(search), QStringLiteral("Search Entries"));
    // Its magnifier (the search menu) and its clear button, each with its own name.
    QStringList buttons;
    for (QToolButton* button : search->findChildren<QToolButton*>())
        buttons.append(nameOf(button));
    buttons.sort();
    QCOMPARE(buttons, QStringList({QStringLiteral("Clear search"), QStringLiteral("Search menu")}));
}

// The journal cell draws a record: a screen reader hears its title and comment, and the lock
// state as the description once a locking password makes the lock column show.
void TestTWAccessibleNames::journalCellSaysTitleCommentAndLock()
{
    Fixture f;
    f.makeEntry(QDate(2004, 5, 6), {QStringLiteral("First day")});
    QFile marker(QDir(f.journal()).filePath(TWJournalFolderNames::lockMarker));
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.close();
    f.restart();
    QWidget* table = f.library()->libraryViewManager()->journalsView();
    QAccessibleInterface* tableNode = QAccessible::queryAccessibleInterface(table);
    QVERIFY(tableNode);
    QCOMPARE(tableNode->text(QAccessible::Name), QStringLiteral("Journals"));
    const auto journalCell = [](QAccessibleInterface* node) {
        return node->role() == QAccessible::Cell &&
               node->text(QAccessible::Name).startsWith(QStringLiteral("My Journal, "));
    };
    QAccessibleInterface* cell = findNode(tableNode, journalCell);
    QVERIFY(cell);
    QCOMPARE(cell->text(QAccessible::Name), QStringLiteral("My Journal, 2004 • 1 entry"));
    QCOMPARE(cell->text(QAccessible::Description), QString());

    // The locking password set as the user sets it, in the preferences' sheet.
    PrefsTest::Window prefs(f);
    prefs->changePassword(2);
    prefs->passwordWindow()
        ->findChild<QLineEdit*>(QStringLiteral("enterPassField"))
        ->setText(QStringLiteral("secret"));
    prefs->passwordWindow()
        ->findChild<QLineEdit*>(QStringLiteral("confirmPassField"))
        ->setText(QStringLiteral("secret"));
    prefs->passwordWindow()->findChild<QPushButton*>(QStringLiteral("okPasswordButton"))->click();
    QVERIFY(defaults().boolForKey(TWDefaultsKeys::lockingPasswordSet));
    prefs.close();

    cell = findNode(QAccessible::queryAccessibleInterface(table), journalCell);
    QVERIFY(cell);
    QCOMPARE(cell->text(QAccessible::Description), QStringLiteral("locked"));
    const auto lockCell = [](QAccessibleInterface* node) {
        return node->role() == QAccessible::Cell && node->text(QAccessible::Name) == QStringLiteral("locked");
    };
    QVERIFY(findNode(QAccessible::queryAccessibleInterface(table), lockCell));
}

void TestTWAccessibleNames::everyWindowIsNamed_data()
{
    // How the window is opened from the main window: a menu item's action, or a view selector
    // segment clicked.
    QTest::addColumn<QString>("menuAction");
    QTest::addColumn<int>("segment");
    QTest::newRow("search window") << QStringLiteral("openSearchWindow:") << -1;
    QTest::newRow("new-entry sheet") << QStringLiteral("runNewEntry:") << -1;
    QTest::newRow("new-session sheet") << QStringLiteral("newSessionAction:") << -1;
    QTest::newRow("hyperlink sheet") << QStringLiteral("openHyperlinkWindow:") << -1;
    QTest::newRow("tag sheet") << QStringLiteral("editTags:") << -1;
    QTest::newRow("template sheet") << QStringLiteral("editEntryTemplates:") << -1;
    QTest::newRow("drop box") << QString() << 0;
    QTest::newRow("drop box's file editor") << QStringLiteral("editTextFile:") << 0;
    QTest::newRow("gallery and a viewing window") << QString() << 1;
    QTest::newRow("full screen") << QStringLiteral("fullScreenModeAction:") << -1;
    QTest::newRow("password window") << QStringLiteral("lockoutManual:") << -1;
}

void TestTWAccessibleNames::everyWindowIsNamed()
{
    QFETCH(QString, menuAction);
    QFETCH(int, segment);
    Fixture f;
    defaults().setString(f.root(), TWDefaultsKeys::saveDirectory);
    const auto entry = f.makeEntry(QDate(2004, 5, 6), {QStringLiteral("First day")});
    const auto travel = TWTagManager::sharedManager()->addNewTagWithName(QStringLiteral("Travel"), Qt::red);
    QVERIFY(travel && entry->addEntryTags({travel->value(QStringLiteral("tagID")).toLongLong()}));
    // Two pictures in the entry's gallery.
    const QString store = f.root() + QStringLiteral("/Gallery Storage");
    QVERIFY(QDir().mkpath(store));
    QVariantList gallery;
    for (const QString& name : {QStringLiteral("Harbour.png"), QStringLiteral("Lighthouse.png")}) {
        QVERIFY(writePicture(store + QLatin1Char('/') + name, Qt::blue));
        gallery.append(QVariantMap{{QStringLiteral("filename"), name}, {QStringLiteral("timeAdded"), 7e8}});
    }
    entry->setGalleryInfo(gallery);
    QVERIFY(entry->saveGalleryInfo());
    // A text file in the drop box, which its editor opens.
    QVERIFY(QDir().mkpath(f.root() + QStringLiteral("/DropBox")));
    QFile dropped(f.root() + QStringLiteral("/DropBox/Packing list.rtf"));
    QVERIFY(dropped.open(QIODevice::WriteOnly));
    dropped.write("{\\rtf1 Socks}");
    dropped.close();
    // A main password, for the lock-out and the window that lifts it.
    const QString secret = QStringLiteral("open sesame");
    QCOMPARE(
        PlKeychain::add(TWKeychainNames::mainPasswordService(), TWKeychainNames::passwordsAccount(), secret),
        PlKeychainStatus::Ok);
    defaults().setBool(true, TWDefaultsKeys::hasMainPassword);
    // Started as a user starts it, which also fills the templates menu.
    TWPassProtection::Script script;
    f.relaunch();
    f.select(entry);
    QTRY_VERIFY(f.view(0));
    // The text selected in the entry, as the hyperlink sheet needs.
    f.window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.window()));
    f.view(0)->setFocus();
    QTest::keyClick(f.view(0), Qt::Key_A, Qt::ControlModifier);
    QVERIFY(f.view(0)->textCursor().hasSelection());

    Walk walked;
    ShownWindows shown(walked);
    script.queuePassword(secret);
    if (segment >= 0) {
        auto* button =
            f.window()->findChild<QToolButton*>(QStringLiteral("viewSelectorSegment%1").arg(segment));
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    if (segment == 0 && !menuAction.isEmpty()) {
        // The file clicked in the drop box's table, for the menu item that edits it.
        QTRY_VERIFY(f.twJournal()->dropBox() && f.twJournal()->dropBox()->fileTable());
        QAbstractItemView* files = f.twJournal()->dropBox()->fileTable();
        QTRY_VERIFY(files->model() && files->model()->rowCount() == 1);
        const QRect row = files->visualRect(files->model()->index(0, 1));
        QTest::mouseClick(files->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    }
    if (!menuAction.isEmpty())
        QVERIFY2(chooseMenuItem(f.window()->menuBar(), menuAction), qPrintable(menuAction));
    if (menuAction == QStringLiteral("lockoutManual:")) {
        // The user comes back to the locked program: the password window asks first.
        QVERIFY(f.twJournal()->lockedOut());
        f.twJournal()->applicationDidBecomeActive();
        QCOMPARE(script.runs(), 1);
        QVERIFY(!f.twJournal()->lockedOut());
    }
    if (segment == 1) {
        // A thumbnail pressed through its action is pinned and opens its viewing window.
        TWGalleryControl* control = f.twJournal()->galleryControl();
        QVERIFY(control && control->galleryView());
        QList<RolloverImageView*> thumbnails;
        QTRY_COMPARE((thumbnails = control->galleryView()->findChildren<RolloverImageView*>()).size(), 2);
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(thumbnails.first());
        QVERIFY(node && node->actionInterface());
        QCOMPARE(node->role(), QAccessible::PushButton);
        QCOMPARE(node->text(QAccessible::Name), thumbnails.first()->fileName());
        QVERIFY(!node->state().checked);
        const int before = shown.count();
        node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCoreApplication::processEvents(); // the action runs from the event loop
        QVERIFY(thumbnails.first()->isPressed());
        QVERIFY(node->state().checked);
        QTRY_VERIFY2(shown.count() > before, "no viewing window");
    }
    QList<QWidget*> windows;
    if (segment == 0) {
        // The drop box opens in a pane of its own.
        QTRY_VERIFY(f.twJournal()->dropBox() && f.twJournal()->dropBox()->fileTable());
        windows.append(f.twJournal()->dropBox()->fileTable()->window());
    } else if (segment == 1) {
        windows.append(f.twJournal()->galleryControl()->galleryView()->window());
    } else if (TWFullScreenControl* control = f.twJournal()->fullScreenControl()) {
        // The pointer at the screen's edge brings up the dock.
        QVERIFY(control->hotZone());
        const QPointF inside(1, 1);
        QEnterEvent enter(inside, control->hotZone()->mapTo(control->hotZone()->window(), inside),
                          control->hotZone()->mapToGlobal(inside));
        QCoreApplication::sendEvent(control->hotZone(), &enter);
        QTRY_VERIFY(control->dockWindow() && control->dockWindow()->isVisible());
        QVERIFY(!control->dockButtons().isEmpty());
    }
    QTRY_VERIFY2(shown.count() > 0 || !windows.isEmpty(), "no window opened");
    windows += shown.stillShown();
    for (QWidget* window : windows)
        walk(QAccessible::queryAccessibleInterface(window), window->objectName(), walked);
    checkWalk(walked);

    if (menuAction == QStringLiteral("editTextFile:")) {
        // The editor's close tab, pressed through its action, puts the editor away.
        TWCalendarCloseTab* closeTab = nullptr;
        for (QWidget* window : std::as_const(windows))
            if (!closeTab)
                closeTab = window->findChild<TWCalendarCloseTab*>();
        QVERIFY(closeTab && closeTab->isVisible());
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(closeTab);
        QCOMPARE(node->text(QAccessible::Name), QStringLiteral("Close"));
        const QPointer<QWidget> editor = closeTab->window();
        node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(!editor || !editor->isVisible());
    }
    if (TWFullScreenControl* control = f.twJournal()->fullScreenControl()) {
        // Each dock button says its title; "exit full-screen" pressed through its action ends
        // full screen.
        TWDockButton* exit = nullptr;
        for (TWDockButton* button : control->dockButtons()) {
            QCOMPARE(nameOf(button), button->title());
            if (button->title() == QStringLiteral("exit full-screen"))
                exit = button;
        }
        QVERIFY(exit && f.twJournal()->isFullScreen());
        QAccessible::queryAccessibleInterface(exit)->actionInterface()->doAction(
            QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(!f.twJournal()->isFullScreen());
    }
}

// The tags view's filter strip: each dot is its tag's check box, its three filter states said as
// checked, unchecked and mixed; pressing it through its action or with Space steps the filter as
// a click does. The AND/OR button says the mode it is in and switches it.
void TestTWAccessibleNames::tagFilterDotsSayTheirStateAndPressLikeAClick()
{
    Fixture f;
    defaults().setString(f.root(), TWDefaultsKeys::saveDirectory);
    defaults().setInteger(2, TWAppDefaultsKeys::libraryViewMode);
    f.makeEntry(QDate(2004, 5, 6), {QStringLiteral("First day")});
    const auto travel = TWTagManager::sharedManager()->addNewTagWithName(QStringLiteral("Travel"), Qt::red);
    QVERIFY(travel);
    const qint64 travelID = travel->value(QStringLiteral("tagID")).toLongLong();
    f.restart();
    TWTagsDelegate* filter = f.library()->tagsDelegate();
    QVERIFY(filter);
    TWTagContainerView* strip = filter->tagContainerView();
    QVERIFY(strip && strip->isLibraryMode());
    TWTagButton* dot = nullptr;
    for (TWTagButton* button : strip->buttons())
        if (button->tag() == travelID)
            dot = button;
    QVERIFY(dot);
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(dot);
    QVERIFY(node && node->actionInterface());
    QCOMPARE(node->role(), QAccessible::CheckBox);
    QCOMPARE(node->text(QAccessible::Name), QStringLiteral("Travel"));

    // Three presses go round the three states; each time the filter and the said state agree.
    QSet<int> statesSeen;
    for (int press = 0; press < 3; ++press) {
        if (press < 2) {
            node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            QCoreApplication::processEvents(); // the action runs from the event loop
        } else {
            f.window()->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(f.window()));
            dot->setFocus(Qt::TabFocusReason);
            QVERIFY(dot->hasFocus());
            QTest::keyClick(dot, Qt::Key_Space);
        }
        const int state = dot->state();
        statesSeen.insert(state);
        QCOMPARE(filter->tagsToFilterIn().contains(travelID), state == TWTagButtonCell::OnState);
        QCOMPARE(filter->tagsToFilterOut().contains(travelID), state == TWTagButtonCell::OffState);
        QCOMPARE(bool(node->state().checked), state == TWTagButtonCell::OnState);
        QCOMPARE(bool(node->state().checkStateMixed), state == TWTagButtonCell::MixedState);
    }
    QCOMPARE(statesSeen.size(), 3);

    QAccessibleInterface* mode = QAccessible::queryAccessibleInterface(strip->modeButton());
    QVERIFY(mode && mode->actionInterface());
    QCOMPARE(mode->role(), QAccessible::PushButton);
    const QString before = filter->filterMode() == 1 ? QStringLiteral("AND") : QStringLiteral("OR");
    QCOMPARE(mode->text(QAccessible::Name), before);
    mode->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCoreApplication::processEvents(); // the action runs from the event loop
    QCOMPARE(mode->text(QAccessible::Name),
             filter->filterMode() == 1 ? QStringLiteral("AND") : QStringLiteral("OR"));
    QVERIFY(mode->text(QAccessible::Name) != before);
}

// The journals pane's disclosure button, drawn in the library's title bar, is a child of its own:
// it says whether the table shows and hides or shows it when pressed or when Space is typed on it.
void TestTWAccessibleNames::journalsDisclosureSaysAndTogglesTheTable()
{
    Fixture f;
    auto* library = f.window()->findChild<TWLibraryView*>();
    QVERIFY(library && library->journalsView());
    QAccessibleInterface* libraryNode = QAccessible::queryAccessibleInterface(library);
    QVERIFY(libraryNode && libraryNode->childCount() > 0);
    QAccessibleInterface* disclosure = libraryNode->child(0);
    QVERIFY(disclosure && disclosure->actionInterface());
    QCOMPARE(disclosure->role(), QAccessible::PushButton);
    QCOMPARE(disclosure->text(QAccessible::Name), QStringLiteral("Journals"));
    QCOMPARE(libraryNode->indexOfChild(disclosure), 0);
    QVERIFY(disclosure->state().expanded && !disclosure->state().collapsed);
    QVERIFY(library->journalsView()->isVisible());

    disclosure->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCoreApplication::processEvents(); // the action runs from the event loop
    QVERIFY(library->journalsView()->isHidden());
    QVERIFY(disclosure->state().collapsed && !disclosure->state().expanded);

    f.window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.window()));
    library->setFocus(Qt::TabFocusReason);
    QVERIFY(library->hasFocus());
    QVERIFY(disclosure->state().focused);
    QTest::keyClick(library, Qt::Key_Space);
    QVERIFY(library->journalsView()->isVisible());
    QVERIFY(disclosure->state().expanded);

    // Keys typed in the lists inside, which they pass on when done with them, leave the pane.
    for (QWidget* list : {static_cast<QWidget*>(library->journalsView()),
                          static_cast<QWidget*>(f.library()->entriesDelegate()->entriesOutlineView())}) {
        list->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(library->journalsView()->isVisible());
    }
}

// Tab from the first control of the toolbar reaches the main window's controls one by one in the
// order they are laid out: the toolbar, the library column, the view selector under it, and the
// entry text last (which keeps Tab for itself); Shift+Tab goes back the same way.
void TestTWAccessibleNames::tabGoesThroughTheMainWindowInLayoutOrder()
{
    Fixture f;
    const auto entry = f.makeEntry(QDate(2004, 5, 6), {QStringLiteral("First day")});
    defaults().setString(f.root(), TWDefaultsKeys::saveDirectory);
    f.relaunch();
    f.select(entry);
    QTRY_VERIFY(f.view(0));
    f.window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.window()));

    const QList<QWidget*> order = f.window()->tabOrder();
    QVERIFY(!order.isEmpty());
    order.first()->setFocus(Qt::TabFocusReason);
    QList<QWidget*> visited{QApplication::focusWidget()};
    while (visited.size() <= order.size() && QApplication::focusWidget() != f.view(0)) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.append(QApplication::focusWidget());
    }
    QStringList names;
    for (QWidget* widget : std::as_const(visited))
        names.append(widget ? widget->metaObject()->className() + QStringLiteral(":") + widget->objectName()
                            : QStringLiteral("-"));
    qInfo("Tab order: %s", qPrintable(names.join(QStringLiteral(", "))));
    QCOMPARE(visited.last(), f.view(0));
    QCOMPARE(QSet<QWidget*>(visited.cbegin(), visited.cend()).size(), visited.size());

    // The main controls, in the order a user sees them.
    TWLibraryViewManager* views = f.library()->libraryViewManager();
    const QList<QWidget*> landmarks{
        f.twJournal()->searchField(),
        f.window()->findChild<TWLibraryView*>(),
        views->journalsView(),
        views->entriesOutlineView(),
        f.window()->findChild<QToolButton*>(QStringLiteral("viewSelectorSegment0")),
        f.window()->findChild<QToolButton*>(QStringLiteral("viewSelectorSegment3")),
        f.view(0),
    };
    int last = -1;
    for (QWidget* landmark : landmarks) {
        QVERIFY(landmark);
        const int at = int(visited.indexOf(landmark));
        QVERIFY2(at > last, qPrintable(landmark->objectName() + QStringLiteral(" out of order: ") +
                                       names.join(QStringLiteral(", "))));
        last = at;
    }
    // A toolbar button comes first, before the search field.
    QVERIFY(qobject_cast<QToolButton*>(visited.first()));

    // Back from the entry's text with Shift+Tab: the view selector's last segment.
    QTest::keyClick(f.view(0), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), visited.at(visited.size() - 2));
}

using MakeControl = std::function<QWidget*(QWidget* parent)>;

void TestTWAccessibleNames::drawnControlsShowTheFocus_data()
{
    QTest::addColumn<MakeControl>("make");
    QTest::newRow("tag button") << MakeControl([](QWidget* parent) {
        auto* strip = new TWTagContainerView(parent);
        strip->resize(200, TWTagContainerView::stripHeight);
        strip->setTags({QVariantMap{{QStringLiteral("tagID"), 1},
                                    {QStringLiteral("tagName"), QStringLiteral("Travel")}}});
        return static_cast<QWidget*>(strip->buttons().value(0));
    });
    QTest::newRow("dock button") << MakeControl([](QWidget* parent) {
        auto* button = new TWDockButton(parent);
        button->resize(48, 48);
        return static_cast<QWidget*>(button);
    });
    QTest::newRow("thumbnail") << MakeControl([](QWidget* parent) {
        auto* thumbnail = new RolloverImageView(parent);
        thumbnail->resize(60, 60);
        return static_cast<QWidget*>(thumbnail);
    });
    QTest::newRow("panel close tab") << MakeControl([](QWidget* parent) {
        auto* tab = new TWCalendarCloseTab(parent);
        tab->resize(18, 18);
        return static_cast<QWidget*>(tab);
    });
    QTest::newRow("journals disclosure") << MakeControl([](QWidget* parent) {
        auto* library = new TWLibraryView(parent);
        library->resize(200, 300);
        library->setJournalsView(new TWKResizingTableView(library));
        return static_cast<QWidget*>(library);
    });
}

// Each hand-drawn control that Tab reaches looks different while it has the focus, and a click
// on it leaves the focus where it was.
void TestTWAccessibleNames::drawnControlsShowTheFocus()
{
    QFETCH(MakeControl, make);
    QWidget window;
    window.resize(300, 320);
    auto* elsewhere = new QLineEdit(&window);
    elsewhere->setGeometry(0, 300, 100, 20);
    QWidget* control = make(&window);
    QVERIFY(control);
    control->move(10, 10);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QCOMPARE(control->focusPolicy(), Qt::TabFocus);
    elsewhere->setFocus();
    const QImage plain = control->grab().toImage();
    control->setFocus(Qt::TabFocusReason);
    QVERIFY(control->hasFocus());
    const QImage focused = control->grab().toImage();
    QVERIFY(focused != plain);
    elsewhere->setFocus();
    QCOMPARE(control->grab().toImage(), plain);
    QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QVERIFY(elsewhere->hasFocus());
}

PENLOFT_TEST_MAIN(TestTWAccessibleNames)
#include "tst_twaccessiblenames.moc"
