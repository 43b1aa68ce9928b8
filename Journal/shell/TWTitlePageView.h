#pragma once

#include "PlTextView.h"

// The title page editor's text view: rich text that also takes pictures, pasted or dropped (a
// picture on the clipboard, or picture files), as attachments of the page.
class TWTitlePageView : public PlTextView
{
    Q_OBJECT

public:
    explicit TWTitlePageView(QWidget* parent = nullptr);

protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
};
