#include "TWProgressDisplay.h"

#include "PlModal.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QSet>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <cmath>

namespace {
// A job that runs synchronously on the main thread keeps the event loop from mapping a new
// window, and a window that was never exposed draws nothing. Until it is exposed, the window
// system's events (never user input) are let through. That counts as a modal run: timers of the
// ordinary event loop (the idle lock-out) wait until the job has ended, as no input could move
// them on meanwhile.
void letWindowAppear(QWidget* window)
{
    if (window && window->isVisible() && (!window->windowHandle() || !window->windowHandle()->isExposed())) {
        const PlModal::BlockingScope blocking;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

QSet<const TWProgressDisplay*>& liveDisplays()
{
    static QSet<const TWProgressDisplay*> displays;
    return displays;
}

// The bar works in integer steps; fractions of a step are kept by scaling.
constexpr double kBarScale = 1000.0;

int barUnits(double value)
{
    return int(std::lround(value * kBarScale));
}
} // namespace

TWProgressDisplay::TWProgressDisplay(double limit, const QString& task, bool indeterminate, QObject* parent)
    : QObject(parent)
{
    setProgressLimit(limit);
    setTask(task);
    setIndeterminate(indeterminate);

    liveDisplays().insert(this);
    m_window = new QWidget(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    m_window->setObjectName(QStringLiteral("ProgressWindow"));
    m_window->setWindowTitle(QStringLiteral("Penloft"));
    auto* layout = new QVBoxLayout(m_window);
    m_taskText = new QLabel(m_window);
    m_taskText->setObjectName(QStringLiteral("taskText"));
    m_progressBar = new QProgressBar(m_window);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->setTextVisible(false);
    m_progressBar->setMinimumWidth(320);
    layout->addWidget(m_taskText);
    layout->addWidget(m_progressBar);
}

TWProgressDisplay::~TWProgressDisplay()
{
    liveDisplays().remove(this);
    delete m_window.data();
}

bool TWProgressDisplay::isShowingProgress()
{
    for (const TWProgressDisplay* display : std::as_const(liveDisplays())) {
        if (display->m_window && display->m_window->isVisible())
            return true;
    }
    return false;
}

std::unique_ptr<TWProgressReporter> TWProgressDisplay::reporter(double limit, const QString& task,
                                                                bool indeterminate)
{
    return std::make_unique<TWProgressDisplay>(limit, task, indeterminate);
}

void TWProgressDisplay::setUpWindow()
{
    if (!m_window)
        return;
    m_window->adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = m_window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        m_window->move(frame.topLeft());
    }
    m_taskText->setText(m_task);
    m_currentValue = 0;
    if (m_indeterminate) {
        // A range of 0..0 is Qt's busy bar, animated by the style on its own.
        m_progressBar->setRange(0, 0);
    } else {
        m_progressBar->setRange(0, std::max(0, barUnits(m_progressLimit)));
        m_progressBar->setValue(0);
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    letWindowAppear(m_window);
    m_window->repaint();
}

void TWProgressDisplay::updateProgressBarWithNewValue(double value)
{
    if (m_indeterminate || !(value < m_progressLimit))
        return;
    m_currentValue = value;
    if (!m_progressBar)
        return;
    m_progressBar->setValue(barUnits(value));
    letWindowAppear(m_window);
    m_progressBar->repaint();
}

void TWProgressDisplay::redraw()
{
    if (!m_window)
        return;
    letWindowAppear(m_window);
    m_window->repaint();
}

void TWProgressDisplay::changeLimit(double limit, const QString& task, bool indeterminate)
{
    setProgressLimit(limit);
    setTask(task);
    setIndeterminate(indeterminate);
    setUpWindow();
}

void TWProgressDisplay::finishAndClose()
{
    if (!m_window)
        return;
    if (m_indeterminate)
        m_progressBar->setRange(0, 1); // stops the busy animation
    m_window->close();
}
