/*
 * Checks the mail commands, the help menu and the information windows by driving a real main
 * window held in a Fixture. A mail test either puts OpenedURLs in place of the desktop's opener
 * and looks at the recorded address, or lets an xdg-open process receive it; decode() then takes
 * the address apart for comparison. The recorders and the substitute opener must be in place
 * before a command runs, because they work by changing state of the whole process: the URL
 * handler, standard error, the message handler and PATH. Each of them puts that state back when
 * its scope ends, also when a check fails half-way.
 */
#include "PenloftTest.h"

#include "EditorTestSupport.h"
#include "PlFileUtil.h"
#include "PlInfoWindow.h"
#include "PlUserName.h"
#include "PlWorkspace.h"
#include "TWAppDefaultsKeys.h"
#include "TWTipsControl.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTextEdit>
#include <QUrl>

#include <cstdio>

#include <unistd.h>

using EditorTest::Fixture;

namespace {

// A "mailto:" address read back as a mail program reads it (RFC 6068): the recipient, and each
// field's value percent-decoded as UTF-8 with CRLF as the line end.
struct Mail
{
    // Stays empty both for a mail without a recipient and for an address that is not "mailto:", so
    // the tests look at the fields as well.
    QString to;
    // Keyed by the lower-cased field name. A field given twice keeps its last value, and keys()
    // comes out sorted, "body" before "subject".
    QMap<QString, QString> fields;
};

// Works on the encoded bytes and cuts them at "?", "&" and "=" before decoding anything, so an
// escaped separator stays part of its value. From "mailto:?subject=A%26B&body=x%0D%0Ay" the
// recipient is empty, the subject is "A&B" and the body is "x", a line end and "y".
Mail decode(const QUrl& url)
{
    Mail mail;
    const QByteArray encoded = url.toEncoded();
    if (!encoded.startsWith("mailto:"))
        return mail;
    // Seven is the length of "mailto:"; what is left starts with the recipient, or with "?" when
    // there is none.
    const QByteArray rest = encoded.mid(7);
    const int question = int(rest.indexOf('?'));
    // Without a "?" the whole rest is the recipient and the fields stay empty.
    mail.to = QString::fromUtf8(QByteArray::fromPercentEncoding(question < 0 ? rest : rest.left(question)));
    if (question < 0)
        return mail;
    for (const QByteArray& field : rest.mid(question + 1).split('&')) {
        const int equals = int(field.indexOf('='));
        // Percent decoding leaves "+" as it is. Form decoding would make it a blank and hide a
        // plus sign that the program forgot to escape.
        QString value = QString::fromUtf8(QByteArray::fromPercentEncoding(field.mid(equals + 1)));
        // The entry's own text uses a bare line feed, so the CRLF of the mail is folded back
        // before the comparison.
        value.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        mail.fields.insert(QString::fromUtf8(field.left(equals)).toLower(), value);
    }
    return mail;
}

// Records the addresses handed to the desktop, answering `accept`.
class OpenedURLs
{
public:
    // Replaces the process-wide opener for as long as this object lives, so the command under test
    // starts no mail program. The handler keeps a pointer to this object, which must therefore
    // stay where it was built.
    explicit OpenedURLs(bool accept = true)
    {
        PlWorkspace::setOpenURLHandler([this, accept](const QUrl& url) {
            urls.append(url);
            return accept;
        });
    }
    // The handler has to go before the list it appends to does; a later mail would otherwise write
    // into a destroyed object.
    ~OpenedURLs() { PlWorkspace::setOpenURLHandler({}); }
    // In the order of opening; a refused address is recorded too, since the append comes before
    // the answer.
    QList<QUrl> urls;
};

// What the program writes on its standard error (its own lines and those of the programs it
// starts, which inherit it) and every message of its log, while this lives.
class MailOutput
{
public:
    // Points descriptor 2 itself at a temporary file instead of redirecting a stream, because
    // child processes inherit the descriptor. It must be built before the program that is to be
    // overheard is started.
    MailOutput()
    {
        // Text still buffered belongs to the old destination and must not end up in the file.
        std::fflush(stderr);
        // The file gets its name and its descriptor only by being opened, and both are needed
        // below.
        m_file.open();
        // A second descriptor for the original standard error; dup2() on the next line closes the
        // first one.
        m_savedError = ::dup(STDERR_FILENO);
        ::dup2(m_file.handle(), STDERR_FILENO);
        // Set before the handler is installed, so that record() finds a list from its first
        // message on.
        s_messages = &m_messages;
        m_previousHandler = qInstallMessageHandler(record);
    }
    // Undoes the constructor: the handler goes before the list it fills, and buffered text is
    // flushed into the file before the descriptor is switched back.
    ~MailOutput()
    {
        qInstallMessageHandler(m_previousHandler);
        s_messages = nullptr;
        std::fflush(stderr);
        ::dup2(m_savedError, STDERR_FILENO);
        ::close(m_savedError);
    }
    // Reads the file by its name and not through m_file, whose descriptor shares its position with
    // standard error; moving that position would disturb later writes.
    QByteArray standardError() const
    {
        std::fflush(stderr);
        return EditorTest::fileBytes(m_file.fileName());
    }
    QStringList messages() const { return m_messages; }

private:
    // A message handler is a plain function without an object, so the living instance is reached
    // through s_messages. Messages are kept here and not passed on to the previous handler.
    static void record(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        if (s_messages)
            s_messages->append(message);
    }

