// The blog window's toolbar: send, edit, the posts drawer and a new blank post, customisable and
// kept in the user defaults.
#include "TWBlogControl.h"

#include "TWAppDefaultsKeys.h"
#include "TWKImageExtensions.h"

#include <QMainWindow>
#include <QTableWidget>
#include <QTextEdit>

namespace {

// These identifiers tie together the description table, the allowed and default lists and
// validateToolbarItem. A new button needs an entry in the table and in the allowed list, and a
// branch in the validation if it can be disabled.
const QString kSendPost = QStringLiteral("SendPost");
const QString kEditPost = QStringLiteral("EditPost");
const QString kShowPosts = QStringLiteral("ShowPosts");
const QString kNewPost = QStringLiteral("NewPost");

// Any selected cell is enough here; a missing table or selection model counts as no selection.
bool hasSelectedRow(const QTableWidget* table)
{
    return table && table->selectionModel() && table->selectionModel()->hasSelection();
}

} // namespace

void TWBlogControl::setupToolbar()
{
    // Without a window no toolbar is made, which is why other methods test m_toolbar before they
    // validate it.
    if (!m_window)
        return;
    m_toolbar = new PlToolbar(TWAppDefaultsKeys::blogToolbar, m_window);
    m_toolbar->setDisplayMode(PlToolbar::DisplayMode::IconAndLabel);
    m_toolbar->setSizeMode(PlToolbar::SizeMode::Regular);
    m_toolbar->setAllowsUserCustomization(true);
    m_toolbar->setAutosavesConfiguration(true);
    // The delegate is set before the toolbar enters the window and is validated, because this
    // object supplies the items and decides which are enabled.
    m_toolbar->setDelegate(this);
    m_window->addToolBar(Qt::TopToolBarArea, m_toolbar);
    m_toolbar->validateVisibleItems();
}

// Searches the table for the identifier and builds a new item from the matching row. "EditPost",
// for example, passes over the first row and takes the second. An identifier that is not in the
// table gives nullptr.
PlToolbarItem* TWBlogControl::toolbarItemForItemIdentifier(PlToolbar* /*toolbar*/, const QString& identifier,
                                                           bool /*willBeInserted*/)
{
    struct Description
    {
        QString identifier, label, toolTip, image;
        void (TWBlogControl::*action)(QObject*);
        const char* command;
    };
    static const Description descriptions[] = {
        {kSendPost, QStringLiteral("Send Post"), QStringLiteral("Send post to your blog"),
         QStringLiteral("Send"), &TWBlogControl::sendBlog, "sendBlog:"},
        {kEditPost, QStringLiteral("Edit Post"), QStringLiteral("Edit the selected post"),
         QStringLiteral("Edit"), &TWBlogControl::editPost, "editPost:"},
        {kShowPosts, QStringLiteral("Show Posts"), QStringLiteral("Open the Posts drawer"),
         QStringLiteral("Posts"), &TWBlogControl::openPostsDrawer, "openPostsDrawer:"},
        {kNewPost, QStringLiteral("New Blank Post"),
         QStringLiteral("Begin a new post (not based on an entry)"), QStringLiteral("New Post"),
         &TWBlogControl::newPost, "newPost:"},
    };
    for (const Description& description : descriptions) {
        if (description.identifier != identifier)
            continue;
        auto* item = new PlToolbarItem(identifier);
        item->setLabel(description.label);
        item->setPaletteLabel(description.label);
        item->setToolTip(description.toolTip);
        item->setImage(QIcon(QPixmap::fromImage(TWKImageExtensions::imageNamed(description.image))));
        item->setAction(QLatin1String(description.command));
        // The handler keeps its own copy of the member pointer and calls it on this control, so
        // the control must outlive the item's use.
        const auto action = description.action;
        item->setHandler([this, action](PlToolbarItem* sender) { (this->*action)(sender); });
        return item;
    }
    return nullptr;
}

QStringList TWBlogControl::toolbarAllowedItemIdentifiers(PlToolbar* /*toolbar*/)
{
    return {PlToolbar::flexibleSpaceItemIdentifier,
            PlToolbar::separatorItemIdentifier,
            PlToolbar::spaceItemIdentifier,
            kSendPost,
            kEditPost,
            kShowPosts,
            kNewPost};
}

QStringList TWBlogControl::toolbarDefaultItemIdentifiers(PlToolbar* /*toolbar*/)
{
    // Every identifier here also stands in the allowed list above, and should stay there when
    // either list changes.
    return {kSendPost, PlToolbar::flexibleSpaceItemIdentifier, kNewPost, kEditPost, kShowPosts};
}

// The chosen server decides the test. With "Blogger (New)" and a blog selected, Send is enabled
// even while the text is empty; with "LiveJournal" it needs text and no selection. Edit looks at
// the posts list or at the archive table in the same way. Identifiers not named here are always
// enabled.
bool TWBlogControl::validateToolbarItem(PlToolbarItem* item)
{
    const bool dataAPI = TWBlogServices::kindOfServer(m_server) == TWBlogServices::Kind::BloggerData;
    const QString identifier = item->itemIdentifier();
    if (identifier == kSendPost)
        return dataAPI ? selectedBlog().has_value()
                       : (m_blogTextView && !m_blogTextView->document()->isEmpty());
    if (identifier == kEditPost)
        return dataAPI ? selectedPost().has_value() : hasSelectedRow(m_blogArchiveTable);
    if (identifier == kShowPosts)
        return !dataAPI;
    return true;
}
