// The blog window: its panes, the post text with its colouring and preview, and posting over
// XML-RPC. The archive and the posts drawer are in TWBlogControl_Archive.cpp, the data API in
// TWBlogControl_DataAPI.cpp, the toolbar in TWBlogControl_Toolbar.cpp.
#include "TWBlogControl.h"

#include "PlAlert.h"
#include "PlFileUtil.h"
#include "PlHtmlView.h"
#include "PlLog.h"
#include "PlUserDefaults.h"
#include "PlWindowDescriptionLoader.h"
#include "PlWindowFrame.h"
#include "PlXmlRpcConnection.h"
#include "TWAppDefaultsKeys.h"
#include "TWJournal.h"
#include "TWKImageExtensions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QSyntaxHighlighter>
#include <QTableWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QValidator>

namespace {

using Loader = PlWindowDescriptionLoader;
using TWBlogServices::Kind;

const QColor kMarkupColour(255, 128, 0);

QPixmap imagePixmap(const QString& name)
{
    return QPixmap::fromImage(TWKImageExtensions::imageNamed(name));
}

// The state of a block that ends inside a piece of markup.
constexpr int kInsideMarkup = 1;

// The pieces of markup in `text`, a piece starting at a "<" and ending after the next ">", or at
// the end when none follows; `inside` says whether the text starts inside a piece, and says
// afterwards whether it ends inside one.
QList<QPair<int, int>> markupPieces(const QString& text, bool* inside)
{
    // Each pair is a start and a length. "a<b>c" gives {1, 3}. A text "x <i" gives {2, 2} and
    // leaves `inside` true; "d> y" read after it gives {0, 2} and sets it back to false.
    QList<QPair<int, int>> pieces;
    int position = 0;
    // An empty text skips the loop and leaves `inside` as it was, so an empty paragraph in the
    // middle of a tag passes the open state on.
    while (position < text.size()) {
        int start = position;
        if (!*inside) {
            start = int(text.indexOf(QLatin1Char('<'), position));
            if (start < 0)
                break;
        }
        // When the text starts inside a piece, its very first character may be the closing ">", so
        // the search includes it. A second "<" before the ">" starts nothing new: "<a <b>" is one
        // piece of six characters.
        const int close = int(text.indexOf(QLatin1Char('>'), *inside ? start : start + 1));
        if (close < 0) {
            pieces.append({start, int(text.size()) - start});
            *inside = true;
            return pieces;
        }
        pieces.append({start, close + 1 - start});
        *inside = false;
        position = close + 1;
    }
    return pieces;
}

// Typing into the subject stops at the limit: the field refuses a change that makes a valid
// subject longer. A subject that came longer (a long session title) is kept whole and sent as it
// is.
class SubjectLimit : public QValidator
{
public:
    using QValidator::QValidator;

    State validate(QString& input, int& /*position*/) const override
    {
        // A subject of exactly the limit is still accepted. The size counts UTF-16 units, so an
        // emoji outside the basic plane takes two.
        return input.size() > TWBlogControl::maximumSubjectLength ? Invalid : Acceptable;
    }
};

} // namespace

// Colours the markup of the post text; a piece that is still open at the end of a paragraph
// goes on into the next one.
class TWBlogControl::MarkupHighlighter : public QSyntaxHighlighter
{
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

protected:
    void highlightBlock(const QString& text) override
    {
        // The first paragraph has no predecessor and gets -1 here, which counts as outside markup.
        bool inside = previousBlockState() == kInsideMarkup;
        QTextCharFormat format;
        format.setForeground(kMarkupColour);
        for (const auto& [start, length] : markupPieces(text, &inside))
            setFormat(start, length, format);
        // QSyntaxHighlighter goes on to the next paragraph when this state differs from the one
        // stored before. That is how typing or deleting a single "<" recolours the paragraphs
        // after it; without the state, only the edited one would change.
        setCurrentBlockState(inside ? kInsideMarkup : 0);
    }
};