    // The list of the one living instance. Two at a time would not work: the second would take
    // over the messages, and its end would stop the recording of the first.
    static inline QStringList* s_messages = nullptr;
    QTemporaryFile m_file;
    int m_savedError = -1;
    QStringList m_messages;
    QtMessageHandler m_previousHandler = nullptr;
};

// Looks the item up by its object name among the window's descendants; the result is null when
// there is no such item, which callers check where they depend on it.
QAction* menuItem(Fixture& fixture, const char* name)
{
    return fixture.window()->findChild<QAction*>(QLatin1String(name));
}

// Holds the characters that separate or escape parts of an address, single and double line ends,
// and letters that take two or three bytes in UTF-8, so that an error in escaping, line ends or
// encoding shows up in a comparison.
const QString kAwkward =
    QStringLiteral("Fish & chips #1 + 100% = ?\nNext line: caf\u00e9 \u2014 \u65e5\u8a18\n\nEnd");

} // namespace

// Qt Test runs init() and cleanup() around every data row, not just every function, so a row
// starts with a new window and journal and cannot see what the row before it changed.
class TestTWJournalMail : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void mailArrivesAsWritten_data();
    void mailArrivesAsWritten();
    void aMailThatCannotBeOpenedIsReported_data();
    void aMailThatCannotBeOpenedIsReported();
    void aFailingMailProgramIsReportedAndToldNothingElse_data();
    void aFailingMailProgramIsReportedAndToldNothingElse();
    void feedbackMails_data();
    void feedbackMails();
    void problemReportLines();
    void theDesktopsOpenerHandsTheMailOnWhole();
    void helpMenuItemsReachTheirCommands();
    void informationTextsOpenInAReadOnlyWindowWithFind();

private:
    // Owned through a pointer because the fixture has to be built and torn down between rows while
    // this object lives on.
    std::unique_ptr<Fixture> m_fixture;
};

void TestTWJournalMail::init()
{
    m_fixture = std::make_unique<Fixture>();
}

// The full name set for a test is held outside the fixture and would carry over into the next
// test, so it is cleared here even when a check has failed.
void TestTWJournalMail::cleanup()
{
    PlUserName::setFullUserNameForTesting({});
    m_fixture.reset();
}

// The name goes into the subject and the text into the body, so the rows try awkward characters in
// both fields.
void TestTWJournalMail::mailArrivesAsWritten_data()
{
    QTest::addColumn<QString>("fullName");
    QTest::addColumn<QString>("text");
    QTest::newRow("characters a link treats specially") << QStringLiteral("Ann Lee") << kAwkward;
    QTest::newRow("a name holding & and #")
        << QStringLiteral("Smith & Jones #2") << QStringLiteral("a=b&c=d?");
    // Text that looks escaped must be escaped once more: "%26" has to travel as "%2526". Sent
    // unchanged it would be read back as "&", and the comparison of the body would fail.
    QTest::newRow("percent signs already escaped")
        << QStringLiteral("Ann") << QStringLiteral("%26 %0A %2B +");
}

