// Sending entries: mail, posting to a blog (the blog window's openers and the HTML of a post)
// and the problem-report and feedback mails.
#include "TWJournal.h"

#include "PFEntry.h"
#include "PlAlert.h"
#include "PlCalendarDate.h"
#include "PlFileUtil.h"
#include "PlHtmlWriter.h"
#include "PlUserDefaults.h"
#include "PlUserName.h"
#include "PlWorkspace.h"
#include "TWAppDefaultsKeys.h"
#include "TWBlogControl.h"
#include "TWBlogServices.h"
#include "TWDefaultsKeys.h"
#include "TWJEntryManager.h"
#include "TWJournalFolderNames.h"
#include "TWJournalPrefs.h"
#include "TWJournalsDelegate.h"
#include "TWLibraryManager.h"
#include "TWUpdateControl.h"

#include <QApplication>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTextEdit>
#include <QUrl>
#include <QtMultimedia/qtmultimediaversion.h>

// Gives the HTML that blogEntry() posts when autotagging is on. The elements that frame a whole
// document, and the SPAN and DIV wrappers, are left out, so the result is a fragment that can
// stand inside a page made elsewhere.
QString TWJournal::htmlConvertText(const PlAttributedString& text) const
{
    PlHtmlWriter::Options options;
    options.prefixSpaces = 2;
    options.excludedElements = {QStringLiteral("XML"),  QStringLiteral("DOCTYPE"), QStringLiteral("HEAD"),
                                QStringLiteral("HTML"), QStringLiteral("TITLE"),   QStringLiteral("BODY"),
                                QStringLiteral("META"), QStringLiteral("STYLE"),   QStringLiteral("SPAN"),
                                QStringLiteral("DIV")};
    // With the placeholder setting off, pictures leave no IMG or OBJECT tag in the post; with it
    // on, their tags stay and the replacement below shortens their addresses.
    if (!PlUserDefaults::standard().boolForKey(TWAppDefaultsKeys::blogAutotagImagePlaceholders))
        options.excludedElements << QStringLiteral("IMG") << QStringLiteral("OBJECT");
    QString html = PlHtmlWriter::htmlString(text, options);
    // Static, so the pattern is compiled once and shared by later calls.
    static const QRegularExpression localImage(QStringLiteral("<img src=\"file:///"),
                                               QRegularExpression::CaseInsensitiveOption);
    html.replace(localImage, QStringLiteral("<img src=\""));
    return html;
}

// Both openers of the blog window call this first, so an incomplete account ends in the alert
// before any text is gathered or a window is made. The account passes when its record has a user
// name key; the value is not looked at here.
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

