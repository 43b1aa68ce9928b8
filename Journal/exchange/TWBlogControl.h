#pragma once

#include "PlDrawer.h"
#include "PlHtmlView.h"
#include "PlToolbar.h"
#include "PlXmlRpcConnection.h"
#include "TWBlogDataService.h"
#include "TWBlogServices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QMainWindow>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QString>
#include <QTableWidget>
#include <QTextEdit>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>

class TWJournal;

// The blog window's controller (window description "Blog"): the user posts the text of an entry,
// or a blank post, to the blog account chosen in the preferences, previews it as HTML and edits
// posts sent before. "Blogger" and "LiveJournal" (and any other server name, served like
// "LiveJournal") are reached over XML-RPC, and each post sent is kept in a post archive in the
// journals root, listed in the posts drawer (description "BlogDrawer"), from where it can be
// loaded again, changed and sent as an edit. "Blogger (New)" is reached over the blog service's
// data API (TWBlogDataService) and lists its blogs and posts from the service itself.
//
// The controller lives as long as its window: closing the window deletes it, which stops any
// request still running and tells the main controller (setBlogControl(nullptr)).
class TWBlogControl : public QObject, public PlToolbarDelegate, public PlDrawerDelegate
{
    Q_OBJECT

public:
    static QString descriptionName() { return QStringLiteral("Blog"); }
    static QString drawerDescriptionName() { return QStringLiteral("BlogDrawer"); }
    // The new-post label.
    static QString newPostLabel() { return QStringLiteral("New Post"); }
    // A "LiveJournal" subject of this many characters takes no more typing.
    static constexpr int maximumSubjectLength = 254;

    explicit TWBlogControl(QObject* parent = nullptr);
    ~TWBlogControl() override;

    // Loads "Blog" with this controller as owner and sets the window up; false when it cannot be
    // loaded (logged).
    bool loadDescription();

    TWJournal* twJournal() const;
    void setTWJournal(TWJournal* journal);

    QMainWindow* window() const { return m_window; }
    // Shows the window in front.
    void showWindow();
    // The server name read when the window loaded.
    QString server() const { return m_server; }

    // Outlets.
    QTextEdit* blogTextView() const { return m_blogTextView; }
    QLineEdit* lj_subjectField() const { return m_lj_subjectField; }
    QLineEdit* blg_titleField() const { return m_blg_titleField; }
    QLabel* sendingText() const { return m_sendingText; }
    QLabel* resultImageView() const { return m_resultImageView; }
    QProgressBar* spinner() const { return m_spinner; }
    PlHtmlView* webPreview() const { return m_webPreview; }
    QStackedWidget* upperView() const { return m_upperView; }
    QWidget* bloggerView() const { return m_bloggerView; }
    QWidget* bloggerGDView() const { return m_bloggerGDView; }
    QWidget* livejournalView() const { return m_livejournalView; }
    QLineEdit* bl_urlField() const { return m_bl_urlField; }
    QLineEdit* bl_usernameField() const { return m_bl_usernameField; }
    QLineEdit* bl_passwordField() const { return m_bl_passwordField; }
    QComboBox* bl_blogIDCombo() const { return m_bl_blogIDCombo; }
    QCheckBox* bl_publishCheckbox() const { return m_bl_publishCheckbox; }
    QLineEdit* lj_urlField() const { return m_lj_urlField; }
    QLineEdit* lj_usernameField() const { return m_lj_usernameField; }
    QLineEdit* lj_passwordField() const { return m_lj_passwordField; }
    QLineEdit* blg_usernameField() const { return m_blg_usernameField; }
    QLineEdit* blg_passwordField() const { return m_blg_passwordField; }
    QTableWidget* blg_blogsTable() const { return m_blg_blogsTable; }
    QTableWidget* blg_entriesTable() const { return m_blg_entriesTable; }
    // The drawer's outlets (loaded with the drawer).
    QTableWidget* blogArchiveTable() const { return m_blogArchiveTable; }
    QTextEdit* blogArchivePreview() const { return m_blogArchivePreview; }
    QLabel* publishedText() const { return m_publishedText; }
    QLabel* fromJournalText() const { return m_fromJournalText; }
    QLabel* firstPostedText() const { return m_firstPostedText; }
    QLabel* editedText() const { return m_editedText; }
    PlDrawer* blogDrawer() const { return m_blogDrawer.get(); }
    PlToolbar* toolbar() const { return m_toolbar; }

