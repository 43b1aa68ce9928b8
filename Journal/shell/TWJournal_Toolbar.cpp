// The main window's toolbar: its items, their order and their rules.
#include "TWJournal.h"

#include "PlCommands.h"
#include "PlToolbar.h"
#include "TWAppDefaultsKeys.h"
#include "TWKImageExtensions.h"
#include "TWMainWindow.h"

#include <QFileInfo>
#include <QPixmap>
#include <QWidget>

namespace {

// The item factory and both identifier lists below share these constants. An identifier that
// matches no branch of the factory yields a bare item without its view.
const QString kArrowView = QStringLiteral("arrowView");
const QString kSearchView = QStringLiteral("searchView");

// The application's image of that name; a ".tif" or ".tiff" in the name is left out, as the
// images ship as PNG.
QIcon toolbarImage(const QString& name)
{
    // "tb_print.tif" is looked up as "tb_print", while "tb_blog" has no suffix and passes
    // unchanged. completeBaseName() cuts just the last suffix, so a name with further dots keeps
    // them: "a.b.tif" becomes "a.b".
    QString base = name;
    const QString suffix = QFileInfo(name).suffix().toLower();
    if (suffix == QLatin1String("tif") || suffix == QLatin1String("tiff"))
        base = QFileInfo(name).completeBaseName();
    return QIcon(QPixmap::fromImage(TWKImageExtensions::imageNamed(base)));
}

// The new-entry button: "newEntry", or "newEntry_hl" while its sheet is open.
QString newEntryButtonImageName(bool highlighted)
{
    return highlighted ? QStringLiteral("tb_newEntry_hl") : QStringLiteral("tb_newEntry");
}

} // namespace

// The state is stored even when there is no toolbar or the button is not on it.
// toolbarItemForItemIdentifier() reads it when it builds the item, so a button added later starts
// with the right image.
void TWJournal::setNewEntryButtonHighlighted(bool highlighted)
{
    m_newEntryButtonHighlighted = highlighted;
    if (PlToolbarItem* item = m_toolbar ? m_toolbar->itemWithIdentifier(QStringLiteral("newEntry")) : nullptr)
        item->setImage(toolbarImage(newEntryButtonImageName(highlighted)));
}

QString TWJournal::toolbarIdentifier()
{
    return TWAppDefaultsKeys::mainToolbar;
}

void TWJournal::setupToolbar()
{
    // The toolbar hangs on the main window, so nothing can be built before that is connected. The
    // second test makes a repeated call harmless: a second toolbar would replace m_toolbar while
    // the first stayed in the window.
    if (!m_mainJournalWindow || m_toolbar)
        return;
    auto* toolbar = new PlToolbar(toolbarIdentifier(), m_mainJournalWindow);
    toolbar->setDisplayMode(PlToolbar::DisplayMode::IconOnly);
    toolbar->setSizeMode(PlToolbar::SizeMode::Regular);
    toolbar->setAllowsUserCustomization(true);
    toolbar->setAutosavesConfiguration(true);
    toolbar->setShowsBaselineSeparator(false);
    // m_toolbar is set before the delegate, so code reached from setDelegate() already finds the
    // toolbar through the member. The display settings above are complete by then too.
    m_toolbar = toolbar;
    toolbar->setDelegate(this);
    m_mainJournalWindow->addToolBar(Qt::TopToolBarArea, toolbar);
    // Validation runs last, when the toolbar has its delegate and its place in the window.
    refreshValidation();
}

