/*
 * Drives the search field as a user would, with text, the Return key and triggered menu items, and
 * checks the list of recent searches that results. The first test follows that list until it is
 * stored in the user defaults under an autosave name. The second builds menus from a template,
 * before and after there are recents. Both start from a cleared defaults key, because stored
 * values outlast a single field.
 */
#include "PenloftTest.h"
#include "PlSearchField.h"
#include "PlUserDefaults.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>

class TestPlSearchField : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void recentSearchesAreKeptUnderTheAutosaveName();
    void menuIsBuiltFromTheTemplate();
};

void TestPlSearchField::init()
{
    // Qt Test calls init() before each test function, so a list stored by one cannot leak into the
    // next.
    PlUserDefaults::standard().removeObjectForKey(QStringLiteral("Recent Searches"));
}

void TestPlSearchField::recentSearchesAreKeptUnderTheAutosaveName()
{
    PlSearchField field;
    field.setMaximumRecents(3);
    // The second "a" and the empty string are dropped and the order is kept, so four entries
    // become a, b.
    field.setRecentSearches({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a"), QString()});
    QCOMPARE(field.recentSearches(), QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    // Nothing is stored before there is a name.
    QVERIFY(!PlUserDefaults::standard().objectForKey(QStringLiteral("Recent Searches")).isValid());

    field.setRecentsAutosaveName(QStringLiteral("Recent Searches"));
    QSignalSpy searches(&field, &PlSearchField::searchRequested);
    // Each Return puts its term in front and the limit of 3 cuts the tail, ending in b, d, c. The
    // earlier "b" is not listed twice, and "a" has fallen off.
    for (const char* term : {"c", "d", "b"}) {
        field.setText(QLatin1String(term));
        QTest::keyClick(&field, Qt::Key_Return);
    }
    QCOMPARE(searches.count(), 3);
    QCOMPARE(searches.last().at(0).toString(), QStringLiteral("b"));
    const QStringList expected{QStringLiteral("b"), QStringLiteral("d"), QStringLiteral("c")};
    QCOMPARE(field.recentSearches(), expected);
    QCOMPARE(PlUserDefaults::standard().stringArrayForKey(QStringLiteral("Recent Searches")), expected);

    field.clear();
    QTest::keyClick(&field, Qt::Key_Return); // an empty field searches nothing
    QCOMPARE(searches.count(), 3);
}

void TestPlSearchField::menuIsBuiltFromTheTemplate()
{
    QMenu menuTemplate;
    const auto add = [&menuTemplate](const QString& title, int tag) {
        QAction* item = menuTemplate.addAction(title);
        // The tag travels as a dynamic property of the action; 0 marks an ordinary item that is
        // carried over as it stands.
        item->setProperty("tag", tag);
        return item;
    };
    add(QStringLiteral("Recent Searches"), PlSearchField::RecentsTitleMenuItemTag);
    add(QStringLiteral("Recents"), PlSearchField::RecentsMenuItemTag)->setProperty("indentationLevel", 1);
    menuTemplate.addSeparator();
    add(QStringLiteral("Clear Recent Searches"), PlSearchField::ClearRecentsMenuItemTag);
    add(QStringLiteral("No Recent Searches"), PlSearchField::NoRecentsMenuItemTag);
    add(QStringLiteral("Search Help"), 0);

    PlSearchField field;
    field.setSearchMenuTemplate(&menuTemplate);
    const auto titles = [&field] {
        std::unique_ptr<QMenu> menu(field.makeSearchMenu(nullptr));
        QStringList result;
        for (QAction* item : menu->actions())
            result << (item->isSeparator() ? QStringLiteral("-") : item->text());
        return result;
    };
    // Without recents the title, the recents placeholder and the clear item are left out, while
    // the separator stays even at the top.
    QCOMPARE(titles(), QStringList({QStringLiteral("-"), QStringLiteral("No Recent Searches"),
                                    QStringLiteral("Search Help")}));

    field.setRecentSearches({QStringLiteral("harbour"), QStringLiteral("lighthouse")});
    // One indentation level becomes four spaces before each term.
    QCOMPARE(titles(), QStringList({QStringLiteral("Recent Searches"), QStringLiteral("    harbour"),
                                    QStringLiteral("    lighthouse"), QStringLiteral("-"),
                                    QStringLiteral("Clear Recent Searches"), QStringLiteral("Search Help")}));

    // Choosing a recent search searches for it again; "Clear" empties the list.
    std::unique_ptr<QMenu> menu(field.makeSearchMenu(nullptr));
    QSignalSpy searches(&field, &PlSearchField::searchRequested);
    // The entries are 0 title, 1 harbour, 2 lighthouse, 3 separator, 4 clear. The indentation
    // belongs to the menu text and must not reach the field.
    menu->actions().at(2)->trigger();
    QCOMPARE(searches.count(), 1);
    QCOMPARE(field.text(), QStringLiteral("lighthouse"));
    QCOMPARE(field.recentSearches().first(), QStringLiteral("lighthouse"));
    menu->actions().at(4)->trigger();
    QVERIFY(field.recentSearches().isEmpty());
}

PENLOFT_TEST_MAIN(TestPlSearchField)
#include "tst_plsearchfield.moc"
