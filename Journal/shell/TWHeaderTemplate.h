#pragma once

#include <QColor>
#include <QFont>
#include <QTextEdit>

class QMimeData;

// The header style editor's sample: a text view whose characters cannot change (typing, paste,
// drops and cut are refused) but whose styling can: the font and colour of the selection, and the
// document's background colour, from the editor's font and colour panels. A background change
// counts as an edit of the text (textChanged), so that it enables the editor's buttons like any
// restyling.
class TWHeaderTemplate : public QTextEdit
{
    Q_OBJECT

public:
    explicit TWHeaderTemplate(QWidget* parent = nullptr);

    bool allowsDocumentBackgroundColorChange() const { return true; }
    QColor documentBackgroundColor() const { return m_background; }
    // Shows the colour without counting it as an edit (filling the sample).
    void setDocumentBackgroundColor(const QColor& colour);
    // The user's changes: each counts as an edit.
    void changeDocumentBackgroundColor(const QColor& colour);
    // The selection's font family, size and traits, and its text colour; nothing without a
    // selection (the characters and their number never change).
    void changeFont(const QFont& font);
    void changeColor(const QColor& colour);

    // The panels, non-native so that they look and behave alike on every desktop.
    void orderFrontFontPanel();
    void orderFrontColorPanel();
    void orderFrontBackgroundColorPanel();

protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    QColor m_background = Qt::white;
};