TWBlogControl::TWBlogControl(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("blogControl"));
}

TWBlogControl::~TWBlogControl()
{
    // The request goes first, so that no answer is worked on while the window is being taken down.
    if (m_connection)
        m_connection->cancel();
    m_blogDrawer.reset();
    delete m_blogDrawerView.data();
    // The window sends events while it is taken apart, when it is no QMainWindow any more.
    if (m_window)
        m_window->removeEventFilter(this);
    delete m_window.data();
    // The journal may have been given another blog window in the meantime; its pointer is cleared
    // only while it still names this one.
    if (m_twJournal && m_twJournal->blogControl() == this)
        m_twJournal->setBlogControl(nullptr);
    m_twJournal = nullptr;
}

TWJournal* TWBlogControl::twJournal() const
{
    return m_twJournal;
}

void TWBlogControl::setTWJournal(TWJournal* journal)
{
    // Has to be set before loadDescription(), because awakeFromNib() asks the journal whether it
    // runs as an accessory.
    m_twJournal = journal;
}

bool TWBlogControl::loadDescription()
{
    // Registered before the load, since the webPreview outlet is looked up as a PlHtmlView.
    PlWindowDescriptionLoader::registerClass<PlHtmlView>();
    Loader::Owner owner;
    // awakeFromNib() works on the widgets that connectOutlets() has stored, so it needs that call
    // to have come first.
    owner.connectOutlets = [this](QWidget* root) { connectOutlets(root); };
    owner.awakeFromNib = [this] { awakeFromNib(); };
    QWidget* root = Loader::load(descriptionName(), nullptr, owner);
    // A description whose root is no QMainWindow leaves m_window null and counts as a failed load.
    return root && m_window;
}

// The strings have to match the names in the window description. The other methods test each
// widget before using it, so a description may leave some out.
void TWBlogControl::connectOutlets(QWidget* root)
{
    m_window = qobject_cast<QMainWindow*>(root);
    m_upperView = Loader::outlet<QStackedWidget>(root, QStringLiteral("upperView"));
    m_blogIconView = Loader::outlet<QLabel>(root, QStringLiteral("blogIconView"));
    m_blogTextView = Loader::outlet<QTextEdit>(root, QStringLiteral("blogTextView"));
    m_serverNameField = Loader::outlet<QLabel>(root, QStringLiteral("serverNameField"));
    m_spinner = Loader::outlet<QProgressBar>(root, QStringLiteral("spinner"));
    m_sendingText = Loader::outlet<QLabel>(root, QStringLiteral("sendingText"));
    m_sendButton = Loader::outlet<QPushButton>(root, QStringLiteral("sendButton"));
    m_closeButton = Loader::outlet<QPushButton>(root, QStringLiteral("closeButton"));
    m_webPreview = Loader::outlet<PlHtmlView>(root, QStringLiteral("webPreview"));
    m_resultImageView = Loader::outlet<QLabel>(root, QStringLiteral("resultImageView"));
    m_bloggerView = Loader::outlet<QWidget>(root, QStringLiteral("bloggerView"));
    m_bl_urlField = Loader::outlet<QLineEdit>(root, QStringLiteral("bl_urlField"));
    m_bl_usernameField = Loader::outlet<QLineEdit>(root, QStringLiteral("bl_usernameField"));
    m_bl_blogIDCombo = Loader::outlet<QComboBox>(root, QStringLiteral("bl_blogIDCombo"));
    m_bl_passwordField = Loader::outlet<QLineEdit>(root, QStringLiteral("bl_passwordField"));
    m_bl_publishCheckbox = Loader::outlet<QCheckBox>(root, QStringLiteral("bl_publishCheckbox"));
    m_bloggerGDView = Loader::outlet<QWidget>(root, QStringLiteral("bloggerGDView"));
    m_blg_usernameField = Loader::outlet<QLineEdit>(root, QStringLiteral("blg_usernameField"));
    m_blg_passwordField = Loader::outlet<QLineEdit>(root, QStringLiteral("blg_passwordField"));
    m_blg_blogsTable = Loader::outlet<QTableWidget>(root, QStringLiteral("blg_blogsTable"));
    m_blg_entriesTable = Loader::outlet<QTableWidget>(root, QStringLiteral("blg_entriesTable"));
    m_blg_titleField = Loader::outlet<QLineEdit>(root, QStringLiteral("blg_titleField"));
    m_livejournalView = Loader::outlet<QWidget>(root, QStringLiteral("livejournalView"));
    m_lj_passwordField = Loader::outlet<QLineEdit>(root, QStringLiteral("lj_passwordField"));
    m_lj_urlField = Loader::outlet<QLineEdit>(root, QStringLiteral("lj_urlField"));
    m_lj_usernameField = Loader::outlet<QLineEdit>(root, QStringLiteral("lj_usernameField"));
    m_lj_subjectField = Loader::outlet<QLineEdit>(root, QStringLiteral("lj_subjectField"));
}

