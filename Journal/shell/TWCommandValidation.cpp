/*
 * Decides whether a command is enabled by walking an ordered table of rules. Each rule pairs the
 * actions and titles it covers with a predicate on the state, and the first rule that covers the
 * command gives both the answer and its number. Menu items and toolbar buttons have separate
 * tables but share the same walk. The predicates capture nothing, so the result depends only on
 * the arguments.
 */
#include "TWCommandValidation.h"

#include <QStringList>

#include <functional>
#include <vector>

namespace TWCommandValidation {

namespace {

// A rule covers a command by action or by title, and either match is enough. A table entry with an
// empty list simply never matches on that side.
struct Rule
{
    QStringList actions;
    QStringList titles;
    std::function<bool(const State&)> enabled;

    bool matches(const QString& action, const QString& title) const
    {
        // Empty strings are ruled out first, so a command without an action or title cannot match
        // through the missing part. The comparison is exact, including case and the three dots of
        // a title.
        return (!action.isEmpty() && actions.contains(action)) ||
               (!title.isEmpty() && titles.contains(title));
    }
};

// An entry view is also a text view, so both focus values count; testing for TextView alone would
// disable these commands inside entries.
bool isTextView(const State& state)
{
    return state.focus == Focus::TextView || state.focus == Focus::EntryView;
}

bool isEditableTextView(const State& state)
{
    return isTextView(state) && state.focusIsEditable;
}

// A selection in a plain text view is not enough here: the commands using this test need the focus
// in an entry view.
bool isEntryViewWithSelection(const State& state)
{
    return state.focus == Focus::EntryView && state.focusHasSelection;
}

// The order is part of the behaviour: an item whose action is in one rule and whose title is in
// another gets the earlier one. Inserting or moving a rule also changes the numbers reported in
// Decision::rule. The table is built once, on the first call.
const std::vector<Rule>& menuRules()
{
    static const std::vector<Rule> rules{
        {{QStringLiteral("insertTime:"), QStringLiteral("insertDate:"), QStringLiteral("insertCheckbox:"),
          QStringLiteral("insertGraphic:")},
         {},
         isEditableTextView},
        {{QStringLiteral("insertVideoEntry:"), QStringLiteral("insertAudioEntry:")},
         {},
         [](const State& s) { return s.focusTakesMediaEntries && isEditableTextView(s); }},
        {{QStringLiteral("exportVideoClips:")},
         {},
         [](const State& s) { return s.focus == Focus::EntryView; }},
        {{QStringLiteral("insertiTunesLink:")},
         {},
         [](const State& s) { return isEditableTextView(s) && s.musicPlayerRunning; }},
        {{QStringLiteral("showListPanel:"), QStringLiteral("showTablePanel:")}, {}, isEditableTextView},
        {{QStringLiteral("print:")}, {}, isTextView},
        {{QStringLiteral("saveEntryAction:"), QStringLiteral("saveAndSyncAction:")},
         {},
         [](const State& s) { return s.documentEdited; }},
        {{QStringLiteral("saveClearCopy:"), QStringLiteral("createTemplateFromEntry:"),
          QStringLiteral("emailEntry:"), QStringLiteral("blogEntry:")},
         {},
         [](const State& s) { return s.numberOfSelectedEntries > 0; }},
        {{QStringLiteral("openHyperlinkWindow:")}, {}, isEntryViewWithSelection},
        {{},
         {QStringLiteral("Paste From File...")},
         [](const State& s) { return s.numberOfSelectedEntries > 0 && s.focus == Focus::EntryView; }},
        {{QStringLiteral("lockoutManual:")}, {}, [](const State& s) { return s.hasMainPassword; }},
        {{QStringLiteral("newEntryByCopyingEntry:"), QStringLiteral("fullScreenModeAction:")},
         {},
         [](const State& s) { return s.numberOfSelectedEntries == 1; }},
        {{},
         {QStringLiteral("New Entry From Selected Text...")},
         [](const State& s) { return isEntryViewWithSelection(s) && !s.isFullScreen; }},
        {{QStringLiteral("createNewEntryForTodayAction:")},
         {QStringLiteral("New Entry...")},
         [](const State& s) { return !s.isFullScreen; }},
        // The entry manager's session items.
        {{}, {QStringLiteral("New Session From Selected Text...")}, isEntryViewWithSelection},
        {{QStringLiteral("showSessionTabs:"), QStringLiteral("editSessionAction:")},
         {QStringLiteral("New Session...")},
         [](const State& s) { return s.entryShown; }},
    };
    return rules;
}

// Shorter than the menu's table, so the same action can get different answers: with no focus
// widget "print:" is disabled as a menu item by rule 6, but as a toolbar button it matches nothing
// and stays enabled.
const std::vector<Rule>& toolbarRules()
{
    static const std::vector<Rule> rules{
        {{QStringLiteral("insertCheckbox:")}, {}, isEditableTextView},
        {{QStringLiteral("openHyperlinkWindow:")}, {}, isEntryViewWithSelection},
        {{QStringLiteral("blogEntry:")}, {}, [](const State& s) { return s.numberOfSelectedEntries > 0; }},
        {{QStringLiteral("lockoutManual:")}, {}, [](const State& s) { return s.hasMainPassword; }},
        {{QStringLiteral("createNewEntryForTodayAction:")},
         {},
         [](const State& s) { return !s.isFullScreen; }},
    };
    return rules;
}

// The first rule whose command matches decides; after the table, "anything else" enables.
Decision decide(const std::vector<Rule>& rules, const QString& action, const QString& title,
                const State& state)
{
    // Rule numbers start at 1, so index 0 is reported as rule 1. With the 16 menu rules an
    // unlisted command falls through to 16 + 1 = 17, enabled; with the 5 toolbar rules it gets 6.
    for (size_t index = 0; index < rules.size(); ++index) {
        if (rules[index].matches(action, title))
            return {int(index) + 1, rules[index].enabled(state)};
    }
    return {int(rules.size()) + 1, true};
}

} // namespace

Decision validateMenuItem(const QString& action, const QString& title, const State& state)
{
    return decide(menuRules(), action, title, state);
}

Decision validateToolbarItem(const QString& action, const State& state)
{
    // Toolbar buttons are matched by action alone; the empty title can match no rule.
    return decide(toolbarRules(), action, {}, state);
}

} // namespace TWCommandValidation
