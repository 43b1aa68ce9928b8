// Posting entries to a blog: the blog window's openers and the HTML of a post.
#include "TWJournal.h"

#include "PFEntry.h"
#include "PlAlert.h"
#include "PlFileUtil.h"
#include "PlHtmlWriter.h"
#include "PlUserDefaults.h"
#include "TWAppDefaultsKeys.h"
#include "TWBlogControl.h"
#include "TWBlogServices.h"
#include "TWJEntryManager.h"
#include "TWJournalFolderNames.h"

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QRegularExpression>
#include <QTextEdit>

QString TWJournal::htmlConvertText(const PlAttributedString& text) const
{
    PlHtmlWriter::Options options;
    options.prefixSpaces = 2;
    options.excludedElements = {QStringLiteral("XML"),  QStringLiteral("DOCTYPE"), QStringLiteral("HEAD"),
                                QStringLiteral("HTML"), QStringLiteral("TITLE"),   QStringLiteral("BODY"),
                                QStringLiteral("META"), QStringLiteral("STYLE"),   QStringLiteral("SPAN"),
                                QStringLiteral("DIV")};
    if (!PlUserDefaults::standard().boolForKey(TWAppDefaultsKeys::blogAutotagImagePlaceholders))
        options.excludedElements << QStringLiteral("IMG") << QStringLiteral("OBJECT");
    QString html = PlHtmlWriter::htmlString(text, options);
    static const QRegularExpression localImage(QStringLiteral("<img src=\"file:///"),
                                               QRegularExpression::CaseInsensitiveOption);
    html.replace(localImage, QStringLiteral("<img src=\""));
    return html;
}

bool TWJournal::checkForBlogSettings()
{
    const QString server = TWBlogServices::chosenServer();
    if (!server.isEmpty() &&
        TWBlogServices::accountOfServer(server).contains(TWAppDefaultsKeys::blogUsername))
        return true;
    QApplication::beep();
    PlAlert alert(
        QStringLiteral("Incomplete Blogging Details"),
        QStringLiteral("Incomplete blogging account details have been recorded. Please set your account "
                       "details in Preferences."),
        {QStringLiteral("OK")});
    alert.runModal();
    return false;
}

void TWJournal::prepareBlogWindow()
{
    if (m_blogControl)
        return;
    auto* control = new TWBlogControl(this);
    control->setTWJournal(this);
    if (!control->loadDescription()) {
        delete control;
        return;
    }
    m_blogControl = control;
}

void TWJournal::showBlogWindow()
{
    if (m_blogControl)
        m_blogControl->showWindow();
}

void TWJournal::blogEntry(QObject* /*sender*/)
{
    if (!checkForBlogSettings())
        return;
    const std::optional<PlAttributedString> text = textToSendForFunction(QStringLiteral("post"));
    if (!text)
        return;
    const QString post = PlUserDefaults::standard().boolForKey(TWAppDefaultsKeys::blogAutotagPosts)
                             ? htmlConvertText(*text)
                             : text->text();
    prepareBlogWindow();
    if (!m_blogControl)
        return;
    m_blogControl->setEdited(false);
    m_blogControl->setBlogRecord({});
    if (m_blogControl->window()) {
        QString title;
        if (m_entryManager && m_entryManager->currentEntry())
            title = m_entryManager->currentEntry()->titleOfSessionAtIndex(
                m_entryManager->indexOfSelectedSession());
        if (QLineEdit* subject = m_blogControl->lj_subjectField())
            subject->setText(title);
        if (QLineEdit* titleField = m_blogControl->blg_titleField())
            titleField->setText(title);
        if (QTextEdit* view = m_blogControl->blogTextView())
            view->setPlainText(post);
        QString journal = PlFileUtil::lastPathComponent(m_pathToJournal);
        journal.remove(TWJournalFolderNames::phoneJournalPrefix);
        m_blogControl->setNewPostLabel(QStringLiteral("New Post from \"%1\"").arg(journal));
        m_blogControl->coloriseBlogText();
        m_blogControl->reloadWebPreview();
    }
    showBlogWindow();
}

void TWJournal::viewBlogs(QObject* /*sender*/)
{
    if (!checkForBlogSettings())
        return;
    prepareBlogWindow();
    if (!m_blogControl)
        return;
    showBlogWindow();
    m_blogControl->setNewPostLabel(QStringLiteral(" "));
    if (TWBlogServices::kindOfServer(TWBlogServices::chosenServer()) != TWBlogServices::Kind::BloggerData)
        m_blogControl->openPostsDrawer(m_blogControl);
}