void TWBlogControl::awakeFromNib()
{
    if (!m_window)
        return;
    // As an accessory nothing below is set up: no server is chosen, no signal connected and no
    // event filter installed.
    if (m_twJournal && m_twJournal->isRunningAccessory())
        return;
    // Closing must not delete the window: this object owns it, and eventFilter() turns the close
    // into the end of both.
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_window->installEventFilter(this);
    // Read once and kept, so the panes, the requests and the archive all follow the same server
    // while this window lives. setUpWindow() and the check below depend on it.
    m_server = TWBlogServices::chosenServer();
    if (TWBlogServices::kindOfServer(m_server) != Kind::BloggerData)
        loadArchive();
    setupToolbar();
    if (m_blogTextView) {
        m_blogTextView->setAcceptRichText(false);
        // The text's margin, as wide as the line-fragment padding of the original's text view.
        m_blogTextView->document()->setDocumentMargin(6.0);
        // Belongs to the document and is deleted with it.
        m_highlighter = new MarkupHighlighter(m_blogTextView->document());
        connect(m_blogTextView, &QTextEdit::textChanged, this, &TWBlogControl::textDidChange);
    }
    if (m_lj_subjectField)
        m_lj_subjectField->setValidator(new SubjectLimit(m_lj_subjectField));
    if (m_spinner) {
        // An empty range makes Qt show a busy bar that moves without a percentage, fitting a
        // request whose progress is not known.
        m_spinner->setRange(0, 0);
        m_spinner->hide();
    }
    if (m_sendButton)
        connect(m_sendButton, &QPushButton::clicked, this, [this] { sendBlog(m_sendButton); });
    if (m_closeButton)
        connect(m_closeButton, &QPushButton::clicked, this, [this] { cancelBlog(m_closeButton); });
    // Fires when Return is pressed and when the field loses the focus, so the blogs are fetched
    // once the password is finished and not at each key.
    if (m_blg_passwordField)
        connect(m_blg_passwordField, &QLineEdit::editingFinished, this, &TWBlogControl::fetchAllBlogs);
    if (m_blg_blogsTable)
        connect(m_blg_blogsTable, &QTableWidget::itemSelectionChanged, this, [this] {
            // Filling a table changes its selection too; while the flag is set, such changes do
            // not start another fetch.
            if (!m_reloadingLists)
                fetchSelectedBlogEntries();
        });
    if (m_blg_entriesTable)
        connect(m_blg_entriesTable, &QTableWidget::itemSelectionChanged, this, [this] {
            if (!m_reloadingLists)
                updateUI();
        });
    setUpWindow();
    PlWindowFrame::setFrameAutosaveName(m_window, TWAppDefaultsKeys::blogWindowFrame);
}

void TWBlogControl::showWindow()
{
    if (!m_window)
        return;
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

bool TWBlogControl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        // This object lives as long as its window is open. Deletion waits for the event loop,
        // because the destructor deletes the very window that is still handling this event.
        if (event->type() == QEvent::Close)
            deleteLater();
        else if (event->type() == QEvent::Resize)
            windowWillResize(static_cast<QResizeEvent*>(event)->size().width());
    }
    // The base class answers false, so the window still gets the event and closes or resizes as
    // usual.
    return QObject::eventFilter(watched, event);
}

