#pragma once

#include <QWidget>

// The tag filter strip above the tags outline. The tag filter work fills it; today it is an
// empty strip of the library's background colour.
class TWTagContainerView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int stripHeight = 38;

    explicit TWTagContainerView(bool libraryMode, QWidget* parent = nullptr);

    bool isLibraryMode() const { return m_libraryMode; }

private:
    bool m_libraryMode = false;
};
