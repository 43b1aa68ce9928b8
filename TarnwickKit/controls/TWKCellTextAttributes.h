#pragma once

#include "PlAttributedString.h"

#include <QColor>
#include <QFont>

#include <optional>

class QPainter;
class QRectF;
class QString;

// The attributes a list cell draws one line of text with: font, colour, an optional shadow,
// truncation at the tail and the writing direction's alignment.
//
// Sizes are the kit's points, which are Qt's device-independent pixels, so a "system font of 11
// points" is the application font at a pixel size of 11 (docs/list-views.md).
struct TWKCellTextAttributes
{
    QFont font;
    QColor foregroundColor;
    std::optional<PlShadow> shadow; // offset with y upwards
    Qt::TextElideMode truncation = Qt::ElideRight;
    PlTextAlignment alignment = PlTextAlignment::Natural;

    // The application font at `pointSize`, bold or not.
    static QFont systemFont(int pointSize, bool bold = false);

    // Font ascender minus descender: the height one line needs.
    qreal lineHeight() const;
    // Draws `text` as one line from the top of `rect`, truncated to its width and clipped to it;
    // the shadow goes first, offset and in its colour (its blur is not drawn).
    void drawText(QPainter& painter, const QRectF& rect, const QString& text) const;
};
