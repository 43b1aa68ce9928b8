/*
 * Table-driven checks of the two functions that decide whether a menu item or a toolbar button is
 * enabled. Each data row holds an action, a title, a state written as words, a number of selected
 * entries, and the expected rule number and answer. The words stay plain text in the table and
 * become a State when the test function runs for that row. Rule and answer are both compared, so a
 * right answer reached through the wrong rule still fails. The two tables number their rules
 * separately: the link action is rule 9 in the menu and rule 2 in the toolbar.
 */
#include "PenloftTest.h"
#include "TWCommandValidation.h"

using TWCommandValidation::Focus;
using TWCommandValidation::State;

namespace {

// A state from words: the focus ("none", "other", "text", "entry") then any of "editable",
// "selection", "media", "fullscreen", "password", "edited", "player", "shown" (an entry is shown).
State stateFrom(const QString& words, int selectedEntries)
{
    State state;
    const QStringList parts = words.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // value(0) gives an empty string when there are no words, where at(0) would assert.
    const QString focus = parts.value(0);
    // A first word that is none of the three names means no focus. The row "today in full screen"
    // relies on this: its state is just "fullscreen", which gives Focus::None here and still sets
    // the flag below, as the flags are looked up in the whole list.
    state.focus = focus == QLatin1String("other")   ? Focus::Other
                  : focus == QLatin1String("text")  ? Focus::TextView
                  : focus == QLatin1String("entry") ? Focus::EntryView
                                                    : Focus::None;
    // Whole words are matched, and an unknown or misspelled word is ignored silently, leaving its
    // flag false. Check the spelling when a new row gives an unexpected answer.
    state.focusIsEditable = parts.contains(QLatin1String("editable"));
    state.focusHasSelection = parts.contains(QLatin1String("selection"));
    state.focusTakesMediaEntries = parts.contains(QLatin1String("media"));
    state.isFullScreen = parts.contains(QLatin1String("fullscreen"));
    state.hasMainPassword = parts.contains(QLatin1String("password"));
    state.documentEdited = parts.contains(QLatin1String("edited"));
    state.musicPlayerRunning = parts.contains(QLatin1String("player"));
    state.entryShown = parts.contains(QLatin1String("shown"));
    // The count is independent of the words. A row may focus an entry view and still pass 0
    // entries, which is how the tables tell rules about focus from rules about the selection.
    state.numberOfSelectedEntries = selectedEntries;
    return state;
}

// Both data functions call this before their first row, because Qt Test needs the columns first.
// The order must match the order in which row() streams its values, and the names must match the
// QFETCH calls.
void addColumns()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("rule");
    QTest::addColumn<bool>("enabled");
}

void row(const char* name, const char* action, const char* title, const char* state, int entries, int rule,
         bool enabled)
{
    QTest::newRow(name) << QString::fromLatin1(action) << QString::fromLatin1(title)
                        << QString::fromLatin1(state) << entries << rule << enabled;
}

} // namespace

class TestTWCommandValidation : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the one of the same name plus "_data" and runs it once for each
    // row, so the two names must change together.
    void menuItems_data();
    void menuItems();
    void toolbarItems_data();
    void toolbarItems();
};