// Makes the controller on first use and keeps it for later calls. Failure is not returned:
// m_blogControl stays null, so callers must test it afterwards.
void TWJournal::prepareBlogWindow()
{
    if (m_blogControl)
        return;
    auto* control = new TWBlogControl(this);
    control->setTWJournal(this);
    // The member is set only after loading succeeds, so nothing else sees a half-made controller,
    // and the next call tries again from the start.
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

// The settings, the text and the controller are obtained in that order, and each failure returns
// before the window's fields are touched, so a post already in it stays as it was.
void TWJournal::blogEntry(QObject* /*sender*/)
{
    if (!checkForBlogSettings())
        return;
    // No value ends the command quietly; a value holding an empty text still goes on to the
    // window.
    const std::optional<PlAttributedString> text = textToSendForFunction(QStringLiteral("post"));
    if (!text)
        return;
    const QString post = PlUserDefaults::standard().boolForKey(TWAppDefaultsKeys::blogAutotagPosts)
                             ? htmlConvertText(*text)
                             : text->text();
    prepareBlogWindow();
    if (!m_blogControl)
        return;
    // The controller outlives a single post, so the edited mark and the record of an earlier one
    // are reset before the new text goes in.
    m_blogControl->setEdited(false);
    m_blogControl->setBlogRecord({});
    if (m_blogControl->window()) {
        // Stays empty when there is no current entry, which clears the title fields instead of
        // leaving an earlier post's title there.
        QString title;
        if (m_entryManager && m_entryManager->currentEntry())
            title = m_entryManager->currentEntry()->titleOfSessionAtIndex(
                m_entryManager->indexOfSelectedSession());
        if (QLineEdit* subject = m_blogControl->lj_subjectField())
            subject->setText(title);
        if (QLineEdit* titleField = m_blogControl->blg_titleField())
            titleField->setText(title);
        // Set as plain text even when it is HTML, so the tags show as source that can be edited.
        if (QTextEdit* view = m_blogControl->blogTextView())
            view->setPlainText(post);
        QString journal = PlFileUtil::lastPathComponent(m_pathToJournal);
        // Only this local name is shortened for the label; m_pathToJournal keeps the prefix.
        journal.remove(TWJournalFolderNames::phoneJournalPrefix);
        m_blogControl->setNewPostLabel(QStringLiteral("New Post from \"%1\"").arg(journal));
        // The colouring and the preview come last, once the view holds the new post.
        m_blogControl->coloriseBlogText();
        m_blogControl->reloadWebPreview();
    }
    showBlogWindow();
}

// Opens the same window without an entry: title and text are left alone, and a blank label takes
// the place of the "New Post" one.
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

// ---- Mail

namespace {

void reportMailFailure(const QString& message)
{
    QApplication::beep();
    PlAlert alert(QStringLiteral("Operation Failed"), message, {QStringLiteral("OK")});
    alert.runModal();
}

// The stored value is trimmed first, so one made of spaces alone counts as unset and gives the
// built-in address.
QString addressOrBuiltIn(QLatin1String key, const QString& builtIn)
{
    const QString address = PlUserDefaults::standard().stringForKey(key).trimmed();
    return address.isEmpty() ? builtIn : address;
}

} // namespace

// Hands the entry's plain text, without its styling, to the mail program with no recipient filled
// in. The callback learns whether the URL was opened, not whether a mail was sent.
void TWJournal::emailEntry(QObject* /*sender*/)
{
    const std::optional<PlAttributedString> text = textToSendForFunction(QStringLiteral("email"));
    if (!text)
        return;
    const QString date = QLocale().toString(m_dateOfCurrentEntry, QLocale::LongFormat);
    // Both values go in through one arg() call, so a "%2" inside the user's name is not mistaken
    // for the date's place.
    const QString subject = QStringLiteral("%1's Penloft: %2").arg(PlUserName::fullUserName(), date);
    const QUrl url = PlWorkspace::mailURL(
        QString(), {{QStringLiteral("subject"), subject}, {QStringLiteral("body"), text->text()}});
    PlWorkspace::openURL(url, [](bool opened) {
        if (!opened)
            reportMailFailure(
                QStringLiteral("Please try again later, or contact TarnwickSoft if problem persists."));
    });
}

// Serves two commands told apart by the sender's tag: 0 is a problem report, any other value is
// feedback, which starts with an empty body.
void TWJournal::feedbackAction(QObject* sender)
{
    const bool problemReport = TWJournalPrefs::tagOf(sender) == 0;
    const QString address = problemReport ? addressOrBuiltIn(TWAppDefaultsKeys::supportAddress,
                                                             QStringLiteral("support@tarnwicksoft.example"))
                                          : addressOrBuiltIn(TWAppDefaultsKeys::feedbackAddress,
                                                             QStringLiteral("feedback@tarnwicksoft.example"));
    const QString subject =
        QStringLiteral("%1 %2: v%3")
            .arg(problemReport ? QStringLiteral("Problem Report") : QStringLiteral("User Feedback"),
                 TWUpdateControl::executableName(), QCoreApplication::applicationVersion());
    // The local flag hides the method of the same name, so this-> is needed to call it.
    const QUrl url = PlWorkspace::mailURL(
        address, {{QStringLiteral("subject"), subject},
                  {QStringLiteral("body"), problemReport ? this->problemReport() : QString()}});
    PlWorkspace::openURL(url, [](bool opened) {
        if (!opened)
            reportMailFailure(
                QStringLiteral("Please try again, and contact TarnwickSoft if problem persists."));
    });
}

// The text holds settings and folder paths, including that of the current journal, but nothing of
// an entry's text.
QString TWJournal::problemReport() const
{
    const QString rule(40, QLatin1Char('='));
    const PlUserDefaults& defaults = PlUserDefaults::standard();
    // Stays 0 when the library or its journals delegate is absent, so a reported 0 need not mean
    // an empty library.
    int journals = 0;
    if (m_libraryManager && m_libraryManager->journalsDelegate())
        journals = int(m_libraryManager->journalsDelegate()->journalsArray().size());
    const QLocale locale;
    // The three empty strings become blank lines where the user writes; switches are printed as 1
    // or 0.
    QStringList lines{
        QStringLiteral("DESCRIPTION OF PROBLEM:"),
        QStringLiteral(
            "(Please be as precise as you can in describing the problem and what you were doing when "
            "it happened.)"),
        QString(),
        QString(),
        QString(),
        rule,
        QStringLiteral("Do not alter anything below this line."),
        rule,
        QStringLiteral("System: %1, %2 %3")
            .arg(QSysInfo::prettyProductName(), QSysInfo::kernelType(), QSysInfo::kernelVersion()),
        QStringLiteral("Penloft Version: %1").arg(QCoreApplication::applicationVersion()),
        QStringLiteral("Encryption in use: %1")
            .arg(defaults.boolForKey(TWDefaultsKeys::encryptFiles) ? 1 : 0),
        QStringLiteral("Entries Converted:%1")
            .arg(defaults.boolForKey(TWDefaultsKeys::entriesConvertedTo15Format) ? 1 : 0),
        QStringLiteral("Save Dir: %1").arg(m_pathStart),
        QStringLiteral("Save Dir Last Journal: %1").arg(m_pathToJournal),
        QStringLiteral("Number of journals: %1").arg(journals),
        QStringLiteral("Date of report: %1")
            .arg(
                PlCalendarDate::format(QDateTime::currentDateTime(), QStringLiteral("%Y-%m-%d %H:%M:%S %z"))),
        QStringLiteral("Local Date Format: %1").arg(locale.dateFormat(QLocale::LongFormat)),
        QStringLiteral("Locale: %1").arg(locale.name()),
        QStringLiteral("Qt Multimedia: %1").arg(QStringLiteral(QTMULTIMEDIA_VERSION_STR)),
        rule,
    };
    // join() puts breaks only between lines, so the last rule gets its own.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}