// ---- The service pane

void TWBlogControl::setUpWindow()
{
    const QVariantMap account = TWBlogServices::accountOfServer(m_server);
    const QString url = account.value(TWAppDefaultsKeys::blogURL).toString();
    const QString username = account.value(TWAppDefaultsKeys::blogUsername).toString();
    if (m_serverNameField)
        m_serverNameField->setText(m_server);
    setResultImage(false);
    // Compared by the start of the name, so each server whose name begins with the Blogger name
    // gets that icon; the rest get LiveJournal's.
    if (m_blogIconView)
        m_blogIconView->setPixmap(imagePixmap(m_server.startsWith(TWBlogServices::bloggerName())
                                                  ? QStringLiteral("Blogger")
                                                  : QStringLiteral("LiveJournal")));
    QWidget* pane = nullptr;
    switch (TWBlogServices::kindOfServer(m_server)) {
    case Kind::Blogger: {
        const QString password = TWBlogServices::settingsPassword(m_server);
        if (m_bl_urlField)
            m_bl_urlField->setText(url);
        if (m_bl_usernameField)
            m_bl_usernameField->setText(username);
        if (m_bl_passwordField)
            m_bl_passwordField->setText(password);
        if (m_bl_blogIDCombo) {
            m_bl_blogIDCombo->clear();
            m_bl_blogIDCombo->addItems(account.value(TWAppDefaultsKeys::blogIDs).toStringList());
            // Chosen after the list is filled, because adding items to an empty box makes the
            // first one current. Without a stored ID that first one stays.
            if (account.contains(TWAppDefaultsKeys::blogCurrentBlogID))
                m_bl_blogIDCombo->setCurrentText(
                    account.value(TWAppDefaultsKeys::blogCurrentBlogID).toString());
        }
        pane = m_bloggerView;
        break;
    }
    case Kind::BloggerData: {
        if (m_blg_usernameField)
            m_blg_usernameField->setText(username);
        pane = m_bloggerGDView;
        const QString password = TWBlogServices::settingsPassword(m_server);
        // Setting the text from code does not emit editingFinished, so the fetch is started here.
        // With no stored password it waits until the user has entered one.
        if (!password.isEmpty() && m_blg_passwordField) {
            m_blg_passwordField->setText(password);
            fetchAllBlogs();
        }
        break;
    }
    case Kind::LiveJournal: {
        const QString password = TWBlogServices::settingsPassword(m_server);
        if (m_lj_urlField)
            m_lj_urlField->setText(url);
        if (m_lj_usernameField)
            m_lj_usernameField->setText(username);
        if (m_lj_passwordField)
            m_lj_passwordField->setText(password);
        pane = m_livejournalView;
        break;
    }
    }
    // The pane is null when the description lacks it; the stack then stays as it was loaded.
    if (m_upperView && pane) {
        m_upperView->setCurrentWidget(pane);
        // The stack takes the height of the pane it shows, not that of its tallest pane.
        for (int index = 0; index < m_upperView->count(); ++index) {
            QWidget* page = m_upperView->widget(index);
            page->setSizePolicy(QSizePolicy::Preferred,
                                page == pane ? QSizePolicy::Preferred : QSizePolicy::Ignored);
        }
        m_upperView->adjustSize();
    }
}

// More than a display: reloadWebPreview() reads this text back and compares it with newPostLabel()
// to choose how the preview is built. Where both change, set the label before the post text.
void TWBlogControl::setNewPostLabel(const QString& label)
{
    if (m_sendingText)
        m_sendingText->setText(label);
}