void TestTWCommandValidation::menuItems_data()
{
    addColumns();
    // Rule 1: insert into an editable text view.
    row("date without focus", "insertDate:", "Insert Date", "none", 1, 1, false);
    // No entry is selected, yet the item is enabled: rule 1 looks at the focused view, not at the
    // selection.
    row("date in editable text", "insertDate:", "Insert Date", "text editable", 0, 1, true);
    row("time in editable entry", "insertTime:", "Insert Time", "entry editable", 1, 1, true);
    row("checkbox in read-only entry", "insertCheckbox:", "", "entry", 1, 1, false);
    row("picture into a list", "insertGraphic:", "", "other", 1, 1, false);
    // Rule 2: media entries need a delegate that takes them and an editable view.
    row("video with media delegate", "insertVideoEntry:", "", "entry editable media", 1, 2, true);
    row("audio without media delegate", "insertAudioEntry:", "", "entry editable", 1, 2, false);
    // Together with the two rows before it, this shows that both conditions count: each refused
    // row lacks just one of them.
    row("video read-only", "insertVideoEntry:", "", "entry media", 1, 2, false);
    // Rule 3: exporting clips needs an entry view, editable or not.
    row("clips from read-only entry", "exportVideoClips:", "", "entry", 1, 3, true);
    // Being editable does not help here; the kind of view decides.
    row("clips from plain text view", "exportVideoClips:", "", "text editable", 1, 3, false);
    // Rule 4: the music link needs the player.
    row("music link with player", "insertiTunesLink:", "", "text editable player", 0, 4, true);
    row("music link without player", "insertiTunesLink:", "", "entry editable", 1, 4, false);
    row("music link read-only", "insertiTunesLink:", "", "entry player", 1, 4, false);
    // Rule 5 and 6: panels need an editable text view, printing any text view.
    row("list panel editable", "showListPanel:", "", "text editable", 0, 5, true);
    row("table panel read-only", "showTablePanel:", "", "entry", 1, 5, false);
    row("print read-only text", "print:", "", "text", 0, 6, true);
    row("print a list", "print:", "", "other", 1, 6, false);
    // Rule 7: saving needs an edited window.
    row("save edited", "saveEntryAction:", "", "none edited", 0, 7, true);
    // An editable view does not stand in for unsaved changes.
    row("save and sync clean", "saveAndSyncAction:", "", "entry editable", 1, 7, false);
    // Rule 8: with two entries e-mail, blog, save-copy and templates are enabled.
    row("e-mail two entries", "emailEntry:", "", "none", 2, 8, true);
    row("blog two entries", "blogEntry:", "", "none", 2, 8, true);
    row("save copy two entries", "saveClearCopy:", "", "none", 2, 8, true);
    row("template two entries", "createTemplateFromEntry:", "", "none", 2, 8, true);
    // The editable entry view has no effect; with 0 entries selected the answer is no, while the
    // rows above have 2 entries and no focus at all.
    row("e-mail no entry", "emailEntry:", "", "entry editable", 0, 8, false);
    // Rule 9: a link needs selected text in an entry view.
    row("link with selection", "openHyperlinkWindow:", "", "entry selection", 1, 9, true);
    row("link without selection", "openHyperlinkWindow:", "", "entry editable", 1, 9, false);
    row("link in plain text view", "openHyperlinkWindow:", "", "text editable selection", 1, 9, false);
    // Rule 10: by title.
    row("paste from file", "importFile:", "Paste From File...", "entry", 1, 10, true);
    row("paste from file no entry", "importFile:", "Paste From File...", "entry editable", 0, 10, false);
    // Here an entry is selected but the focus is on a list; the row before has the focus but no
    // entry. Both are needed.
    row("paste from file into list", "importFile:", "Paste From File...", "other", 1, 10, false);
    // Rule 11: the lock-out needs a main password.
    row("lockout with password", "lockoutManual:", "", "none password", 0, 11, true);
    row("lockout without password", "lockoutManual:", "", "entry editable", 1, 11, false);
    // Rule 12: exactly one entry.
    row("copy one entry", "newEntryByCopyingEntry:", "", "none", 1, 12, true);
    row("copy two entries", "newEntryByCopyingEntry:", "", "none", 2, 12, false);
    // The focus is the same in this row and the next, and the counts 2 and 0 are both refused. The
    // row after them has 1 entry and no focus and is enabled.
    row("full screen two entries", "fullScreenModeAction:", "", "entry editable", 2, 12, false);
    row("full screen no entry", "fullScreenModeAction:", "", "entry editable", 0, 12, false);
    row("full screen one entry", "fullScreenModeAction:", "", "none", 1, 12, true);
    // Rules 13 and 14: new entries, not in full screen.
    row("from selection", "newEntryFromSelection:", "New Entry From Selected Text...", "entry selection", 1,
        13, true);
    row("from selection in full screen", "newEntryFromSelection:", "New Entry From Selected Text...",
        "entry selection fullscreen", 1, 13, false);
    row("from selection without selection", "newEntryFromSelection:", "New Entry From Selected Text...",
        "entry editable", 1, 13, false);
    row("new entry", "runNewEntry:", "New Entry...", "none", 0, 14, true);
    row("new entry in full screen", "runNewEntry:", "New Entry...", "entry fullscreen", 1, 14, false);
    row("today in full screen", "createNewEntryForTodayAction:", "New Entry Today", "fullscreen", 0, 14,
        false);
    // Rule 15: a session from selected text of an entry view; rule 16: the other session items
    // need a shown entry (not the title page, not several entries).
    row("session from selection", "newSessionAction:", "New Session From Selected Text...", "entry selection",
        0, 15, true);
    // The shown entry would satisfy rule 16, but the title picks rule 15, which wants the
    // selection in an entry view.
    row("session from a plain text view's selection",
        "newSessionAction:", "New Session From Selected Text...", "text editable selection shown", 1, 15,
        false);
    row("session from an entry view without selection",
        "newSessionAction:", "New Session From Selected Text...", "entry editable shown", 1, 15, false);
    // The action is the same as in the rows above, so the title alone sends this one to rule 16.
    row("new session, entry shown", "newSessionAction:", "New Session...", "none shown", 1, 16, true);
    row("new session, several entries", "newSessionAction:", "New Session...", "entry editable", 2, 16,
        false);
    row("tabs item titled Show", "showSessionTabs:", "Show Session Tabs", "none shown", 1, 16, true);
    // With "Hide" instead of "Show" in the title the same rule answers, and a focused entry view
    // does not count as a shown entry.
    row("tabs item on the title page", "showSessionTabs:", "Hide Session Tabs", "entry", 0, 16, false);
    row("rename on the title page", "editSessionAction:", "Change Session Title...", "none", 0, 16, false);
    row("rename, entry shown", "editSessionAction:", "Change Session Title...", "entry shown", 1, 16, true);
    // Rule 17: anything else.
    row("anything else", "openDropBox:", "Open Drop Box", "none fullscreen", 2, 17, true);
    // The order: the first matching rule decides, whether it matches by action or by title.
    row("print titled New Entry", "print:", "New Entry...", "text fullscreen", 0, 6, true);
    // By its action this would be rule 11 and enabled, as there is a password. The title matches
    // rule 10 first, which refuses because no entry is selected.
    row("lockout titled Paste From File", "lockoutManual:", "Paste From File...", "none password", 0, 10,
        false);
    row("save titled Paste From File", "saveEntryAction:", "Paste From File...", "none edited", 0, 7, true);
    // Rule 14 would refuse this title in full screen, but rule 9 matches the action first and
    // finds its selection.
    row("link titled New Entry", "openHyperlinkWindow:", "New Entry...", "entry selection fullscreen", 1, 9,
        true);
}

