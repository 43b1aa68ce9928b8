/*
 * Remembers window frames in the user defaults and restores them by name. setFrameAutosaveName()
 * claims the name in a property of the window, applies a stored frame that is still visible, and
 * then attaches a FrameKeeper that writes later changes. The property and the keeper both belong
 * to the window, so the name is free again once the window is destroyed.
 */
#include "PlWindowFrame.h"

#include "PlDrawer.h"
#include "PlUserDefaults.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QPointer>
#include <QScreen>
#include <QStringList>
#include <QWidget>

namespace {

const char kAutosaveNameProperty[] = "plFrameAutosaveName";

// Stores the window's frame after each move and resize; lives as a child of the window. The
// position is that of the frame (pos()), so that move() puts the window back in the same place.
class FrameKeeper : public QObject
{
public:
    FrameKeeper(QWidget* window, const QString& name) : QObject(window), m_window(window), m_name(name)
    {
        window->installEventFilter(this);
    }

    QString name() const { return m_name; }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Changes to a hidden window are not stored from here; storeFrame() covers those.
        if (watched == m_window && m_window->isVisible() &&
            (event->type() == QEvent::Move || event->type() == QEvent::Resize))
            store();
        // The event is only observed, so it still reaches the window.
        return false;
    }

    void store() const
    {
        const QScreen* screen = m_window->screen();
        // Without a screen the last four numbers are all 0; reading the frame back does not use
        // them.
        const QRect area = screen ? screen->availableGeometry() : QRect();
        // Without its drawers: they make their room again when they open at the next start.
        const int left = PlDrawer::roomTakenOnEdge(m_window, Qt::LeftEdge);
        const int right = PlDrawer::roomTakenOnEdge(m_window, Qt::RightEdge);
        // For a window at x 100, 900 wide, with a left drawer taking 200 and none on the right,
        // this stores x 300 and width 700.
        const QRect frame(m_window->pos().x() + left, m_window->pos().y(), m_window->width() - left - right,
                          m_window->height());
        PlUserDefaults::standard().setString(PlWindowFrame::frameDescriptor(frame, area),
                                             PlWindowFrame::defaultsKeyForName(m_name));
    }

private:
    QPointer<QWidget> m_window;
    QString m_name;
};

FrameKeeper* keeperOf(const QWidget* window)
{
    for (QObject* child : window->children()) {
        // FrameKeeper has no Q_OBJECT, so qobject_cast could not identify it.
        if (auto* keeper = dynamic_cast<FrameKeeper*>(child))
            return keeper;
    }
    return nullptr;
}

bool nameIsUsedByAnotherWindow(const QWidget* window, const QString& name)
{
    for (QWidget* other : QApplication::allWidgets()) {
        // Windows without a name read as an empty string here, so callers must not ask about an
        // empty name.
        if (other != window && other->property(kAutosaveNameProperty).toString() == name)
            return true;
    }
    return false;
}

bool liesOnAScreen(const QRect& geometry)
{
    for (const QScreen* screen : QGuiApplication::screens()) {
        // Any overlap is enough, even if most of the window lies outside.
        if (screen->availableGeometry().intersects(geometry))
            return true;
    }
    return false;
}

} // namespace

namespace PlWindowFrame {

QString defaultsKeyForName(const QString& name)
{
    return QStringLiteral("NSWindow Frame ") + name;
}

QString frameDescriptor(const QRect& geometry, const QRect& screenArea)
{
    // A geometry at 100,50 of 800 by 600 on an area at 0,25 of 1920 by 1055 gives "100 50 800 600
    // 0 25 1920 1055".
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
        .arg(geometry.x())
        .arg(geometry.y())
        .arg(geometry.width())
        .arg(geometry.height())
        .arg(screenArea.x())
        .arg(screenArea.y())
        .arg(screenArea.width())
        .arg(screenArea.height());
}

QRect geometryFromDescriptor(const QString& descriptor)
{
    const QStringList parts = descriptor.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Four numbers suffice; whatever follows them is ignored, so the screen part may be absent.
    if (parts.size() < 4)
        return {};
    int numbers[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[i] = parts.at(i).toInt(&ok);
        if (!ok)
            return {};
    }
    // "100 50 0 600" is refused here and gives an invalid rectangle, as a text without numbers
    // does.
    if (numbers[2] <= 0 || numbers[3] <= 0)
        return {};
    return QRect(numbers[0], numbers[1], numbers[2], numbers[3]);
}

QString frameAutosaveName(const QWidget* window)
{
    return window ? window->property(kAutosaveNameProperty).toString() : QString();
}

void storeFrame(const QWidget* window)
{
    if (const FrameKeeper* keeper = window ? keeperOf(window) : nullptr)
        keeper->store();
}

bool setFrameAutosaveName(QWidget* window, const QString& name)
{
    if (!window)
        return false;
    if (!name.isEmpty() && nameIsUsedByAnotherWindow(window, name))
        return false;
    // The old keeper goes before the window is moved below, or it would store the new frame under
    // the old name.
    delete keeperOf(window);
    // An invalid QVariant removes the property, which gives up the name.
    window->setProperty(kAutosaveNameProperty, name.isEmpty() ? QVariant() : QVariant(name));
    if (name.isEmpty())
        return true;

    const QRect stored =
        geometryFromDescriptor(PlUserDefaults::standard().stringForKey(defaultsKeyForName(name)));
    if (stored.isValid() && liesOnAScreen(stored)) {
        window->move(stored.topLeft());
        window->resize(stored.size());
    }
    // Created after the move and resize, so restoring a frame does not write it back through the
    // filter.
    new FrameKeeper(window, name);
    return true;
}

} // namespace PlWindowFrame