// Builds a new item for each call and leaves it to the caller. Two local helpers fill it in:
// `viewItem` for the items that embed a widget from the window description, `button` for those
// with an image and an action. The action names are what PlCommands uses to find a receiver, so
// they must match the names registered there.
PlToolbarItem* TWJournal::toolbarItemForItemIdentifier(PlToolbar* /*toolbar*/, const QString& identifier,
                                                       bool /*willBeInserted*/)
{
    auto* item = new PlToolbarItem(identifier);
    auto viewItem = [item](const QString& label, const QString& toolTip, QWidget* view) {
        item->setLabel(label);
        item->setPaletteLabel(label);
        item->setToolTip(toolTip);
        item->setView(view);
        // Equal minimum and maximum sizes hold the view at the size it has now, so it must have
        // its final size before the item is built. Without a view the item keeps its texts and
        // gets no size limits.
        if (view) {
            item->setMinSize(view->size());
            item->setMaxSize(view->size());
        }
    };
    // A button sends its action to the action's receiver (as the menu items do), after the
    // toolbar's rules have been asked again.
    auto button = [this, item](const QString& label, const QString& toolTip, const QString& image,
                               const QString& action) {
        item->setLabel(label);
        item->setPaletteLabel(label);
        item->setToolTip(toolTip);
        item->setImage(toolbarImage(image));
        item->setAction(action);
        // Validation is repeated at the click because the state may have changed since the button
        // was last enabled or disabled. The handler takes the action from the clicked item and
        // captures only the controller, not the local `item`.
        item->setHandler([this](PlToolbarItem* sender) {
            if (validateToolbarItem(sender))
                PlCommands::perform(sender->action(), sender);
        });
    };

    if (identifier == kArrowView) {
        viewItem(QStringLiteral("Back/Forward"), QStringLiteral("Navigate recently viewed journal entries"),
                 m_arrowView);
    } else if (identifier == kSearchView) {
        viewItem(QStringLiteral("Search Entries"), QStringLiteral("Enter a search term and press Return"),
                 m_searchView);
    } else if (identifier == QLatin1String("newEntry")) {
        // The image follows the stored highlight state, so an item built while the new-entry sheet
        // is open shows "tb_newEntry_hl" at once.
        button(QStringLiteral("New Entry"), QStringLiteral("Create a new entry in the selected journal."),
               newEntryButtonImageName(m_newEntryButtonHighlighted), QStringLiteral("runNewEntry:"));
    } else if (identifier == QLatin1String("print")) {
        button(QStringLiteral("Print"),
               QStringLiteral("Print the contents of the currently focused text view."),
               QStringLiteral("tb_print.tif"), QStringLiteral("print:"));
    } else if (identifier == QLatin1String("insertCheckbox")) {
        button(QStringLiteral("Checkbox"), QStringLiteral("Insert a checkbox at the selected location."),
               QStringLiteral("tb_insertCheckbox"), QStringLiteral("insertCheckbox:"));
    } else if (identifier == QLatin1String("newEntryForToday")) {
        button(QStringLiteral("New Entry Today"),
               QStringLiteral("Create a new entry for today's date in the selected journal."),
               QStringLiteral("tb_newEntryToday"), QStringLiteral("createNewEntryForTodayAction:"));
    } else if (identifier == QLatin1String("blog")) {
        button(QStringLiteral("Blog Entry"), QStringLiteral("Post the selected entry to your weblog."),
               QStringLiteral("tb_blog"), QStringLiteral("blogEntry:"));
    } else if (identifier == QLatin1String("hideAndLock")) {
        button(QStringLiteral("Lockout"), QStringLiteral("Hide and lock Penloft."),
               QStringLiteral("tb_hideAndLock"), QStringLiteral("lockoutManual:"));
    } else if (identifier == QLatin1String("addHyperlink")) {
        button(QStringLiteral("Link"), QStringLiteral("Add a hyperlink to the selected text."),
               QStringLiteral("tb_hyperlink.tif"), QStringLiteral("openHyperlinkWindow:"));
    }
    // Any other identifier: an item with that identifier and nothing else.
    return item;
}

// Three standard spacing items and the nine items the factory above knows. A new item needs a
// branch there and an entry here.
QStringList TWJournal::toolbarAllowedItemIdentifiers(PlToolbar* /*toolbar*/)
{
    return {PlToolbar::flexibleSpaceItemIdentifier,
            PlToolbar::separatorItemIdentifier,
            PlToolbar::spaceItemIdentifier,
            QStringLiteral("print"),
            QStringLiteral("newEntry"),
            QStringLiteral("newEntryForToday"),
            QStringLiteral("blog"),
            QStringLiteral("insertCheckbox"),
            QStringLiteral("addHyperlink"),
            QStringLiteral("hideAndLock"),
            kArrowView,
            kSearchView};
}

// Arrows and the new-entry button come first; the flexible space takes up the spare width and so
// pushes the search field to the far end. Each identifier here also appears in the allowed list.
QStringList TWJournal::toolbarDefaultItemIdentifiers(PlToolbar* /*toolbar*/)
{
    return {kArrowView, PlToolbar::separatorItemIdentifier, QStringLiteral("newEntry"),
            PlToolbar::flexibleSpaceItemIdentifier, kSearchView};
}

// A button whose action nothing carries out (not built yet) is disabled; the others follow the
// toolbar's rules.
bool TWJournal::validateToolbarItem(PlToolbarItem* item)
{
    // The rules are asked by action, not by identifier, and only once a receiver is known. A null
    // item counts as disabled, so callers need not test for it.
    if (!item || !PlCommands::hasReceiver(item->action()))
        return false;
    return TWCommandValidation::validateToolbarItem(item->action(), validationState()).enabled;
}
