// What a screen reader finds in the main window (with an entry shown, the drop box and the notes
// open) and in the preferences: every control a user can use has a name, and the controls whose
// name comes from a tool tip, a label or a cell's record say the right one.
#include "PenloftTest.h"
#include "PlSearchField.h"
#include "PrefsTestSupport.h"
#include "TWDropBox.h"
#include "TWJournalFolderNames.h"
#include "TWJournalNotes.h"
#include "TWJournalsDelegate.h"
#include "TWLibraryManager.h"
#include "TWLibraryViewManager.h"
#include "TWTagManager.h"

#include <QAccessible>
#include <QLineEdit>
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

// Known gaps: controls that still expose only what Qt knows of a plain widget, so they and their
// parts have no names yet. Anything under one of these classes is left out of the check (and
// counted apart); every other unnamed control fails it.
const QStringList kKnownGaps = {};

struct Walk
{
    QStringList unnamed;          // "Class role 'path'" of each interactive object without a name
    QMap<QString, int> checked;   // interactive objects checked, by role
    QMap<QString, int> knownGaps; // interactive objects left out, by class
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

// The known gap this object belongs to, if any: its own class or the class of a widget above it.
QString knownGap(QAccessibleInterface* node)
{
    for (QAccessibleInterface* at = node; at; at = at->parent()) {
        QObject* object = at->object();
        for (const QMetaObject* meta = object ? object->metaObject() : nullptr; meta;
             meta = meta->superClass())
            if (kKnownGaps.contains(QString::fromLatin1(meta->className())))
                return QString::fromLatin1(meta->className());
    }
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
    if (kInteractiveRoles.contains(role)) {
        const QString gap = knownGap(node);
        if (!gap.isEmpty()) {
            ++result.knownGaps[gap];
        } else {
            ++result.checked[roleName(role)];
            if (node->text(QAccessible::Name).trimmed().isEmpty())
                result.unnamed.append(
                    QStringLiteral("%1 %2 '%3'").arg(ownerClass(node), roleName(role), path));
        }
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

// Walks each window and fails on the unnamed controls, reporting what it checked.
void checkNamed(const QList<QWidget*>& windows)
{
    Walk result;
    for (QWidget* window : windows) {
        QVERIFY(window);
        walk(QAccessible::queryAccessibleInterface(window), window->objectName(), result);
    }
    int total = 0;
    for (auto it = result.checked.cbegin(); it != result.checked.cend(); ++it) {
        qInfo("checked %d %s", it.value(), qPrintable(it.key()));
        total += it.value();
    }
    for (auto it = result.knownGaps.cbegin(); it != result.knownGaps.cend(); ++it)
        qInfo("left out %d of %s (known gap)", it.value(), qPrintable(it.key()));
    QVERIFY(total > 0);
    QVERIFY2(result.unnamed.isEmpty(),
             qPrintable(QStringLiteral("without a name:\n") + result.unnamed.join('\n')));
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

PENLOFT_TEST_MAIN(TestTWAccessibleNames)
#include "tst_twaccessiblenames.moc"
