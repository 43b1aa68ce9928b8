/*
 * Carries a chosen zoom level from the menu to every frame: a triggered item goes to scaleAction,
 * which posts a notification with the item as sender, and scrollViewZoomed in each observing frame
 * reads the factor from it and applies it. The menu and its target are one shared object, built by
 * the first frame that is tiled, while each frame keeps its own factor, read from the defaults at
 * construction. The constructor does not scale anything, so initializeView has to run once the
 * text view is in place.
 */
#include "ScalingScrollView.h"

#include "PlLog.h"
#include "PlNotificationCenter.h"
#include "PlUserDefaults.h"
#include "TWAppDefaultsKeys.h"
#include "TWEditorNotifications.h"
#include "TWEntryView.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The target of the zoom items: it lives as long as the application, unlike the view that built
// the menu.
class ZoomMenuTarget : public QObject
{
public:
    ZoomMenuTarget() : QObject(QCoreApplication::instance()) {}
    // Goes with the application object, the last thing that holds the menu.
    ~ZoomMenuTarget() override { delete menu.data(); }
    QPointer<QMenu> menu;
};

// The guarded pointer goes null by itself when the application object deletes the target, so
// callers then see no menu instead of a dangling one.
QPointer<ZoomMenuTarget>& zoomTarget()
{
    static QPointer<ZoomMenuTarget> target;
    return target;
}

// The test reads !(factor > 0) so that NaN, for which the comparison is false, is refused too, and
// isfinite refuses infinity. A stored 0.5 comes back as 0.5; a text such as "abc" gives 1.0.
double storedFactor()
{
    const QVariant stored = PlUserDefaults::standard().objectForKey(TWAppDefaultsKeys::textZoomFactor);
    bool isNumber = false;
    const double factor = stored.toDouble(&isNumber);
    // No zoom shows nothing, and a negative one is no zoom at all.
    if (!stored.isValid() || !isNumber || !(factor > 0) || !std::isfinite(factor))
        return 1.0;
    return factor;
}

// Asks the widget's own main window first and then the other ones. Titles are compared without the
// mnemonic mark, so "&View" matches; nullptr when no menu bar has such a menu.
QMenu* viewMenuOf(const QWidget* widget)
{
    QList<QMainWindow*> windows;
    if (auto* own = qobject_cast<QMainWindow*>(widget ? widget->window() : nullptr))
        windows.append(own);
    for (QWidget* topLevel : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<QMainWindow*>(topLevel); window && !windows.contains(window))
            windows.append(window);
    }
    for (QMainWindow* window : std::as_const(windows)) {
        QMenuBar* bar = window->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly);
        if (!bar)
            continue;
        for (QAction* item : bar->actions()) {
            if (item->menu() && QString(item->text()).remove(QLatin1Char('&')) == QLatin1String("View"))
                return item->menu();
        }
    }
    return nullptr;
}

} // namespace

ScalingScrollView::ScalingScrollView(QWidget* parent) : QFrame(parent)
{
    setFrameShape(QFrame::NoFrame);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scaleFactor = storedFactor();
    PlNotificationCenter::defaultCenter().addObserver(
        this, TWEditorNotifications::scalingScrollViewZoomed(),
        [this](const PlNotification& notification) { scrollViewZoomed(notification.sender); });
}

ScalingScrollView::~ScalingScrollView() = default;

const QList<QPair<QString, double>>& ScalingScrollView::zoomLevels()
{
    static const QList<QPair<QString, double>> levels{
        {QStringLiteral("10%"), 0.1},  {QStringLiteral("25%"), 0.25},  {QStringLiteral("50%"), 0.5},
        {QStringLiteral("75%"), 0.75}, {QStringLiteral("100%"), 1.0},  {QStringLiteral("125%"), 1.25},
        {QStringLiteral("150%"), 1.5}, {QStringLiteral("200%"), 2.0},  {QStringLiteral("400%"), 4.0},
        {QStringLiteral("800%"), 8.0}, {QStringLiteral("1600%"), 16.0}};
    return levels;
}