// Goes through the menu item, so it covers the item's connection and its enabling as well as the
// address that is built.
void TestTWJournalMail::mailArrivesAsWritten()
{
    QFETCH(QString, fullName);
    QFETCH(QString, text);
    PlUserName::setFullUserNameForTesting(fullName);
    const QDate day(2024, 3, 9);
    m_fixture->select(m_fixture->makeEntry(day, {text}));
    OpenedURLs opened;

    QAction* item = menuItem(*m_fixture, "emailEntryMenuItem");
    QVERIFY(item);
    // Brings the items' enabled state up to date with the new selection. QAction::trigger() does
    // nothing on a disabled item, so the state is checked first to tell that case from a mail that
    // was not sent.
    m_fixture->twJournal()->refreshValidation();
    QVERIFY(item->isEnabled());
    item->trigger();

    QCOMPARE(opened.urls.size(), 1);
    const Mail mail = decode(opened.urls.first());
    // An entry is mailed to nobody in particular; the recipient is left for the user to fill in.
    QCOMPARE(mail.to, QString());
    // Comparing the whole list of names also catches an extra field, such as one split off by an
    // unescaped "&" in the text or the name.
    QCOMPARE(mail.fields.keys(), (QStringList{QStringLiteral("body"), QStringLiteral("subject")}));
    QCOMPARE(mail.fields.value(QStringLiteral("body")), text);
    // Both values go in with one call to arg(), which replaces the markers in a single pass; a
    // name holding "%2" would not be mistaken for the date's place.
    QCOMPARE(mail.fields.value(QStringLiteral("subject")),
             QStringLiteral("%1's Penloft: %2").arg(fullName, QLocale().toString(day, QLocale::LongFormat)));
}

void TestTWJournalMail::aMailThatCannotBeOpenedIsReported_data()
{
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("expectedOpens");
    // The desktop refuses, or the address is longer than one argument of the opener may be (each
    // "&" takes three characters once escaped).
    QTest::newRow("no mail program") << false << 10 << 1;
    // The limit divided by 3 gives a body that, once escaped, is at most two characters short of
    // the limit; "mailto:" and the field names take it past. The handler would accept it, so the 0
    // expected opens show that the length is tested before the desktop is asked.
    QTest::newRow("past the argument limit") << true << PlWorkspace::maximumURLLength / 3 << 0;
}

// Calls the command directly, since the menu item plays no part here. Both causes must lead to the
// same alert, and the number of recorded addresses tells them apart.
void TestTWJournalMail::aMailThatCannotBeOpenedIsReported()
{
    QFETCH(bool, accepted);
    QFETCH(int, length);
    QFETCH(int, expectedOpens);
    m_fixture->select(m_fixture->makeEntry(QDate(2024, 3, 9), {QString(length, QLatin1Char('&'))}));
    OpenedURLs opened(accepted);
    PlAlertResponder alerts;
    // The answer must be waiting before the command runs, as the alert may come up within the
    // call.
    alerts.queueButton(QStringLiteral("OK"));
    m_fixture->twJournal()->emailEntry();
    QCOMPARE(opened.urls.size(), expectedOpens);
    // The alert may also come after the command has returned, so this waits with the event loop
    // running.
    QTRY_COMPARE(alerts.count(), 1);
    QCOMPARE(alerts.last().title, QStringLiteral("Operation Failed"));
    QCOMPARE(alerts.last().message,
             QStringLiteral("Please try again later, or contact TarnwickSoft if problem persists."));
}

// The commands word their advice differently: "try again later, or contact" for the entry, "try
// again, and contact" for the two feedback items.
void TestTWJournalMail::aFailingMailProgramIsReportedAndToldNothingElse_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("message");
    QTest::newRow("email entry")
        << QStringLiteral("emailEntryMenuItem")
        << QStringLiteral("Please try again later, or contact TarnwickSoft if problem persists.");
    QTest::newRow("problem report") << QStringLiteral("problemReportMenuItem")
                                    << QStringLiteral(
                                           "Please try again, and contact TarnwickSoft if problem persists.");
    QTest::newRow("feedback") << QStringLiteral("feedbackMenuItem")
                              << QStringLiteral(
                                     "Please try again, and contact TarnwickSoft if problem persists.");
}

