#include "TWFullScreenControl.h"

#include "PlWindowDescriptionLoader.h"
#include "TWJSessionDelegate.h"
#include "TWJournal.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPalette>
#include <QTextDocument>
#include <QWidget>

#include <cmath>

TWFullScreenControl::TWFullScreenControl(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("fullScreenControl"));
}

TWJournal* TWFullScreenControl::twJournal() const
{
    return m_twJournal;
}

void TWFullScreenControl::setTWJournal(TWJournal* journal)
{
    m_twJournal = journal;
}

TWFullScreenControl::~TWFullScreenControl()
{
    delete m_window.data();
    if (m_twJournal) {
        m_twJournal->setIsFullScreen(false);
        if (m_twJournal->fullScreenControl() == this)
            m_twJournal->setFullScreenControl(nullptr);
    }
}

bool TWFullScreenControl::loadDescription()
{
    PlWindowDescriptionLoader::Owner owner;
    owner.connectOutlets = [this](QWidget* root) { m_window = root; };
    QWidget* root = PlWindowDescriptionLoader::load(descriptionName(), nullptr, owner);
    if (!root)
        return false;
    root->hide();
    root->installEventFilter(this);
    return true;
}

TWJSessionDelegate* TWFullScreenControl::fullScreenTextDelegate() const
{
    return m_textDelegate;
}

void TWFullScreenControl::setFullScreenTextDelegate(TWJSessionDelegate* delegate)
{
    m_textDelegate = delegate;
}

void TWFullScreenControl::setMainWindowTextViewWidth(double width)
{
    m_mainWindowTextViewWidth = int(std::ceil(width));
}

void TWFullScreenControl::showWindow()
{
    if (!m_window)
        return;
    m_window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    QPalette colours = m_window->palette();
    colours.setColor(QPalette::Window, m_backgroundColor.isValid() ? m_backgroundColor : QColor(Qt::white));
    m_window->setPalette(colours);
    m_window->setAutoFillBackground(true);
    m_window->showFullScreen();
    m_window->raise();
    m_window->activateWindow();
    if (m_twJournal)
        m_twJournal->setIsFullScreen(true);
}

void TWFullScreenControl::endFullScreenSession()
{
    if (m_ending)
        return;
    m_ending = true;
    // The selection goes back to the session with the full-screen work.
    if (m_window)
        m_window->hide();
    deleteLater();
}

void TWFullScreenControl::hide()
{
    if (m_window)
        m_window->hide();
}

void TWFullScreenControl::unhide()
{
    if (m_window && !m_ending) {
        m_window->showFullScreen();
        m_window->raise();
    }
}

bool TWFullScreenControl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            endFullScreenSession();
            return true;
        }
        if (event->type() == QEvent::Close) {
            endFullScreenSession();
            return false;
        }
    }
    return QObject::eventFilter(watched, event);
}
