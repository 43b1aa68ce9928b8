// File panels shown as Qt's file dialog and worked as a person works them: the folder a panel
// starts in, and what a save panel answers for the typed name of a folder that is there.
#include "../shell/RealPanelTestSupport.h"
#include "PenloftTest.h"
#include "PlFilePanel.h"

#include <QDir>
#include <QTemporaryDir>

namespace {

struct Answer
{
    bool ended = false;
    int code = -1;
    QStringList paths;
};

// Begins the panel and waits for its dialog.
QFileDialog* begin(PlFilePanel& panel, Answer& answer)
{
    panel.beginSheetForPaths(nullptr, [&answer](int code, const QStringList& paths) {
        answer = {true, code, paths};
    });
    return RealPanel::waitForShownFileDialog();
}

} // namespace

class TestPlFilePanel : public QObject
{
    Q_OBJECT

private slots:
    void aPanelStartsAtHomeThenWhereTheLastOneEnded();
    void aSavePanelAnswersForAFolderThatIsThere_data();
    void aSavePanelAnswersForAFolderThatIsThere();
    void returnOnTheReplaceQuestionReplacesNothing();
    void aTypedWayToAFolderGoesThereAndChoosesNothing_data();
    void aTypedWayToAFolderGoesThereAndChoosesNothing();
    void anItemCalledTildeIsChosenByItsName();
    void aNameRuleAnswerThatIsNoNameIsNotUsed_data();
    void aNameRuleAnswerThatIsNoNameIsNotUsed();
};

// Runs first: no panel has run in this program before.
void TestPlFilePanel::aPanelStartsAtHomeThenWhereTheLastOneEnded()
{
    RealPanel::Shown widgets;
    QTemporaryDir elsewhere;
    QTemporaryDir given;
    QStringList starts;
    for (const QString& folder : {QString(), QString(), given.path()}) {
        PlFilePanel panel;
        panel.setDirectory(folder);
        Answer answer;
        QFileDialog* dialog = begin(panel, answer);
        QVERIFY(dialog);
        starts.append(dialog->directory().absolutePath());
        // The user goes to another folder, then cancels.
        dialog->setDirectory(elsewhere.path());
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(answer.ended);
        QCOMPARE(answer.code, PlFilePanel::CancelButton);
    }
    QCOMPARE(starts, (QStringList{QDir::homePath(), elsewhere.path(), given.path()}));
}

void TestPlFilePanel::aSavePanelAnswersForAFolderThatIsThere_data()
{
    QTest::addColumn<bool>("canChooseDirectories");
    QTest::addColumn<bool>("asksToReplace");
    QTest::addColumn<QString>("button"); // pressed on the question
    QTest::addColumn<bool>("chosen");    // the folder is the answer; otherwise the panel goes on

    QTest::newRow("chosen after Replace") << true << true << "Replace" << true;
    QTest::newRow("not chosen after Cancel") << true << true << "Cancel" << false;
    QTest::newRow("chosen without a question") << true << false << "" << true;
    QTest::newRow("entered by a panel for files") << false << true << "" << false;
}

void TestPlFilePanel::aSavePanelAnswersForAFolderThatIsThere()
{
    QFETCH(bool, canChooseDirectories);
    QFETCH(bool, asksToReplace);
    QFETCH(QString, button);
    QFETCH(bool, chosen);
    QTemporaryDir work;
    const QString folder = work.filePath(QStringLiteral("Old Backup"));
    QVERIFY(QDir().mkpath(folder));

    RealPanel::Shown widgets;
    RealPanel::Watcher watcher([button](const PlAlert&) { return button; });
    PlFilePanel panel(PlFilePanel::Kind::Save);
    panel.setDirectory(work.path());
    panel.setCanChooseDirectories(canChooseDirectories);
    panel.setAsksToReplace(asksToReplace);
    Answer answer;
    QFileDialog* dialog = begin(panel, answer);
    QVERIFY(dialog);
    QTRY_VERIFY(RealPanel::rowNamed(dialog, QStringLiteral("Old Backup")).isValid());
    RealPanel::typeName(dialog, QStringLiteral("Old Backup"));
    RealPanel::pressReturn(dialog);

    const QStringList asked =
        button.isEmpty()
            ? QStringList()
            : QStringList{QStringLiteral("\"Old Backup\" already exists. Do you want to replace it?")};
    QTRY_COMPARE(watcher.titles, asked);
    if (chosen) {
        QTRY_VERIFY(answer.ended);
        QCOMPARE(answer.code, PlFilePanel::OKButton);
        QCOMPARE(answer.paths, QStringList{folder});
        return;
    }
    // The panel goes on: in the folder for a panel that saves files, where it was otherwise.
    QTRY_COMPARE(dialog->directory().absolutePath(), canChooseDirectories ? work.path() : folder);
    QVERIFY(dialog->isVisible());
    QVERIFY(!answer.ended);
    QTest::keyClick(dialog, Qt::Key_Escape);
    QTRY_VERIFY(answer.ended);
    QCOMPARE(answer.code, PlFilePanel::CancelButton);
}