// The desktop's own opener, xdg-open, finds no mail program: it repeats the address, with the
// entry's text, on its standard error and exits with 3. The user is told, and the address goes
// nowhere else: not to the program's standard error (the desktop session's log) nor its log.
void TestTWJournalMail::aFailingMailProgramIsReportedAndToldNothingElse()
{
    QFETCH(QString, item);
    QFETCH(QString, message);
    const QString secret = QStringLiteral("Marmalade sky over Quillmere");
    // The problem report names the journal's folder, so this puts the same words into that mail,
    // while the entry made next puts them into the other.
    m_fixture->twJournal()->setPathToJournal(m_fixture->root() + QLatin1Char('/') + secret);
    m_fixture->select(m_fixture->makeEntry(QDate(2024, 3, 9), {secret}));

    QTemporaryDir bin;
    const QString opener = bin.filePath(QStringLiteral("xdg-open"));
    // The script keeps its argument in a file for the check at the end, then complains and fails.
    // Only "%1" is a marker for arg(), so the "%s" of printf reaches the shell untouched.
    QVERIFY(PlFileUtil::writeFileAtomically(
        opener, QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\n"
                               "echo \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n")
                    .arg(bin.filePath(QStringLiteral("address")))
                    .toUtf8()));
    // A file written as plain data is not executable, and the search along PATH would pass over
    // it.
    QVERIFY(QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray path = qgetenv("PATH");
    // Runs on every way out, including the return hidden in a failing QVERIFY, so later tests find
    // the usual PATH.
    const auto restorePath = qScopeGuard([path] { qputenv("PATH", path); });
    // In front of the old value, so this xdg-open is found before an installed one.
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);

    PlAlertResponder alerts;
    alerts.queueButton(QStringLiteral("OK"));
    {
        // Begins before the command, so the opener inherits the redirected descriptor, and ends
        // with this block, so the checks after it report to the real standard error.
        const MailOutput output;
        QAction* action = menuItem(*m_fixture, qPrintable(item));
        QVERIFY(action);
        m_fixture->twJournal()->refreshValidation();
        action->trigger();
        QTRY_COMPARE(alerts.count(), 1);
        QCOMPARE(alerts.last().title, QStringLiteral("Operation Failed"));
        QCOMPARE(alerts.last().message, message);
        const QByteArray seen = output.standardError() + output.messages().join(QLatin1Char('\n')).toUtf8();
        QVERIFY2(!seen.contains("mailto:"), seen.constData());
        // Looks for the first word only: in an escaped address the blanks are "%20", and the whole
        // phrase would not be found even if it had been repeated.
        QVERIFY2(!seen.contains("Marmalade"), seen.constData());
    }
    // The opener was asked, with the whole address.
    const QUrl asked = QUrl::fromEncoded(EditorTest::fileBytes(bin.filePath(QStringLiteral("address"))));
    QCOMPARE(asked.scheme(), QStringLiteral("mailto"));
    // Only this mail's body is exactly the entry's text; the report has many more lines and the
    // feedback mail has an empty body.
    if (item == QLatin1String("emailEntryMenuItem"))
        QCOMPARE(decode(asked).fields.value(QStringLiteral("body")), secret);
}

void TestTWJournalMail::feedbackMails_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("addressKey");
    QTest::addColumn<QString>("builtInAddress");
    QTest::addColumn<QString>("subjectStart");
    QTest::addColumn<bool>("reportInBody");
    QTest::newRow("problem report") << QStringLiteral("problemReportMenuItem")
                                    << QString(TWAppDefaultsKeys::supportAddress)
                                    << QStringLiteral("support@tarnwicksoft.example")
                                    << QStringLiteral("Problem Report") << true;
    QTest::newRow("feedback") << QStringLiteral("feedbackMenuItem")
                              << QString(TWAppDefaultsKeys::feedbackAddress)
                              << QStringLiteral("feedback@tarnwicksoft.example")
                              << QStringLiteral("User Feedback") << false;
}

