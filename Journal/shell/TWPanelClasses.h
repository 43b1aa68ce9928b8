#pragma once

// Makes the panel pieces (the three drag tabs, the placeholder, the clear window, the window with
// modifier steps and the thin split view) available to window descriptions.
void TWRegisterPanelClasses();
