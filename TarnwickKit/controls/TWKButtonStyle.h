#pragma once

#include "TWKGradient.h"

#include <optional>

// The button styles the kit's controls share, each drawn with a family of named gradients:
// 1000 dark aqua, 1001 bright aqua, 1002 chalk (the default), 1003 sunken aqua. Any other value
// is an unknown style, which fills nothing.
namespace TWKButtonStyle {

enum : int
{
    DarkAqua = 1000,
    BrightAqua = 1001,
    Chalk = 1002,
    SunkenAqua = 1003
};

bool isKnown(int style);

// The style's face, its selected face and its pressed face; nothing for an unknown style.
std::optional<TWKGradient> normalGradient(int style);
std::optional<TWKGradient> selectedGradient(int style);
std::optional<TWKGradient> pressedGradient(int style);

} // namespace TWKButtonStyle