// Sends the same mail twice, first with no address in the settings and then with one, to show that
// the built-in address is a fallback and that the setting is read anew for each mail.
void TestTWJournalMail::feedbackMails()
{
    QFETCH(QString, item);
    QFETCH(QString, addressKey);
    QFETCH(QString, builtInAddress);
    QFETCH(QString, subjectStart);
    QFETCH(bool, reportInBody);
    // A journals folder whose name holds the characters that would end or split the body.
    m_fixture->twJournal()->setPathToJournal(m_fixture->root() + QStringLiteral("/Ann & Bob #1+2"));
    OpenedURLs opened;
    QAction* action = m_fixture->window()->findChild<QAction*>(item);
    QVERIFY(action);
    action->trigger();
    EditorTest::defaults().setObject(QStringLiteral("help@example.org"), addressKey);
    action->trigger();

    QCOMPARE(opened.urls.size(), 2);
    const Mail builtIn = decode(opened.urls.at(0));
    const Mail set = decode(opened.urls.at(1));
    QCOMPARE(builtIn.to, builtInAddress);
    QCOMPARE(set.to, QStringLiteral("help@example.org"));
    QCOMPARE(set.fields.value(QStringLiteral("subject")),
             QStringLiteral("%1 penloft: v%2").arg(subjectStart, QCoreApplication::applicationVersion()));
    QCOMPARE(set.fields.value(QStringLiteral("body")),
             reportInBody ? m_fixture->twJournal()->problemReport() : QString());
    // The comparison above would also hold if the report itself had lost the folder's name, so the
    // name is looked for separately.
    if (reportInBody)
        QVERIFY(set.fields.value(QStringLiteral("body")).contains(QStringLiteral("Ann & Bob #1+2")));
}

void TestTWJournalMail::problemReportLines()
{
    EditorTest::defaults().setBool(true, TWDefaultsKeys::encryptFiles);
    const QStringList lines = m_fixture->twJournal()->problemReport().split(QLatin1Char('\n'));
    const QString rule(40, QLatin1Char('='));
    QCOMPARE(lines.first(), QStringLiteral("DESCRIPTION OF PROBLEM:"));
    QCOMPARE(lines.mid(2, 6), (QStringList{QString(), QString(), QString(), rule,
                                           QStringLiteral("Do not alter anything below this line."), rule}));
    QVERIFY(lines.at(8).startsWith(QStringLiteral("System: ")));
    QVERIFY(lines.at(8).contains(QSysInfo::kernelVersion()));
    QVERIFY(!lines.join(QLatin1Char('\n')).contains(QStringLiteral("Mac")));
    QCOMPARE(lines.at(9), QStringLiteral("Penloft Version: %1").arg(QCoreApplication::applicationVersion()));
    QCOMPARE(lines.at(10), QStringLiteral("Encryption in use: 1"));
    QCOMPARE(lines.at(11), QStringLiteral("Entries Converted:0"));
    QCOMPARE(lines.at(12), QStringLiteral("Save Dir: %1").arg(m_fixture->root()));
    QCOMPARE(lines.at(13), QStringLiteral("Save Dir Last Journal: %1").arg(m_fixture->journal()));
    QCOMPARE(lines.at(14), QStringLiteral("Number of journals: 1"));
    // Compares the line only as far as the year, so the rest of the date is left open.
    QVERIFY(lines.at(15).startsWith(QStringLiteral("Date of report: %1").arg(QDate::currentDate().year())));
    QCOMPARE(lines.at(16),
             QStringLiteral("Local Date Format: %1").arg(QLocale().dateFormat(QLocale::LongFormat)));
    QCOMPARE(lines.at(17), QStringLiteral("Locale: %1").arg(QLocale().name()));
    QVERIFY(lines.at(18).startsWith(QStringLiteral("Qt Multimedia: 6.")));
    QCOMPARE(lines.at(19), rule);
    QCOMPARE(lines.size(), 21); // the last line ends with a line end too
}

