/*
 * Builds each colour afresh from fixed red, green and blue values, so no state is shared and
 * changing a returned colour affects no other caller.
 */
#include "TWKColorExtensions.h"

namespace TWKColorExtensions {

QColor mailBlueBackgroundColor()
{
    return QColor(209, 215, 226);
}
QColor iTunesSelectionMidBlueColor()
{
    return QColor(34, 124, 218);
}
QColor iTunesSelectionTopStrokeColor()
{
    return QColor(61, 123, 218);
}
QColor iTunesSelectionBottomStrokeColor()
{
    return QColor(31, 92, 207);
}
QColor iTunesSelectionTopStrokeColorInactive()
{
    return QColor(175, 189, 209);
}
QColor iTunesSelectionBottomStrokeColorInactive()
{
    return QColor(150, 166, 190);
}

} // namespace TWKColorExtensions