QString TWBlogControl::currentJournalName() const
{
    // Only the last part of the path, so "/Users/ann/Diary.journal" is recorded as
    // "Diary.journal"; without a journal the name is null.
    return m_twJournal ? PlFileUtil::lastPathComponent(m_twJournal->pathToJournal()) : QString();
}

void TWBlogControl::setResultImage(bool success)
{
    if (!m_resultImageView)
        return;
    // Failure has no image of its own; false just empties the view, which also serves to reset it
    // before a new attempt.
    if (success)
        m_resultImageView->setPixmap(imagePixmap(QStringLiteral("blogpost_success")));
    else
        m_resultImageView->clear();
}

void TWBlogControl::stopSpinner()
{
    if (m_spinner)
        m_spinner->hide();
}

void TWBlogControl::showSheet(const QString& title, const QString& message)
{
    PlAlert alert(title, message, {QStringLiteral("OK")});
    alert.beginSheetModalForWindow(m_window, [](int) {});
}

// ---- The post text

QList<QPair<int, int>> TWBlogControl::markupRanges(const QString& text)
{
    // Positions count through the whole text, line breaks included, and a tag may run over several
    // lines. The highlighter reaches the same pieces paragraph by paragraph by carrying the open
    // state along.
    bool inside = false;
    return markupPieces(text, &inside);
}

void TWBlogControl::coloriseBlogText()
{
    if (m_highlighter)
        m_highlighter->rehighlight();
}

void TWBlogControl::textDidChange()
{
    // The highlighter follows every change by itself.
    reloadWebPreview();
    if (m_toolbar)
        m_toolbar->validateVisibleItems();
}

// True means the typed text is loaded as HTML, so that its tags take effect; false means it is
// shown literally, tags and all. A new post under the new-post label is literal even with
// autotagging on, but counts as source once the label has changed, for instance to the success
// message. For an edited post the setting is ignored: a tagged record or the data API gives
// source, and an untagged Blogger or LiveJournal record is literal.
bool TWBlogControl::previewShowsPostSource(bool autotagPosts, bool edited, const QString& label,
                                           bool recordTagged, Kind kind)
{
    if (autotagPosts && !edited && label != newPostLabel())
        return true;
    if (edited && recordTagged)
        return true;
    return edited && kind == Kind::BloggerData;
}

void TWBlogControl::reloadWebPreview()
{
    if (!m_blogTextView || !m_webPreview)
        return;
    const bool autotag = PlUserDefaults::standard().boolForKey(TWAppDefaultsKeys::blogAutotagPosts);
    const QString label = m_sendingText ? m_sendingText->text() : QString();
    // A record without this key, such as the empty one of a new post, counts as untagged.
    const bool tagged = m_blogRecord.value(QStringLiteral("tagged")).toBool();
    if (previewShowsPostSource(autotag, m_edited, label, tagged, TWBlogServices::kindOfServer(m_server)))
        m_previewSource = m_blogTextView->toPlainText();
    else
        m_previewSource = m_blogTextView->document()->toHtml();
    m_webPreview->loadHTMLString(m_previewSource);
}

// ---- Actions

void TWBlogControl::newPost(QObject* /*sender*/)
{
    // Mode, record and label are all settled before the text is cleared. Clearing a text sets off
    // textDidChange(), and the preview it rebuilds reads all three.
    m_edited = false;
    m_blogRecord.clear();
    deselectArchiveList();
    const Kind kind = TWBlogServices::kindOfServer(m_server);
    if (kind == Kind::LiveJournal && m_lj_subjectField)
        m_lj_subjectField->clear();
    if (kind == Kind::BloggerData && m_blg_titleField)
        m_blg_titleField->clear();
    setResultImage(false);
    setNewPostLabel(newPostLabel());
    if (m_blogTextView)
        m_blogTextView->clear();
    reloadWebPreview();
}

void TWBlogControl::cancelBlog(QObject* /*sender*/)
{
    // Ends in eventFilter(), which schedules the deletion of this object; its destructor then
    // cancels a request still under way.
    if (m_window)
        m_window->close();
}