// Covers the stretch that OpenedURLs cuts out elsewhere: the address is recorded first, then
// handed to the installed xdg-open, which must deliver it unchanged to a mail program.
void TestTWJournalMail::theDesktopsOpenerHandsTheMailOnWhole()
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    QVERIFY2(!opener.isEmpty(), "xdg-open is missing: scripts/install-deps.sh installs xdg-utils");
    // Three ways of making a shell run a command. If a script on the way evaluated the address,
    // the body would arrive altered.
    const QString text = kAwkward + QStringLiteral(" \"$(id)\" `id` ;id");
    m_fixture->select(m_fixture->makeEntry(QDate(2024, 3, 9), {text}));
    OpenedURLs opened;
    m_fixture->twJournal()->emailEntry();
    QCOMPARE(opened.urls.size(), 1);

    // A mail program of our own, the default for "mailto:" in a private XDG tree: it writes the
    // address it is given into a file.
    QTemporaryDir xdg;
    const QString received = xdg.filePath(QStringLiteral("received"));
    const QString program = xdg.filePath(QStringLiteral("mail-program"));
    QVERIFY(PlFileUtil::writeFileAtomically(
        program, QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\n").arg(received).toUtf8()));
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(QDir().mkpath(xdg.filePath(QStringLiteral("data/applications"))));
    QVERIFY(QDir().mkpath(xdg.filePath(QStringLiteral("config"))));
    // Here too arg() fills in "%1" only; "%u" stays in the file, where xdg-open's side replaces it
    // with the address.
    QVERIFY(PlFileUtil::writeFileAtomically(
        xdg.filePath(QStringLiteral("data/applications/penloft-test-mail.desktop")),
        QStringLiteral("[Desktop Entry]\nType=Application\nName=Test Mail\nExec=%1 %u\n"
                       "MimeType=x-scheme-handler/mailto;\n")
            .arg(program)
            .toUtf8()));
    QVERIFY(PlFileUtil::writeFileAtomically(
        xdg.filePath(QStringLiteral("config/mimeapps.list")),
        QByteArrayLiteral("[Default Applications]\nx-scheme-handler/mailto=penloft-test-mail.desktop\n")));

    QProcess process;
    // Starts empty rather than as a copy of the process's own, so no variable of the running
    // desktop session can lead xdg-open to another opener or another user's defaults.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    environment.insert(QStringLiteral("HOME"), xdg.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), xdg.filePath(QStringLiteral("data")));
    // Both the user's and the system's data folders point into the private tree, which keeps
    // installed mail programs out of the choice.
    environment.insert(QStringLiteral("XDG_DATA_DIRS"), xdg.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), xdg.filePath(QStringLiteral("config")));
    // xdg-open asks for a display before it looks for a scheme's handler; none is opened.
    environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":987"));
    process.setProcessEnvironment(environment);
    // An encoded address is pure ASCII, so Latin-1 loses nothing, and QProcess passes it as one
    // argument without a shell.
    process.start(opener, {QString::fromLatin1(opened.urls.first().toEncoded())});
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitCode(), 0);
    // The mail program may still be running when xdg-open has ended. Its shell creates the file
    // before printf fills it, so existing and having content are waited for separately.
    QTRY_VERIFY(QFile::exists(received));
    QTRY_VERIFY(!EditorTest::fileBytes(received).isEmpty());
    // Strict parsing refuses a malformed address instead of mending it; a mangled one gives an
    // empty mail and fails the comparison.
    const Mail mail = decode(QUrl::fromEncoded(EditorTest::fileBytes(received), QUrl::StrictMode));
    QCOMPARE(mail.fields.value(QStringLiteral("body")), text);
}

