#pragma once

// Makes the kit's controls known to the window-description loader, so that descriptions can
// name them. Runs by itself when the kit is loaded; calling it again does no harm. A new kit
// control that descriptions may hold adds one line to it.
void TWKRegisterWindowClasses();