void TWBlogControl::editPost(QObject* /*sender*/)
{
    // The data API takes its posts from the entries table instead of the archive, so none of the
    // record handling below applies.
    if (TWBlogServices::kindOfServer(m_server) == Kind::BloggerData) {
        reloadEntryEditField();
        return;
    }
    const int row = selectedArchiveRow();
    if (row < 0)
        return;
    setResultImage(false);
    m_edited = true;
    m_indexOfEditedObject = row;
    // Kept as the working copy of the edit: postBlog() takes the "Post ID" from it and writes the
    // new text into it.
    m_blogRecord = record(row);
    setNewPostLabel(editLabelForRecord(m_blogRecord));
    const QString password = passwordForRecord(row);
    if (TWBlogServices::kindOfServer(m_server) == Kind::Blogger) {
        if (m_bl_blogIDCombo)
            m_bl_blogIDCombo->setCurrentText(m_blogRecord.value(QStringLiteral("Blog")).toString());
        if (m_bl_usernameField)
            m_bl_usernameField->setText(m_blogRecord.value(QStringLiteral("Username")).toString());
        // Null means that no password is known, and the field then keeps what it holds. An empty
        // but non-null one would replace it.
        if (m_bl_passwordField && !password.isNull())
            m_bl_passwordField->setText(password);
    } else {
        if (m_lj_usernameField)
            m_lj_usernameField->setText(m_blogRecord.value(QStringLiteral("Username")).toString());
        if (m_lj_subjectField)
            m_lj_subjectField->setText(m_blogRecord.value(QStringLiteral("Subject")).toString());
        if (m_lj_passwordField && !password.isNull())
            m_lj_passwordField->setText(password);
    }
    // Plain text keeps tags as characters to be edited; setHtml() would turn them into formatting,
    // and they would be missing from what is sent.
    if (m_blogTextView)
        m_blogTextView->setPlainText(m_blogRecord.value(QStringLiteral("Text")).toString());
    reloadWebPreview();
}

void TWBlogControl::sendBlog(QObject* /*sender*/)
{
    setResultImage(false);
    const Kind kind = TWBlogServices::kindOfServer(m_server);
    // This kind has its own request path and never reaches postBlog(), so the completeness check
    // below does not cover it.
    if (kind == Kind::BloggerData) {
        if (m_edited)
            updateSelectedEntry();
        else
            addEntry();
        return;
    }
    // Blogger needs a blog ID and a password, LiveJournal a subject and a password; a widget that
    // is absent counts as not filled in. The address, the user name and the post text are not part
    // of this check.
    bool complete = false;
    if (kind == Kind::Blogger)
        complete = m_bl_blogIDCombo && !m_bl_blogIDCombo->currentText().isEmpty() && m_bl_passwordField &&
                   !m_bl_passwordField->text().isEmpty();
    else
        complete = m_lj_subjectField && !m_lj_subjectField->text().isEmpty() && m_lj_passwordField &&
                   !m_lj_passwordField->text().isEmpty();
    if (!complete) {
        showSheet(QStringLiteral("Settings Incomplete"),
                  QStringLiteral("You have not completed all the required details."));
        return;
    }
    // Shown only after the check, as the early return above would leave it running. Each way out
    // of postBlog() and its two answers hides it again.
    if (m_spinner)
        m_spinner->show();
    setNewPostLabel(QStringLiteral("Connecting to host..."));
    postBlog();
}

// ---- XML-RPC