    bool edited() const { return m_edited; }
    void setEdited(bool edited) { m_edited = edited; }
    int indexOfEditedObject() const { return m_indexOfEditedObject; }
    void setIndexOfEditedObject(int index) { m_indexOfEditedObject = index; }
    QVariantList blogArchive() const { return m_blogArchive; }
    void setBlogArchive(const QVariantList& archive) { m_blogArchive = archive; }
    QVariantMap blogRecord() const { return m_blogRecord; }
    void setBlogRecord(const QVariantMap& record) { m_blogRecord = record; }

    // The service pane of the current server, filled from "Blog Settings".
    void setUpWindow();
    void setNewPostLabel(const QString& label);
    // Colours every piece of markup of the post text, from a "<" to the next ">" (to the end when
    // none follows), across paragraphs. The colouring is the view's, not part of the text.
    void coloriseBlogText();
    // The pieces that coloriseBlogText() colours, as (start, length) in `text`.
    static QList<QPair<int, int>> markupRanges(const QString& text);
    // The preview shows the post text itself as HTML, or the text with its formatting written as
    // HTML; previewShowsPostSource() says which.
    void reloadWebPreview();
    static bool previewShowsPostSource(bool autotagPosts, bool edited, const QString& label,
                                       bool recordTagged, TWBlogServices::Kind kind);
    // The HTML the preview was last given.
    QString previewSource() const { return m_previewSource; }

    // Window actions.
    void newPost(QObject* sender = nullptr);
    void editPost(QObject* sender = nullptr);
    void sendBlog(QObject* sender = nullptr);
    void cancelBlog(QObject* sender = nullptr);
    void openPostsDrawer(QObject* sender = nullptr);

    // Sends the post over XML-RPC.
    void postBlog();
    bool isPosting() const { return m_connection != nullptr; }

    // ---- The post archive
    // "<server>Archive.xml" in the journals root; empty when the server's name is not one path
    // component (logged), so that the name can never lead elsewhere.
    QString archivePath() const;
    void loadArchive();
    void trimArchive();
    void addPostToArchiveWithID(const QString& postID);
    void addEditedPostToArchiveWithDate(const QDateTime& date);
    // Writes the archive; false (with the sheet) when it cannot be written.
    bool saveArchive();
    // The list's cell for a column identifier ("edited", "Text", "Date Posted").
    QVariant archiveValue(const QString& columnIdentifier, int row) const;
    void reloadArchiveTable();
    void archiveSelectionDidChange();
    // The date line of a record loaded for editing.
    static QString editLabelForRecord(const QVariantMap& record);

    // ---- The data API ("Blogger (New)")
    TWBlogDataService* bloggerService();
    void fetchAllBlogs();
    void fetchSelectedBlogEntries();
    void updateUI();
    void reloadEntryEditField();
    void addEntry();
    void updateSelectedEntry();
    std::optional<TWBlogDataEntry> selectedBlog() const;
    std::optional<TWBlogDataEntry> selectedPost() const;
    std::optional<TWBlogDataFeed> blogFeed() const { return m_blogFeed; }
    std::optional<TWBlogDataFeed> postFeed() const { return m_postFeed; }
    bool isFetching() const { return m_blogFeedTicket || m_postFeedTicket || m_editPostTicket; }

    // ---- Toolbar
    PlToolbarItem* toolbarItemForItemIdentifier(PlToolbar* toolbar, const QString& identifier,
                                                bool willBeInserted) override;
    QStringList toolbarAllowedItemIdentifiers(PlToolbar* toolbar) override;
    QStringList toolbarDefaultItemIdentifiers(PlToolbar* toolbar) override;
    bool validateToolbarItem(PlToolbarItem* item) override;