// The question before a folder is replaced has Cancel first, its default: Return replaces nothing.
void TestPlFilePanel::returnOnTheReplaceQuestionReplacesNothing()
{
    QTemporaryDir work;
    QVERIFY(QDir().mkpath(work.filePath(QStringLiteral("Old Backup"))));

    RealPanel::Shown widgets;
    PlFilePanel panel(PlFilePanel::Kind::Save);
    panel.setDirectory(work.path());
    panel.setCanChooseDirectories(true);
    Answer answer;
    const QPointer<QFileDialog> dialog = begin(panel, answer);
    QVERIFY(dialog);
    QTRY_VERIFY(RealPanel::rowNamed(dialog, QStringLiteral("Old Backup")).isValid());
    RealPanel::typeName(dialog, QStringLiteral("Old Backup"));
    RealPanel::pressReturn(dialog);

    QPointer<PlAlertDialog> question;
    QTRY_VERIFY((question = qobject_cast<PlAlertDialog*>(QApplication::activeModalWidget())));
    // Return where the keyboard is once the question has it, as for a person.
    question->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), question.data());
    QTRY_VERIFY(question->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // The question's answer reaches the panel from the event loop: once a call queued after it has
    // run, the panel has heard it.
    bool heard = false;
    QMetaObject::invokeMethod(
        qApp, [&heard] { heard = true; }, Qt::QueuedConnection);
    QTRY_VERIFY(heard);

    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(dialog->directory().absolutePath(), work.path());
    QVERIFY(!answer.ended);
    QTest::keyClick(dialog, Qt::Key_Escape);
    QTRY_VERIFY(answer.ended);
    QCOMPARE(answer.code, PlFilePanel::CancelButton);
}

void TestPlFilePanel::aTypedWayToAFolderGoesThereAndChoosesNothing_data()
{
    QTest::addColumn<QString>("panel"); // "save" or "open" (both may choose folders), or "folders" only
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown"); // the folder the panel goes to, under the work folder; "~" home

    // The panel starts in "Inner", which holds "sub".
    for (const char* panel : {"save", "open", "folders"}) {
        const auto row = [panel](const char* typed, const char* shown) {
            QTest::addRow("%s: %s", panel, typed)
                << QString::fromLatin1(panel) << QString::fromLatin1(typed) << QString::fromLatin1(shown);
        };
        row(".", "Inner");
        row("./.", "Inner");
        row("sub/..", "Inner");
        row("sub/.", "Inner/sub");
        row("sub/../", "Inner");
        row("..", "");
        row("~", "~");
    }
}