void ScalingScrollView::setDocumentView(TWEntryView* view)
{
    // Without this return, setting the current view again would delete it and then install the
    // deleted object.
    if (m_documentView == view)
        return;
    delete m_documentView;
    m_documentView = view;
    if (view)
        layout()->addWidget(view);
}

// The view's scale is multiplied, not set. Going from 1.0 to 1.5 gives a ratio of 1.5; going on to
// 0.75 gives 0.5, and 1.5 * 0.5 is 0.75. When initializing, the whole factor is the ratio, because
// m_scaleFactor already holds it although the view does not show it yet.
void ScalingScrollView::setScaleFactor(double factor, bool initializing)
{
    if (factor == m_scaleFactor && !initializing)
        return;
    double ratio = factor;
    if (!initializing) {
        if (QMenu* menu = zoomMenu()) {
            for (QAction* item : menu->actions())
                item->setChecked(false);
        }
        // Has to be worked out before m_scaleFactor is overwritten, and needs the old factor to be
        // other than 0; storedFactor and scrollViewZoomed let only positive factors through.
        ratio = factor / m_scaleFactor;
        m_scaleFactor = factor;
        PlUserDefaults::standard().setDouble(factor, TWAppDefaultsKeys::textZoomFactor);
    } else {
        m_scaleFactor = factor;
    }
    if (m_documentView)
        m_documentView->setViewScale(m_documentView->viewScale() * ratio);
}

// Meant to run once for a document view at unit scale: a second call at 1.25 would multiply again
// and show 1.5625.
void ScalingScrollView::initializeView()
{
    tile();
    setScaleFactor(m_scaleFactor, true);
}

void ScalingScrollView::scaleAction(QAction* item)
{
    PlNotificationCenter::defaultCenter().post(TWEditorNotifications::scalingScrollViewZoomed(), item);
}

void ScalingScrollView::scrollViewZoomed(QObject* sender)
{
    auto* item = qobject_cast<QAction*>(sender);
    bool isNumber = false;
    const double factor = item ? item->data().toDouble(&isNumber) : 0.0;
    if (!isNumber || !(factor > 0)) {
        PlLog::log(
            QStringLiteral("Scale popup action: setting arbitrary zoom factors is not yet supported."));
        return;
    }
    setScaleFactor(factor, false);
    // Clicking a checkable item toggles it, so choosing the current level again unchecks it while
    // setScaleFactor returns early; this puts the mark back.
    item->setChecked(true);
}

QMenu* ScalingScrollView::zoomMenu()
{
    return zoomTarget() ? zoomTarget()->menu : nullptr;
}

void ScalingScrollView::tile()
{
    if (!zoomTarget())
        makeScaleMenu();
}

void ScalingScrollView::makeScaleMenu()
{
    auto* target = new ZoomMenuTarget;
    zoomTarget() = target;
    // A window of its own, like the target it stays for the life of the application.
    target->menu = new QMenu;
    target->menu->setTitle(QStringLiteral("Text Zoom"));
    for (const auto& [title, factor] : zoomLevels()) {
        auto* item =
            new QAction(QCoreApplication::translate("ZoomValues", title.toUtf8().constData()), target);
        item->setCheckable(true);
        item->setData(factor);
        // Exact comparison is enough for factors taken from the same list; a stored 1.1 leaves all
        // items unchecked.
        item->setChecked(factor == m_scaleFactor);
        QObject::connect(item, &QAction::triggered, target, [item] { scaleAction(item); });
        target->menu->addAction(item);
    }
    auto* textZoom = new QAction(QStringLiteral("Text Zoom"), target);
    textZoom->setMenu(target->menu);
    // The submenu is attached here and nowhere else, so the "View" menu has to exist when the
    // first frame is tiled.
    if (QMenu* view = viewMenuOf(this)) {
        view->addSeparator();
        view->addAction(textZoom);
    }
}

void ScalingScrollView::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    tile();
}

void ScalingScrollView::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    tile();
}
