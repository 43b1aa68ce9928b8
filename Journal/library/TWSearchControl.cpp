#include "TWSearchControl.h"

#include "PlWindowDescriptionLoader.h"
#include "TWJournal.h"

#include <QEvent>
#include <QLineEdit>
#include <QWidget>

TWSearchControl::TWSearchControl(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("searchControl"));
}

TWJournal* TWSearchControl::twJournal() const
{
    return m_twJournal;
}

void TWSearchControl::setTWJournal(TWJournal* journal)
{
    m_twJournal = journal;
}

TWSearchControl::~TWSearchControl()
{
    delete m_window.data();
    if (m_twJournal && m_twJournal->searchControl() == this)
        m_twJournal->setSearchControl(nullptr);
}

bool TWSearchControl::loadDescription()
{
    PlWindowDescriptionLoader::Owner owner;
    owner.connectOutlets = [this](QWidget* root) {
        m_window = root;
        m_termField = PlWindowDescriptionLoader::outlet<QLineEdit>(root, QStringLiteral("termField"));
    };
    QWidget* root = PlWindowDescriptionLoader::load(descriptionName(), nullptr, owner);
    if (!root)
        return false;
    root->setAttribute(Qt::WA_DeleteOnClose, false);
    // The controller lives as long as its window is open.
    root->installEventFilter(this);
    if (m_termField)
        connect(m_termField, &QLineEdit::returnPressed, this,
                [this] { searchFilesForString(m_termField->text()); });
    return true;
}

void TWSearchControl::showWindow()
{
    if (!m_window)
        return;
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void TWSearchControl::searchFilesForString(const QString& term)
{
    // The search of the journals comes with the search work; the term is kept for it.
    m_lastSearchedTerm = term;
}

bool TWSearchControl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Close)
        deleteLater();
    return QObject::eventFilter(watched, event);
}
