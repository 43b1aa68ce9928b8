#pragma once

#include <QLatin1String>
#include <QString>
#include <QVariantMap>

class QWidget;
class TWKSegmentedControl;

// The keys of a detach request.
// The floating picture's frame at the release, in the rectangle text form of
// TWKGeometryStrings ("{{x, y}, {w, h}}", global coordinates, origin top left).
inline constexpr QLatin1String TWKDetachCellWindowFrameKey("cellWindowFrame");
// The segment's label: the tab's title.
inline constexpr QLatin1String TWKDetachedCellKey("detachedCell");
// The segment's index, which tells two segments of one label apart.
inline constexpr QLatin1String TWKDetachedCellIndexKey("detachedCellIndex");

// What a detachable segmented control asks its control delegate when a segment is torn off. A
// control delegate that is not one of these gets nothing: the picture closes and the segment
// stays faded until it is re-attached.
class TWKSegmentedControlDetachDelegate
{
public:
    virtual ~TWKSegmentedControlDetachDelegate() = default;
    virtual void detachItem(const QVariantMap& request) = 0;
};

// Tearing segments off a segmented control. A Ctrl-press on a segment of a detachable control
// (Ctrl stands for Command) neither selects nor sends anything; held for half a second it shows a
// floating picture of the segment exactly over it and fades the segment; dragging moves the
// picture (never above the top of its screen's available area); the release closes the picture
// and sends the control delegate the detach request. A release before the half second ends the
// gesture with no effect. Presses without Ctrl are the control's own.
namespace TWKSegmentedControlDetachable {

inline constexpr int holdMilliseconds = 500;

// Sets the control's detachable flag and handles the gesture on it while the flag is set.
void setDetachable(TWKSegmentedControl* control, bool detachable);
// The floating picture of the segment being torn off, or nullptr.
QWidget* floatingWindow(const TWKSegmentedControl* control);
// Marks the first segment whose label matches, ignoring case, not detached.
void reattachCellWithLabel(TWKSegmentedControl* control, const QString& label);
// Marks segment `index` not detached.
void reattachCellAtIndex(TWKSegmentedControl* control, int index);

} // namespace TWKSegmentedControlDetachable
