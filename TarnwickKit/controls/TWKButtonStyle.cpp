/*
 * Turns a style number into the gradient for one face of a button. familyOf() is the one place
 * that ties a number to its gradients; the public functions ask it and pass an unknown style on as
 * an empty result.
 */
#include "TWKButtonStyle.h"

namespace TWKButtonStyle {

namespace {

using Preset = TWKGradient (*)();

// Holds functions, not gradients, so looking up a family builds none; only the face asked for is
// made.
struct Family
{
    Preset normal;
    Preset selected;
    Preset pressed;
};

std::optional<Family> familyOf(int style)
{
    switch (style) {
    case DarkAqua:
        return Family{&TWKGradient::darkAquaGradient, &TWKGradient::darkAquaGradientSelected,
                      &TWKGradient::darkAquaGradientPressed};
    case BrightAqua:
        return Family{&TWKGradient::brightAquaGradient, &TWKGradient::brightAquaGradientSelected,
                      &TWKGradient::brightAquaGradientPressed};
    case Chalk:
        return Family{&TWKGradient::chalkGradient, &TWKGradient::chalkGradientSelected,
                      &TWKGradient::chalkGradientPressed};
    case SunkenAqua:
        return Family{&TWKGradient::sunkenAquaGradient, &TWKGradient::sunkenAquaGradientSelected,
                      &TWKGradient::sunkenAquaGradientPressed};
    default:
        // A new style needs its own case above, or isKnown() stays false and its three gradients
        // stay empty.
        return std::nullopt;
    }
}

} // namespace

bool isKnown(int style)
{
    return familyOf(style).has_value();
}

std::optional<TWKGradient> normalGradient(int style)
{
    const auto family = familyOf(style);
    return family ? std::optional(family->normal()) : std::nullopt;
}

std::optional<TWKGradient> selectedGradient(int style)
{
    const auto family = familyOf(style);
    return family ? std::optional(family->selected()) : std::nullopt;
}

std::optional<TWKGradient> pressedGradient(int style)
{
    const auto family = familyOf(style);
    return family ? std::optional(family->pressed()) : std::nullopt;
}

} // namespace TWKButtonStyle
