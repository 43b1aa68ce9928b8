/*
 * Shows text that can be restyled but not retyped. The panels pass the user's choice to the change
 * methods, which merge it into the selection's format or recolour the viewport. Format changes go
 * through a text cursor and so announce themselves as document edits, while a background change
 * lies outside the document and has to emit textChanged itself.
 */
#include "TWHeaderTemplate.h"

#include <QColorDialog>
#include <QFontDialog>
#include <QPalette>
#include <QTextCharFormat>
#include <QTextCursor>

TWHeaderTemplate::TWHeaderTemplate(QWidget* parent) : QTextEdit(parent)
{
    // Read-only refuses every change of characters from the keyboard, the clipboard and drops;
    // the formats are changed through the document, which read-only leaves open.
    setReadOnly(true);
    // Must follow setReadOnly(), which sets the interaction flags itself and would drop selection
    // by keyboard.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setAcceptDrops(false);
    setUndoRedoEnabled(false);
    setDocumentBackgroundColor(Qt::white);
}

void TWHeaderTemplate::setDocumentBackgroundColor(const QColor& colour)
{
    // An invalid colour becomes white, so m_background always holds a valid one.
    m_background = colour.isValid() ? colour : QColor(Qt::white);
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Base, m_background);
    viewport()->setPalette(palette);
    viewport()->setAutoFillBackground(true);
    viewport()->update();
}

void TWHeaderTemplate::changeDocumentBackgroundColor(const QColor& colour)
{
    // A cancelled colour dialog returns an invalid colour; it must stop here, or the setter would
    // turn it into white and count it as an edit.
    if (!colour.isValid())
        return;
    setDocumentBackgroundColor(colour);
    emit textChanged();
}

void TWHeaderTemplate::changeFont(const QFont& font)
{
    QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return;
    QTextCharFormat format;
    // Copies only the properties set explicitly on the font, and the merge leaves the rest of the
    // format, such as the text colour, as it was.
    format.setFont(font, QTextCharFormat::FontPropertiesSpecifiedOnly);
    cursor.mergeCharFormat(format);
}

void TWHeaderTemplate::changeColor(const QColor& colour)
{
    QTextCursor cursor = textCursor();
    if (!cursor.hasSelection() || !colour.isValid())
        return;
    QTextCharFormat format;
    format.setForeground(colour);
    cursor.mergeCharFormat(format);
}

void TWHeaderTemplate::orderFrontFontPanel()
{
    bool chosen = false;
    const QFont font =
        QFontDialog::getFont(&chosen, currentFont(), window(), tr("Font"), QFontDialog::DontUseNativeDialog);
    // On cancel getFont() still returns a font, the one it started with, so the flag and not the
    // font tells whether to apply it.
    if (chosen)
        changeFont(font);
}

void TWHeaderTemplate::orderFrontColorPanel()
{
    const QColor colour =
        QColorDialog::getColor(textColor(), window(), tr("Text Colour"),
                               QColorDialog::DontUseNativeDialog | QColorDialog::ShowAlphaChannel);
    // No test for cancel is needed: changeColor() ignores an invalid colour.
    changeColor(colour);
}

void TWHeaderTemplate::orderFrontBackgroundColorPanel()
{
    const QColor colour = QColorDialog::getColor(m_background, window(), tr("Background Colour"),
                                                 QColorDialog::DontUseNativeDialog);
    changeDocumentBackgroundColor(colour);
}

// QTextEdit asks this before it accepts a paste or drop; the empty insertFromMimeData() below
// discards whatever is handed over without asking.
bool TWHeaderTemplate::canInsertFromMimeData(const QMimeData* /*source*/) const
{
    return false;
}

void TWHeaderTemplate::insertFromMimeData(const QMimeData* /*source*/) {}