void TWBlogControl::postBlog()
{
    // One request at a time: sending again gives up the one still waiting, so that its answer
    // cannot be taken for that of the new post.
    if (m_connection)
        m_connection->cancel();
    const Kind kind = TWBlogServices::kindOfServer(m_server);
    const QString text = m_blogTextView ? m_blogTextView->toPlainText() : QString();
    // Taken once, so the date in the record and the date parts sent to the server cannot fall on
    // different sides of a minute or of midnight.
    const QDateTime now = QDateTime::currentDateTime();
    QLineEdit* urlField = kind == Kind::Blogger ? m_bl_urlField : m_lj_urlField;
    // The endpoint is used as it was typed.
    PlXmlRpcRequest request(QUrl(urlField ? urlField->text().trimmed() : QString(), QUrl::StrictMode));
    request.setUserAgent(TWBlogServices::userAgent());

    if (kind == Kind::Blogger) {
        const QString blogID = m_bl_blogIDCombo ? m_bl_blogIDCombo->currentText() : QString();
        const QString username = m_bl_usernameField ? m_bl_usernameField->text() : QString();
        const QString password = m_bl_passwordField ? m_bl_passwordField->text() : QString();
        // Without the checkbox the post goes out as unpublished.
        const bool publish = m_bl_publishCheckbox && m_bl_publishCheckbox->isChecked();
        const QString applicationKey =
            PlUserDefaults::standard().stringForKey(TWAppDefaultsKeys::bloggerApplicationKey);
        // A new post starts a fresh record, which has no "Post ID" until the server answers. An
        // edit keeps its record, with the ID and the original date, and replaces only the text and
        // the published flag below.
        if (!m_edited) {
            m_blogRecord = {{QStringLiteral("Blog"), blogID},
                            {QStringLiteral("Username"), username},
                            {QStringLiteral("Date Posted"), now},
                            {QStringLiteral("Journal"), currentJournalName()}};
        }
        m_blogRecord.insert(QStringLiteral("Text"), text);
        m_blogRecord.insert(QStringLiteral("Published"), publish);
        // The second parameter has a different meaning in the two calls: the post for an edit, the
        // blog for a new post.
        const QString target = m_edited ? m_blogRecord.value(QStringLiteral("Post ID")).toString() : blogID;
        // These parameters are matched by position alone, so their order must stay as it is.
        request.setMethod(m_edited ? QStringLiteral("blogger.editPost") : QStringLiteral("blogger.newPost"),
                          QVariantList{applicationKey, target, username, password, text, publish});
    } else {
        const QString username = m_lj_usernameField ? m_lj_usernameField->text() : QString();
        const QString password = m_lj_passwordField ? m_lj_passwordField->text() : QString();
        const QString subject = m_lj_subjectField ? m_lj_subjectField->text() : QString();
        if (!m_edited) {
            m_blogRecord = {{QStringLiteral("Published"), QStringLiteral("N/A")},
                            {QStringLiteral("Username"), username},
                            {QStringLiteral("Subject"), subject},
                            {QStringLiteral("Date Posted"), now},
                            {QStringLiteral("Journal"), currentJournalName()}};
        }
        m_blogRecord.insert(QStringLiteral("Text"), text);
        // Here the call takes a single struct with named members instead of a list of positions.
        // Date and time are local, split into numbers.
        QVariantMap event{{QStringLiteral("username"), username},
                          {QStringLiteral("password"), password},
                          {QStringLiteral("event"), text},
                          {QStringLiteral("subject"), subject},
                          {QStringLiteral("lineendings"), QStringLiteral("mac")},
                          {QStringLiteral("year"), now.date().year()},
                          {QStringLiteral("mon"), now.date().month()},
                          {QStringLiteral("day"), now.date().day()},
                          {QStringLiteral("hour"), now.time().hour()},
                          {QStringLiteral("min"), now.time().minute()}};
        // Names the existing entry to change; a new post has no such member.
        if (m_edited)
            event.insert(QStringLiteral("itemid"), m_blogRecord.value(QStringLiteral("Post ID")).toString());
        request.setMethod(m_edited ? QStringLiteral("LJ.XMLRPC.editevent")
                                   : QStringLiteral("LJ.XMLRPC.postevent"),
                          QVariant(event));
    }

    // A connection that cannot be opened gives null and no signal, so the spinner and the label
    // are put back here.
    m_connection = PlXmlRpcConnection::open(request, this);
    if (!m_connection) {
        showSheet(
            QStringLiteral("Connection failed."),
            QStringLiteral("Please try again. Submit a bug report to TarnwickSoft if problem persists."));
        stopSpinner();
        setNewPostLabel(QString());
        return;
    }
    // Connected only after the opening, which relies on the answer arriving later through the
    // event loop and not inside open().
    connect(m_connection, &PlXmlRpcConnection::receivedResponse, this,
            &TWBlogControl::connectionReceivedResponse);
    connect(m_connection, &PlXmlRpcConnection::failed, this, &TWBlogControl::connectionFailed);
}

