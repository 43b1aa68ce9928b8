#pragma once

#include <QString>

// The rules that decide whether a menu item or a toolbar button of the main controller may be
// used now. Both are ordered tables, first match wins: a plain function of the command (its
// action, "insertCheckbox:"; for some menu items its title) and of a snapshot of the state.
// TWJournal takes the snapshot (TWJournal::validationState()) and asks these.
namespace TWCommandValidation {

// The widget with the keyboard focus in the key window, as the rules see it.
enum class Focus
{
    None,      // no focus widget
    Other,     // a widget that is not a text view (a list, a button, a line edit)
    TextView,  // a multi-line text view
    EntryView, // an entry or note text view (also a text view)
};

struct State
{
    Focus focus = Focus::None;
    bool focusIsEditable = false;        // a text view that takes typing
    bool focusHasSelection = false;      // a text view with a selection of non-zero length
    bool focusTakesMediaEntries = false; // the focus's delegate answers the video and audio entries
    int numberOfSelectedEntries = 0;     // of the library hub
    bool isFullScreen = false;
    bool hasMainPassword = false; // the "Has Main Password" default
    bool documentEdited = false;  // the main window's edited mark
    bool musicPlayerRunning = false;
    bool entryShown = false; // the editor shows one entry (not the title page, not several)
};

// Which rule decided (its number in its table) and what it said.
struct Decision
{
    int rule = 0;
    bool enabled = true;
};

// The menu items' table (17 rules; the last enables anything else).
Decision validateMenuItem(const QString& action, const QString& title, const State& state);
// The toolbar's table (6 rules; the last enables anything else).
Decision validateToolbarItem(const QString& action, const State& state);

} // namespace TWCommandValidation
