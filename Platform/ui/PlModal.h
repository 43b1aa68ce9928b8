#pragma once

#include <QString>

// Announces modal runs to the rest of the application. Every modal run and every sheet posts the
// going-modal notification before it begins; a modal run that ends with a code posts the
// ending-modal notification before it returns. The end of a sheet posts nothing. Observers (the
// gallery's floating viewers, for one) lower and raise themselves on these.
namespace PlModal {

QString goingModalNotification();  // "TW Penloft Application Going Modal Notification"
QString endingModalNotification(); // "TW Penloft Application Ending Modal Notification"

// Post on the default centre with the application as sender and no user info.
void postGoingModal();
void postEndingModal();

} // namespace PlModal
