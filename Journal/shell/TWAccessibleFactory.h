#pragma once

// What a screen reader gets from the application's controls that are drawn by hand: Qt sees a
// plain widget there, with no role, name, state or action, so these interfaces say what the
// control is and what pressing it does.
// - tag buttons of a tag strip: a check box named after its tag (on checked, mixed as the mixed
//   state), or, for the strip's AND/OR button, a button named after the mode it shows;
// - gallery thumbnails: a button named after its file, checked while pinned;
// - full-screen dock buttons: a button named after its title;
// - the clear button of a field: a button named "Clear" (unless the field names it itself);
// - the library view: the journals pane's disclosure button as a child of its own, expanded
//   while the journals table shows (always the library view's first child).
// Pressing any of them through its action does what a click does.
class TWAccessibleFactory
{
public:
    // Puts the factory in place; later calls do nothing. Called before the main window loads.
    static void install();
};
