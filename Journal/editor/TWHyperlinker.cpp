#include "TWHyperlinker.h"

#include "PlWindowDescriptionLoader.h"
#include "TWEntryView.h"
#include "TWJournal.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

TWHyperlinker::TWHyperlinker(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("hyperlinker"));
}

TWJournal* TWHyperlinker::twJournal() const
{
    return m_twJournal;
}

void TWHyperlinker::setTWJournal(TWJournal* journal)
{
    m_twJournal = journal;
}

TWHyperlinker::~TWHyperlinker()
{
    delete m_window.data();
    if (m_twJournal && m_twJournal->hyperlinker() == this)
        m_twJournal->setHyperlinker(nullptr);
}

TWEntryView* TWHyperlinker::currentView() const
{
    return m_currentView;
}

void TWHyperlinker::setCurrentView(TWEntryView* view)
{
    m_currentView = view;
}

bool TWHyperlinker::loadDescription()
{
    PlWindowDescriptionLoader::Owner owner;
    owner.connectOutlets = [this](QWidget* root) {
        m_window = qobject_cast<QDialog*>(root);
        if (auto* cancel =
                PlWindowDescriptionLoader::outlet<QPushButton>(root, QStringLiteral("cancelButton")))
            connect(cancel, &QPushButton::clicked, this, &TWHyperlinker::cancelHyperlink);
        if (auto* urlField = PlWindowDescriptionLoader::outlet<QLineEdit>(root, QStringLiteral("urlField")))
            urlField->setText(QStringLiteral("http://"));
    };
    QWidget* root = PlWindowDescriptionLoader::load(descriptionName(), nullptr, owner);
    if (!root)
        return false;
    if (!m_window) {
        delete root;
        return false;
    }
    m_window->hide();
    return true;
}

void TWHyperlinker::beginSheet(QWidget* parent)
{
    if (!m_window)
        return;
    m_window->setParent(parent, Qt::Sheet | Qt::Dialog);
    m_window->setWindowModality(Qt::WindowModal);
    m_window->open();
}

bool TWHyperlinker::isSheetOpen() const
{
    return m_window && m_window->isVisible();
}

void TWHyperlinker::cancelHyperlink()
{
    if (m_window)
        m_window->reject();
}