// Checks the menu's order and the command names stored on its items, then follows the tips item
// through showing, closing and showing again.
void TestTWJournalMail::helpMenuItemsReachTheirCommands()
{
    auto* help = m_fixture->window()->findChild<QMenu*>(QStringLiteral("helpMenu"));
    QVERIFY(help);
    QVERIFY(m_fixture->window()->menuBar()->actions().contains(help->menuAction()));
    QStringList actions;
    for (QAction* item : help->actions()) {
        // An item's command and tag are joined into one word, "feedbackAction:" and "1" giving
        // "feedbackAction:1". An item without a tag adds nothing.
        if (!item->isSeparator())
            actions.append(item->property("action").toString() + item->property("tag").toString());
    }
    QCOMPARE(actions, (QStringList{QStringLiteral("showTips:"), QStringLiteral("showWhatsNew:"),
                                   QStringLiteral("feedbackAction:0"), QStringLiteral("feedbackAction:1"),
                                   QStringLiteral("updateCheck:"), QStringLiteral("showAcknowledgements:")}));
    m_fixture->twJournal()->refreshValidation();
    for (QAction* item : help->actions())
        QVERIFY2(item->isSeparator() || item->isEnabled(), qPrintable(item->text()));

    menuItem(*m_fixture, "showTipsMenuItem")->trigger();
    // A guarded pointer turns null when the object is deleted, which is how the test below sees
    // the window go.
    QPointer<TWTipsControl> tips = m_fixture->twJournal()->tips();
    QVERIFY(tips);
    QVERIFY(tips->window()->isVisible());
    tips->showTip(1);
    QCOMPARE(tips->tipCounter(), 1);
    // Closed, it goes away and takes the main controller's reference with it; the next showing
    // starts again at the first tip.
    tips->window()->close();
    // The deletion comes through the event loop, not within close(), so it has to be waited for.
    QTRY_VERIFY(!tips);
    QVERIFY(!m_fixture->twJournal()->tips());
    menuItem(*m_fixture, "showTipsMenuItem")->trigger();
    QVERIFY(m_fixture->twJournal()->tips());
    QCOMPARE(m_fixture->twJournal()->tips()->tipCounter(), 0);
    // The counter starts at 0 and the text at 1. The blank in the comparison keeps "Tip 10" from
    // passing as the first tip.
    QCOMPARE(m_fixture->twJournal()->tips()->tipNumberField()->text().left(6), QStringLiteral("Tip 1 "));
}

void TestTWJournalMail::informationTextsOpenInAReadOnlyWindowWithFind()
{
    // The command does not hand back its window, so it is found as the top-level widget that was
    // not there before.
    const QWidgetList before = QApplication::topLevelWidgets();
    menuItem(*m_fixture, "showAcknowledgementsMenuItem")->trigger();
    PlInfoWindow* window = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!before.contains(widget))
            window = qobject_cast<PlInfoWindow*>(widget);
        if (window)
            break;
    }
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), QStringLiteral("Penloft Acknowledgements"));
    QVERIFY(window->isVisible());
    QVERIFY(window->textView()->isReadOnly());
    QVERIFY(window->textView()->toPlainText().contains(QStringLiteral("OpenSSL")));
    // The window deletes itself when closed, so the pointer must not be used after the close()
    // below.
    QVERIFY(window->testAttribute(Qt::WA_DeleteOnClose));

    window->showFindBar();
    window->findField()->setText(QStringLiteral("licence"));
    QVERIFY(window->findNext());
    // Remembered to prove that the second search moves on to another place and does not select the
    // same word again.
    const int first = window->textView()->textCursor().selectionStart();
    QCOMPARE(window->textView()->textCursor().selectedText().toLower(), QStringLiteral("licence"));
    QVERIFY(window->findNext());
    QVERIFY(window->textView()->textCursor().selectionStart() != first);
    window->findField()->setText(QStringLiteral("no such words here"));
    QVERIFY(!window->findNext());
    window->close();

    QWidget* formats = m_fixture->twJournal()->showInfoWithTitle(
        QStringLiteral("Date/Time Formats"), QStringLiteral("DateFormats"), QStringLiteral("rtf"));
    QVERIFY(formats);
    // The call returns a plain widget; the cast relies on information windows being of this one
    // type, after the null check above.
    QVERIFY(static_cast<PlInfoWindow*>(formats)->textView()->toPlainText().contains(QStringLiteral("%e")));
    formats->close();
    // A text that does not exist gives null and no empty window.
    QVERIFY(!m_fixture->twJournal()->showInfoWithTitle(QStringLiteral("x"), QStringLiteral("nothing"),
                                                       QStringLiteral("rtf")));
}

PENLOFT_TEST_MAIN(TestTWJournalMail)
#include "tst_twjournalmail.moc"