void TestTWCommandValidation::menuItems()
{
    QFETCH(QString, action);
    QFETCH(QString, title);
    QFETCH(QString, state);
    QFETCH(int, entries);
    QFETCH(int, rule);
    QFETCH(bool, enabled);
    const TWCommandValidation::Decision decision =
        TWCommandValidation::validateMenuItem(action, title, stateFrom(state, entries));
    // QCOMPARE leaves the function on failure, so a wrong rule is reported first and the answer is
    // then not compared.
    QCOMPARE(decision.rule, rule);
    QCOMPARE(decision.enabled, enabled);
}

// The same actions as in the menu carry other rule numbers here: blog is 3 instead of 8, the
// lock-out 4 instead of 11, today's entry 5 instead of 14.
void TestTWCommandValidation::toolbarItems_data()
{
    addColumns();
    row("checkbox editable", "insertCheckbox:", "", "text editable", 0, 1, true);
    row("checkbox read-only", "insertCheckbox:", "", "entry selection", 1, 1, false);
    row("link with selection", "openHyperlinkWindow:", "", "entry selection", 1, 2, true);
    row("link without selection", "openHyperlinkWindow:", "", "entry editable", 1, 2, false);
    row("blog one entry", "blogEntry:", "", "none", 1, 3, true);
    row("blog no entry", "blogEntry:", "", "entry editable", 0, 3, false);
    row("lockout with password", "lockoutManual:", "", "none password", 0, 4, true);
    row("lockout without password", "lockoutManual:", "", "none", 2, 4, false);
    row("today", "createNewEntryForTodayAction:", "", "none", 0, 5, true);
    row("today in full screen", "createNewEntryForTodayAction:", "", "fullscreen", 0, 5, false);
    // The toolbar's table has no title rules and no rule for a new entry or printing.
    row("new entry in full screen", "runNewEntry:", "New Entry...", "fullscreen", 0, 6, true);
    // The menu refuses this through its printing rule; here it falls to the last rule, which
    // enables it.
    row("print without text", "print:", "", "none", 0, 6, true);
}

void TestTWCommandValidation::toolbarItems()
{
    // The title column is filled by row() but not fetched, since validateToolbarItem takes no
    // title.
    QFETCH(QString, action);
    QFETCH(QString, state);
    QFETCH(int, entries);
    QFETCH(int, rule);
    QFETCH(bool, enabled);
    const TWCommandValidation::Decision decision =
        TWCommandValidation::validateToolbarItem(action, stateFrom(state, entries));
    QCOMPARE(decision.rule, rule);
    QCOMPARE(decision.enabled, enabled);
}

PENLOFT_TEST_MAIN(TestTWCommandValidation)
#include "tst_twcommandvalidation.moc"