void TWBlogControl::connectionReceivedResponse(const PlXmlRpcResponse& response, const QString& /*method*/)
{
    // The connection is the sender of the signal being handled, so it may only be deleted later.
    // The pointer is cleared at once, so that neither the next post nor the destructor cancels a
    // finished request.
    if (m_connection)
        m_connection->deleteLater();
    m_connection = nullptr;
    stopSpinner();
    // Validity comes before the fault test: an unreadable answer says nothing about faults. Both
    // failures leave the post text and m_edited alone, so the user can correct the settings and
    // send the same post again.
    if (!response.isValid()) {
        setNewPostLabel(QString());
        showSheet(
            QStringLiteral("Posting Failed"),
            QStringLiteral("There may be a problem with your URL setting. Please consult the TarnwickSoft "
                           "website for information"));
        return;
    }
    if (response.isFault()) {
        setResultImage(false);
        setNewPostLabel(QString());
        showSheet(
            QStringLiteral("Fault: %1").arg(response.faultString()),
            QStringLiteral("A fault occurred while posting. Please check your settings and try again."));
        return;
    }
    setResultImage(true);
    setNewPostLabel(QStringLiteral("Post blogged successfully."));
    // What was sent is still held in m_blogRecord, so clearing the view does not lose it for the
    // archive.
    if (m_blogTextView)
        m_blogTextView->clear();
    if (m_lj_subjectField && TWBlogServices::kindOfServer(m_server) == Kind::LiveJournal)
        m_lj_subjectField->clear();
    if (!m_edited) {
        recordNewPost(response);
    } else {
        deselectArchiveList();
        addEditedPostToArchiveWithDate(QDateTime::currentDateTime());
    }
}

void TWBlogControl::recordNewPost(const PlXmlRpcResponse& response)
{
    // Blogger answers the new post's ID as its one value; the others answer a struct whose member
    // "itemid" is the ID.
    QString postID;
    const QVariant answer = response.object();
    if (TWBlogServices::kindOfServer(m_server) == Kind::Blogger) {
        // A struct or a list cannot be an ID and leaves it empty; any single value is taken as
        // text.
        if (answer.typeId() != QMetaType::QVariantMap && answer.typeId() != QMetaType::QVariantList)
            postID = answer.toString();
    } else {
        const QVariant itemID = answer.toMap().value(QStringLiteral("itemid"));
        // Only a 64-bit integer is accepted: 42 becomes "42", while a missing member or one of
        // another type leaves the ID empty.
        if (itemID.typeId() == QMetaType::LongLong)
            postID = QString::number(itemID.toLongLong());
        deselectArchiveList();
    }
    // The post is already on the server, so the user sees success and only the log notes this. A
    // record without an ID would be of no use for editing, since postBlog() needs it to name the
    // post.
    if (postID.isEmpty()) {
        PlLog::log(QStringLiteral("The blog service's answer holds no post ID; the post is not archived"));
        return;
    }
    addPostToArchiveWithID(postID);
}

void TWBlogControl::connectionFailed(const QString& errorDescription, const QString& /*method*/)
{
    if (m_connection)
        m_connection->deleteLater();
    m_connection = nullptr;
    // The post text and the record are left as they are, so Send can simply be pressed again.
    setNewPostLabel(QString());
    stopSpinner();
    showSheet(QStringLiteral("Posting Failed"),
              QStringLiteral("Could not send your post. Please check your connection and try again.\nError "
                             "description: %1")
                  .arg(errorDescription));
}