    // ---- Drawer
    void drawerWillClose(PlDrawer* drawer) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void connectOutlets(QWidget* root);
    void awakeFromNib();
    void setupToolbar();
    bool loadDrawer();
    void textDidChange();
    void windowWillResize(int proposedWidth);
    void showSheet(const QString& title, const QString& message);
    void setResultImage(bool success);
    void stopSpinner();
    QString passwordForRecord(int row);
    QString currentJournalName() const;
    QVariantMap record(int row) const { return m_blogArchive.value(row).toMap(); }
    int selectedArchiveRow() const;
    void deselectArchiveList();

    void connectionReceivedResponse(const PlXmlRpcResponse& response, const QString& method);
    void connectionFailed(const QString& errorDescription, const QString& method);
    void recordNewPost(const PlXmlRpcResponse& response);

    void blogListFinished(const TWBlogDataFeed& feed, const QString& error);
    void blogPostsFinished(const TWBlogDataFeed& feed, const QString& error);
    void addEntryFinished(const TWBlogDataEntry& entry, const QString& error);
    void updateFinished(const TWBlogDataEntry& entry, const QString& error);
    void reloadDataLists();

    // Outlets.
    QPointer<QMainWindow> m_window;
    QPointer<QStackedWidget> m_upperView;
    QPointer<QLabel> m_blogIconView;
    QPointer<QTextEdit> m_blogTextView;
    QPointer<QLabel> m_serverNameField;
    QPointer<QProgressBar> m_spinner;
    QPointer<QLabel> m_sendingText;
    QPointer<QPushButton> m_sendButton;
    QPointer<QPushButton> m_closeButton;
    QPointer<PlHtmlView> m_webPreview;
    QPointer<QLabel> m_resultImageView;
    QPointer<QWidget> m_bloggerView;
    QPointer<QLineEdit> m_bl_urlField;
    QPointer<QLineEdit> m_bl_usernameField;
    QPointer<QComboBox> m_bl_blogIDCombo;
    QPointer<QLineEdit> m_bl_passwordField;
    QPointer<QCheckBox> m_bl_publishCheckbox;
    QPointer<QWidget> m_bloggerGDView;
    QPointer<QLineEdit> m_blg_usernameField;
    QPointer<QLineEdit> m_blg_passwordField;
    QPointer<QTableWidget> m_blg_blogsTable;
    QPointer<QTableWidget> m_blg_entriesTable;
    QPointer<QLineEdit> m_blg_titleField;
    QPointer<QWidget> m_livejournalView;
    QPointer<QLineEdit> m_lj_passwordField;
    QPointer<QLineEdit> m_lj_urlField;
    QPointer<QLineEdit> m_lj_usernameField;
    QPointer<QLineEdit> m_lj_subjectField;
    QPointer<QTableWidget> m_blogArchiveTable;
    QPointer<QTextEdit> m_blogArchivePreview;
    QPointer<QWidget> m_blogDrawerView;
    QPointer<QLabel> m_publishedText;
    QPointer<QLabel> m_fromJournalText;
    QPointer<QLabel> m_firstPostedText;
    QPointer<QLabel> m_editedText;
    std::unique_ptr<PlDrawer> m_blogDrawer;
    QPointer<PlToolbar> m_toolbar;

    // The data API's answers and requests.
    std::optional<TWBlogDataFeed> m_blogFeed;
    QPointer<TWBlogDataTicket> m_blogFeedTicket;
    QString m_blogFetchError;
    std::optional<TWBlogDataFeed> m_postFeed;
    QPointer<TWBlogDataTicket> m_postFeedTicket;
    QString m_postFetchError;
    QPointer<TWBlogDataTicket> m_editPostTicket;
    // The errors already shown, so that a refresh does not show them again.
    QString m_shownBlogFetchError;
    QString m_shownPostFetchError;

    QVariantList m_blogArchive;
    QVariantMap m_blogRecord;
    // The archive file could not be read: it is moved aside before the next save.
    bool m_archiveUnreadable = false;
    bool m_edited = false;
    int m_indexOfEditedObject = -1;
    QPointer<TWJournal> m_twJournal;
    QString m_server;
    QString m_previewSource;
    QPointer<PlXmlRpcConnection> m_connection;
    class MarkupHighlighter;
    QPointer<MarkupHighlighter> m_highlighter;
    bool m_reloadingLists = false;
};
