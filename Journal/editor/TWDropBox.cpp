#include "TWDropBox.h"

#include "PlUserDefaults.h"
#include "PlWindowDescriptionLoader.h"
#include "TWAppDefaultsKeys.h"
#include "TWDefaultsKeys.h"
#include "TWJournal.h"
#include "TWMainWindow.h"

#include <QVariantMap>
#include <QWidget>

namespace {

constexpr double kDefaultWidth = 250.0;
constexpr int kContentHeight = 150;
const QSize kMinimumContentSize(150, 150);

} // namespace

TWDropBox::TWDropBox(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("dropBox"));
}

TWJournal* TWDropBox::twJournal() const
{
    return m_twJournal;
}

void TWDropBox::setTWJournal(TWJournal* journal)
{
    m_twJournal = journal;
}

TWDropBox::~TWDropBox()
{
    m_dropBoxDrawer.reset();
    delete m_dropBoxView.data();
    if (m_twJournal && m_twJournal->dropBox() == this)
        m_twJournal->setDropBox(nullptr);
}

bool TWDropBox::loadDescription()
{
    PlWindowDescriptionLoader::Owner owner;
    owner.connectOutlets = [this](QWidget* root) { m_dropBoxView = root; };
    QWidget* root = PlWindowDescriptionLoader::load(descriptionName(), nullptr, owner);
    if (!root)
        return false;
    root->hide();
    return true;
}

PlDrawer* TWDropBox::dropBoxDrawer() const
{
    return m_closed ? nullptr : m_dropBoxDrawer.get();
}

void TWDropBox::openDrawer()
{
    if (m_dropBoxDrawer || m_closed || !m_twJournal || !m_twJournal->mainJournalWindow())
        return;
    PlUserDefaults& defaults = PlUserDefaults::standard();
    const Qt::Edge edge =
        defaults.integerForKey(TWDefaultsKeys::notesDrawerOpenOnEdge) == 1 ? Qt::LeftEdge : Qt::RightEdge;
    const QVariant storedWidth = defaults.dictionaryForKey(TWAppDefaultsKeys::dropBoxSettings)
                                     .value(TWAppDefaultsKeys::dropBoxBoxWidth);
    bool isNumber = false;
    const double width = storedWidth.toDouble(&isNumber);

    TWMainWindow* window = m_twJournal->mainJournalWindow();
    m_dropBoxDrawer = std::make_unique<PlDrawer>(
        QSize(qRound(isNumber && width > 0 ? width : kDefaultWidth), kContentHeight), edge);
    m_dropBoxDrawer->setParentWindow(window);
    m_dropBoxDrawer->setDelegate(this);
    m_dropBoxDrawer->setMinContentSize(kMinimumContentSize);
    m_dropBoxDrawer->setContentView(m_dropBoxView);
    window->adjustWidthForOpenDrawer(m_dropBoxDrawer.get());
    m_dropBoxDrawer->openOnEdge(edge);
}

void TWDropBox::closeDrawer()
{
    if (m_dropBoxDrawer)
        m_dropBoxDrawer->close();
}

void TWDropBox::drawerWillClose(PlDrawer* drawer)
{
    PlUserDefaults& defaults = PlUserDefaults::standard();
    QVariantMap settings = defaults.dictionaryForKey(TWAppDefaultsKeys::dropBoxSettings);
    settings.insert(TWAppDefaultsKeys::dropBoxBoxWidth, double(drawer->contentSize().width()));
    defaults.setObject(settings, TWAppDefaultsKeys::dropBoxSettings);
}

void TWDropBox::drawerDidClose(PlDrawer* drawer)
{
    if (m_twJournal && m_twJournal->mainJournalWindow())
        m_twJournal->mainJournalWindow()->adjustWidthForClosedDrawer(drawer);
    // Gone for the main controller at once, freed once the close has finished.
    m_closed = true;
    if (m_twJournal && m_twJournal->dropBox() == this)
        m_twJournal->setDropBox(nullptr);
    deleteLater();
}
