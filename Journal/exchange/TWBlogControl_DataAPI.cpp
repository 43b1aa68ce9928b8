// "Blogger (New)": the blog window's blogs and posts lists, new posts and updates, all through the
// blog service's data API.
#include "TWBlogControl.h"

#include "PlAlert.h"
#include "PlLog.h"
#include "TWKImageExtensions.h"

#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QTableWidget>
#include <QTextEdit>

namespace {

// Gives the index of the first wholly selected row, or -1 when the table or its selection model is
// missing or no row is selected. A caller must rule out the negative value before using it as an
// index into a feed.
int selectedRow(const QTableWidget* table)
{
    if (!table || !table->selectionModel())
        return -1;
    const QModelIndexList rows = table->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// Refills column 0, then puts the selection back by row number, not by entry: with row 2 selected,
// four new titles select row 2 again, while two new titles leave nothing selected.
void fillList(QTableWidget* table, const QStringList& titles)
{
    if (!table)
        return;
    // Read first, because clearContents drops the selection together with the items.
    const int selected = selectedRow(table);
    table->clearContents();
    table->setRowCount(int(titles.size()));
    for (int row = 0; row < titles.size(); ++row) {
        auto* item = new QTableWidgetItem(titles.at(row));
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        table->setItem(row, 0, item);
    }
    if (selected >= 0 && selected < titles.size())
        table->selectRow(selected);
}

} // namespace

// The account is read from the fields anew on every call, so each request signs in with what is
// typed at that moment. A missing field counts as an empty string.
TWBlogDataService* TWBlogControl::bloggerService()
{
    TWBlogDataService* service = TWBlogDataService::shared();
    service->setUserCredentials(m_blg_usernameField ? m_blg_usernameField->text() : QString(),
                                m_blg_passwordField ? m_blg_passwordField->text() : QString());
    return service;
}

// The table row doubles as the index into m_blogFeed, so the list must keep the feed's order. The
// range check covers a table and a feed that are briefly out of step. The caller gets a copy,
// which outlives a reset of the feed.
std::optional<TWBlogDataEntry> TWBlogControl::selectedBlog() const
{
    const int row = selectedRow(m_blg_blogsTable);
    if (!m_blogFeed || row < 0 || row >= m_blogFeed->entries.size())
        return std::nullopt;
    return m_blogFeed->entries.at(row);
}

std::optional<TWBlogDataEntry> TWBlogControl::selectedPost() const
{
    const int row = selectedRow(m_blg_entriesTable);
    if (!m_postFeed || row < 0 || row >= m_postFeed->entries.size())
        return std::nullopt;
    return m_postFeed->entries.at(row);
}

void TWBlogControl::fetchAllBlogs()
{
    // Both requests are stopped, since the posts belong to a blog of the list being replaced. A
    // cancelled ticket makes no callback, so a late answer cannot fill the feeds again after the
    // reset below.
    if (m_blogFeedTicket)
        m_blogFeedTicket->cancel();
    if (m_postFeedTicket)
        m_postFeedTicket->cancel();
    m_blogFeed.reset();
    m_blogFetchError.clear();
    m_postFeed.reset();
    m_postFetchError.clear();
    TWBlogDataService* service = bloggerService();
    m_blogFeedTicket = service->fetchFeed(service->blogsFeedURL(), this,
                                          [this](TWBlogDataTicket*, const TWBlogDataFeed& feed,
                                                 const QString& error) { blogListFinished(feed, error); });
    updateUI();
}

void TWBlogControl::blogListFinished(const TWBlogDataFeed& feed, const QString& error)
{
    if (!error.isEmpty())
        PlLog::log(QStringLiteral("error = %1").arg(error));
    // The feed is stored even when there is an error, so the list shows whatever came with it.
    m_blogFeed = feed;
    m_blogFetchError = error;
    m_blogFeedTicket = nullptr;
    updateUI();
    // Only after updateUI has filled the table is there a row 0 to select. This selection falls
    // outside the m_reloadingLists span, unlike the one fillList restores.
    if (!feed.entries.isEmpty() && m_blg_blogsTable)
        m_blg_blogsTable->selectRow(0);
    if (m_toolbar)
        m_toolbar->validateVisibleItems();
}

void TWBlogControl::fetchSelectedBlogEntries()
{
    if (m_postFeedTicket)
        m_postFeedTicket->cancel();
    // The old posts go before the blog is looked up, so with no blog selected the method simply
    // ends with an empty posts list and no request.
    m_postFeed.reset();
    m_postFetchError.clear();
    const std::optional<TWBlogDataEntry> blog = selectedBlog();
    if (blog) {
        m_postFeedTicket =
            bloggerService()->fetchFeed(blog->feedLink, this,
                                        [this](TWBlogDataTicket*, const TWBlogDataFeed& feed,
                                               const QString& error) { blogPostsFinished(feed, error); });
    }
    updateUI();
}

void TWBlogControl::blogPostsFinished(const TWBlogDataFeed& feed, const QString& error)
{
    if (!error.isEmpty())
        PlLog::log(QStringLiteral("error = %1").arg(error));
    m_postFeed = feed;
    m_postFetchError = error;
    m_postFeedTicket = nullptr;
    updateUI();
}

void TWBlogControl::reloadDataLists()
{
    // Held true while fillList clears and reselects rows, which marks those selection changes as
    // the refill's and not the user's.
    m_reloadingLists = true;
    QStringList blogs;
    if (m_blogFeed) {
        for (const TWBlogDataEntry& blog : m_blogFeed->entries)
            blogs.append(blog.title);
    }
    fillList(m_blg_blogsTable, blogs);
    QStringList posts;
    if (m_postFeed) {
        // A post without a title is listed by its content, so that its row is not blank.
        for (const TWBlogDataEntry& post : m_postFeed->entries)
            posts.append(post.title.isEmpty() ? post.content : post.title);
    }
    fillList(m_blg_entriesTable, posts);
    m_reloadingLists = false;
}

void TWBlogControl::updateUI()
{
    reloadDataLists();
    // Each failure is shown once; a refresh while it stands does not show it again.
    const auto report = [this](const QString& error, QString& shown) {
        if (error.isEmpty() || error == shown)
            return;
        // Noted before the sheet opens, so an updateUI that runs while the sheet is up finds the
        // two strings equal and does not open a second one.
        shown = error;
        showSheet(
            QStringLiteral("Error"),
            QStringLiteral("An error occurred: %1\n\nPlease check that you have entered your username and "
                           "password correctly.")
                .arg(error));
    };
    report(m_blogFetchError, m_shownBlogFetchError);
    report(m_postFetchError, m_shownPostFetchError);
    // A new fetch clears its error and calls updateUI, which forgets the shown text here. The same
    // failure in the next attempt is therefore reported again, while plain refreshes in between
    // stay quiet.
    if (m_blogFetchError.isEmpty())
        m_shownBlogFetchError.clear();
    if (m_postFetchError.isEmpty())
        m_shownPostFetchError.clear();
    if (m_toolbar)
        m_toolbar->validateVisibleItems();
}

void TWBlogControl::reloadEntryEditField()
{
    // Without a selected post the title and text being written are left as they are.
    const std::optional<TWBlogDataEntry> post = selectedPost();
    if (!post)
        return;
    if (m_blg_titleField)
        m_blg_titleField->setText(post->title);
    m_edited = true;
    if (m_blogTextView)
        m_blogTextView->setPlainText(post->content);
    coloriseBlogText();
    reloadWebPreview();
}

void TWBlogControl::addEntry()
{
    // Needs a selected blog that has an address for new posts; otherwise nothing is sent and
    // nothing is shown.
    const std::optional<TWBlogDataEntry> blog = selectedBlog();
    if (!blog || blog->postLink.isEmpty())
        return;
    const TWBlogDataEntry entry =
        TWBlogDataService::newPostEntry(m_blg_titleField ? m_blg_titleField->text() : QString(),
                                        m_blogTextView ? m_blogTextView->toPlainText() : QString());
    m_editPostTicket =
        bloggerService()->insertEntry(entry, blog->postLink, this,
                                      [this](TWBlogDataTicket*, const TWBlogDataEntry& stored,
                                             const QString& error) { addEntryFinished(stored, error); });
    // The title travels on the ticket, so that addEntryFinished can name the post in its failure
    // message without relying on the entry that comes with an error.
    m_editPostTicket->setProperty("postTitle", entry.title);
    updateUI();
}

void TWBlogControl::addEntryFinished(const TWBlogDataEntry& entry, const QString& error)
{
    // The title has to be read before the ticket pointer is cleared on the next line.
    const QString title = m_editPostTicket ? m_editPostTicket->property("postTitle").toString() : entry.title;
    m_editPostTicket = nullptr;
    updateUI();
    if (!error.isEmpty()) {
        setResultImage(false);
        // Both values go into one arg call, so a title that itself contains "%2" is not filled in
        // a second time.
        const QString message = QStringLiteral("Failed to add post: %1\nError: %2").arg(title, error);
        PlLog::log(message);
        showSheet(QStringLiteral("Add"), message);
        return;
    }
    setResultImage(true);
    setNewPostLabel(QStringLiteral("Added post: %1").arg(entry.title));
    // When no posts have been fetched there is no feed yet; an empty one is made so that the
    // stored post can still be listed. It goes in front, at row 0.
    if (!m_postFeed)
        m_postFeed = TWBlogDataFeed();
    m_postFeed->entries.prepend(entry);
    reloadDataLists();
}

void TWBlogControl::updateSelectedEntry()
{
    const std::optional<TWBlogDataEntry> post = selectedPost();
    if (!post)
        return;
    // Starting from a copy keeps the identifier and the edit address; only title and content come
    // from the fields. The feed's own entry stays unchanged until updateFinished gets the
    // service's answer.
    TWBlogDataEntry changed = *post;
    changed.content = m_blogTextView ? m_blogTextView->toPlainText() : QString();
    changed.title = m_blg_titleField ? m_blg_titleField->text() : QString();
    const int row = selectedRow(m_blg_entriesTable);
    m_editPostTicket = bloggerService()->updateEntry(
        changed, this, [this](TWBlogDataTicket*, const TWBlogDataEntry& stored, const QString& error) {
            updateFinished(stored, error);
        });
    m_editPostTicket->setProperty("postTitle", changed.title);
    m_editPostTicket->setProperty("postRow", row);
    m_editPostTicket->setProperty("postIdentifier", changed.identifier);
    updateUI();
}

void TWBlogControl::updateFinished(const TWBlogDataEntry& entry, const QString& error)
{
    const QString title = m_editPostTicket ? m_editPostTicket->property("postTitle").toString() : entry.title;
    // Taken from the ticket before it is cleared: this is the identifier the post had when the
    // update was sent, and the loop below finds the post by it.
    const QString identifier =
        m_editPostTicket ? m_editPostTicket->property("postIdentifier").toString() : QString();
    m_editPostTicket = nullptr;
    updateUI();
    if (!error.isEmpty()) {
        const QString message = QStringLiteral("Failed to update post: %1\nError: %2").arg(title, error);
        PlLog::log(message);
        showSheet(QStringLiteral("Update"), message);
        return;
    }
    setResultImage(true);
    setNewPostLabel(QStringLiteral("Updated post: %1").arg(entry.title));
    if (m_postFeed) {
        for (TWBlogDataEntry& post : m_postFeed->entries) {
            // Matching by identifier still finds the post if the list was reordered or fetched
            // again meanwhile. An empty identifier replaces nothing, as it could match every post
            // that lacks one.
            if (!identifier.isEmpty() && post.identifier == identifier)
                post = entry;
        }
    }
    reloadDataLists();
}
