#pragma once

#include <QColor>

// The kit's named colours: the light blue of list and pane backgrounds and the blues of selected
// rows (drawn with the selection gradients). All opaque RGB, components in whole 255ths.
namespace TWKColorExtensions {

QColor mailBlueBackgroundColor();
QColor iTunesSelectionMidBlueColor();
QColor iTunesSelectionTopStrokeColor();
QColor iTunesSelectionBottomStrokeColor();
QColor iTunesSelectionTopStrokeColorInactive();
QColor iTunesSelectionBottomStrokeColorInactive();

} // namespace TWKColorExtensions