// A name typed to go somewhere (".", "sub/..", "~") takes the panel there, as in Qt, and never
// chooses that folder, even for a panel that may choose folders.
void TestPlFilePanel::aTypedWayToAFolderGoesThereAndChoosesNothing()
{
    QFETCH(QString, panel);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QTemporaryDir work;
    const QString inner = work.filePath(QStringLiteral("Inner"));
    QVERIFY(QDir().mkpath(inner + QStringLiteral("/sub")));

    RealPanel::Shown widgets;
    RealPanel::Watcher watcher;
    PlFilePanel filePanel(panel == QLatin1String("save") ? PlFilePanel::Kind::Save : PlFilePanel::Kind::Open);
    filePanel.setDirectory(inner);
    filePanel.setCanChooseDirectories(true);
    filePanel.setCanChooseFiles(panel != QLatin1String("folders"));
    filePanel.setAsksToReplace(false);
    filePanel.setPrompt(QStringLiteral("Choose"));
    Answer answer;
    const QPointer<QFileDialog> dialog = begin(filePanel, answer);
    QVERIFY(dialog);
    QTRY_VERIFY(RealPanel::rowNamed(dialog, QStringLiteral("sub")).isValid());
    RealPanel::typeName(dialog, typed);
    RealPanel::pressReturn(dialog);

    const QString expected =
        shown == QLatin1String("~") ? QDir::homePath() : QDir(work.path()).filePath(shown);
    QTRY_VERIFY(!dialog || dialog->directory().absolutePath() == QDir::cleanPath(expected));
    QVERIFY(dialog && dialog->isVisible());
    QTest::keyClick(dialog, Qt::Key_Escape);
    QTRY_VERIFY(answer.ended);
    QCOMPARE(answer.code, PlFilePanel::CancelButton);
    QCOMPARE(watcher.titles, QStringList());
}

// "~" is the home folder only where no item has that name.
void TestPlFilePanel::anItemCalledTildeIsChosenByItsName()
{
    QTemporaryDir work;
    const QString tilde = work.filePath(QStringLiteral("~"));
    QFile file(tilde);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    RealPanel::Shown widgets;
    RealPanel::Watcher watcher;
    PlFilePanel panel;
    panel.setDirectory(work.path());
    panel.setCanChooseDirectories(true);
    Answer answer;
    QFileDialog* dialog = begin(panel, answer);
    QVERIFY(dialog);
    QTRY_VERIFY(RealPanel::rowNamed(dialog, QStringLiteral("~")).isValid());
    RealPanel::typeName(dialog, QStringLiteral("~"));
    RealPanel::pressReturn(dialog);
    QTRY_VERIFY(answer.ended);
    QCOMPARE(answer.code, PlFilePanel::OKButton);
    QCOMPARE(answer.paths, QStringList{tilde});
    QCOMPARE(watcher.titles, QStringList());
}

void TestPlFilePanel::aNameRuleAnswerThatIsNoNameIsNotUsed_data()
{
    QTest::addColumn<QString>("ruled"); // what the caller's name rule makes of the typed name
    QTest::addColumn<QString>("used");  // the name the panel answers, in its folder

    QTest::newRow("a name") << "Renamed"
                            << "Renamed";
    QTest::newRow("nothing") << ""
                             << "Typed";
    QTest::newRow("this folder") << "."
                                 << "Typed";
    QTest::newRow("the parent folder") << ".."
                                       << "Typed";
    QTest::newRow("a path") << "../Typed"
                            << "Typed";
}

// The name a save panel's name rule gives takes the typed name's place only when it is a name: a
// rule never turns the answer into the panel's folder, its parent or another folder.
void TestPlFilePanel::aNameRuleAnswerThatIsNoNameIsNotUsed()
{
    QFETCH(QString, ruled);
    QFETCH(QString, used);
    QTemporaryDir work;
    const QString inner = work.filePath(QStringLiteral("Inner"));
    QVERIFY(QDir().mkpath(inner));

    RealPanel::Shown widgets;
    PlFilePanel panel(PlFilePanel::Kind::Save);
    panel.setDirectory(inner);
    panel.setCanChooseDirectories(true);
    panel.setUserEnteredFilename([ruled](const QString&) { return ruled; });
    Answer answer;
    QFileDialog* dialog = begin(panel, answer);
    QVERIFY(dialog);
    RealPanel::typeName(dialog, QStringLiteral("Typed"));
    RealPanel::pressReturn(dialog);
    QTRY_VERIFY(answer.ended);
    QCOMPARE(answer.code, PlFilePanel::OKButton);
    QCOMPARE(answer.paths, QStringList{inner + QLatin1Char('/') + used});
}

PENLOFT_TEST_MAIN(TestPlFilePanel)
#include "tst_plfilepanel.moc"
