#include "TWJournalNotes.h"

#include "PlUserDefaults.h"
#include "PlWindowDescriptionLoader.h"
#include "TWAppDefaultsKeys.h"
#include "TWDefaultsKeys.h"
#include "TWJournal.h"
#include "TWLibraryManager.h"
#include "TWMainWindow.h"

#include <QWidget>

namespace {

constexpr int kDefaultWidth = 300;
constexpr int kContentHeight = 150;
const QSize kMinimumContentSize(250, 100);

} // namespace

TWJournalNotes::TWJournalNotes(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("journalNotes"));
}

TWJournal* TWJournalNotes::twJournal() const
{
    return m_twJournal;
}

void TWJournalNotes::setTWJournal(TWJournal* journal)
{
    m_twJournal = journal;
}

TWLibraryManager* TWJournalNotes::libraryManager() const
{
    return m_libraryManager;
}

void TWJournalNotes::setLibraryManager(TWLibraryManager* manager)
{
    m_libraryManager = manager;
}

TWJournalNotes::~TWJournalNotes()
{
    m_notesDrawer.reset();
    delete m_drawerView.data();
    if (m_twJournal && m_twJournal->journalNotes() == this)
        m_twJournal->setJournalNotes(nullptr);
}

bool TWJournalNotes::loadDescription()
{
    PlWindowDescriptionLoader::Owner owner;
    owner.connectOutlets = [this](QWidget* root) { m_drawerView = root; };
    QWidget* root = PlWindowDescriptionLoader::load(descriptionName(), nullptr, owner);
    if (!root)
        return false;
    root->hide();
    return true;
}

PlDrawer* TWJournalNotes::notesDrawer() const
{
    return m_closed ? nullptr : m_notesDrawer.get();
}

void TWJournalNotes::openNotesDrawer()
{
    if (m_notesDrawer || m_closed || !m_twJournal || !m_twJournal->mainJournalWindow())
        return;
    PlUserDefaults& defaults = PlUserDefaults::standard();
    const Qt::Edge edge =
        defaults.integerForKey(TWDefaultsKeys::notesDrawerOpenOnEdge) == 1 ? Qt::RightEdge : Qt::LeftEdge;
    const double storedWidth = defaults.doubleForKey(TWAppDefaultsKeys::notesDrawerWidth);
    const int width = storedWidth > 0 ? qRound(storedWidth) : kDefaultWidth;

    TWMainWindow* window = m_twJournal->mainJournalWindow();
    m_notesDrawer = std::make_unique<PlDrawer>(QSize(width, kContentHeight), edge);
    m_notesDrawer->setParentWindow(window);
    m_notesDrawer->setDelegate(this);
    m_notesDrawer->setMinContentSize(kMinimumContentSize);
    m_notesDrawer->setContentView(m_drawerView);
    window->adjustWidthForOpenDrawer(m_notesDrawer.get());
    m_notesDrawer->openOnEdge(edge);
}

void TWJournalNotes::closeNotesDrawer()
{
    if (m_notesDrawer)
        m_notesDrawer->close();
}

bool TWJournalNotes::drawerShouldClose(PlDrawer*)
{
    return false;
}

void TWJournalNotes::drawerWillClose(PlDrawer* drawer)
{
    PlUserDefaults::standard().setDouble(drawer->contentSize().width(), TWAppDefaultsKeys::notesDrawerWidth);
}

void TWJournalNotes::drawerDidClose(PlDrawer* drawer)
{
    if (m_twJournal && m_twJournal->mainJournalWindow())
        m_twJournal->mainJournalWindow()->adjustWidthForClosedDrawer(drawer);
    // Gone for the main controller at once, freed once the close has finished.
    m_closed = true;
    if (m_twJournal && m_twJournal->journalNotes() == this)
        m_twJournal->setJournalNotes(nullptr);
    deleteLater();
}
