#pragma once

#include <QString>

// The notifications of the entry editor, posted on the default centre with the main controller
// (or, for the zoom, the chosen menu item) as sender and no user info. The texts are the names
// observers register for and never change.
namespace TWEditorNotifications {

// Before one entry is shown after the number of selected rows changed.
inline QString entrySelectionBecameSingle()
{
    return QStringLiteral("TW Penloft Entry Selection Became Single Notification");
}
// Before several entries are shown after the number of selected rows changed.
inline QString entrySelectionBecameMultiple()
{
    return QStringLiteral("TW Penloft Entry Selection Became Multiple Notification");
}
// After a successful save, and after "Don't Save": everything shown counts as saved.
inline QString savedEntry()
{
    return QStringLiteral("TW Penloft Saved Entry Notification");
}
// The gallery's shown list changed (user info "imageFiles").
inline QString galleryDidChange()
{
    return QStringLiteral("TW Penloft Gallery Did Change Notification");
}
// A zoom level was chosen (sender: the menu item, whose data is the factor).
inline QString scalingScrollViewZoomed()
{
    return QStringLiteral("TW Penloft Scaling ScrollView Zoomed Notification");
}

} // namespace TWEditorNotifications
