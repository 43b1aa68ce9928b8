#pragma once

#include <QApplication>
#include <QFont>

// The three sizes a small control draws its text in. A point is one logical pixel; the sizes'
// fonts are the application font at 13, 11 and 9 pixels.
enum class TWKControlSize
{
    Regular,
    Small,
    Mini
};

inline int TWKFontPixelSizeForControlSize(TWKControlSize size)
{
    switch (size) {
    case TWKControlSize::Regular:
        return 13;
    case TWKControlSize::Small:
        return 11;
    case TWKControlSize::Mini:
        return 9;
    }
    return 13;
}

inline QFont TWKSystemFontForControlSize(TWKControlSize size)
{
    QFont font = QApplication::font();
    font.setPixelSize(TWKFontPixelSizeForControlSize(size));
    return font;
}
