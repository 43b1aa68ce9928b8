// The program as tst_twjournalsignals starts it in a process of its own: penloft's start-up
// exactly as main.cpp runs it; once running, it shows the entry package named first on the
// command line, types the second argument at the end of its text and prints "ready" (an empty
// second argument types nothing and leaves the insertion point at the start, so a long text is
// still being laid out when "ready" comes, and "laid out: no" follows when it is). With
// "--backup <folder>" it then starts a backup into that folder as the menu command does and
// prints "backup running" while rsync runs. When the program has ended it prints whether rsync
// was still running. Any alert, panel or window nobody would answer is reported on standard error.

#include "ReportingResponder.h"
#include "TWBackupManager.h"
#include "TWEntryView.h"
#include "TWJEntryManager.h"
#include "TWJournalApplication.h"
#include "TWLibraryManager.h"
#include "TWMainNib.h"

#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

#include <cstdio>

namespace {

void say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: edited_penloft PACKAGE TEXT [--backup FOLDER]\n");
        return 2;
    }
    TWJournalApplication app(argc, argv);
    ReportingResponder reporter;
    const QString package = QString::fromLocal8Bit(argv[1]);
    const QString text = QString::fromLocal8Bit(argv[2]);
    const QString backup =
        argc > 4 && qstrcmp(argv[3], "--backup") == 0 ? QString::fromLocal8Bit(argv[4]) : QString();

    QTimer::singleShot(0, &app, [&] {
        TWMainNib* nib = app.mainNib();
        nib->libraryManager()->selectEntryAtPath(package);
        TWEntryView* view = nib->entryManager()->viewAtIndex(0);
        if (!view) {
            say("no entry view");
            return;
        }
        if (!text.isEmpty()) {
            view->moveCursor(QTextCursor::End);
            QTest::keyClicks(view, text);
        }
        say("ready");
        // The layout goes from the top down: the last paragraph is laid out last.
        const QTextLayout* last = view->document()->lastBlock().layout();
        if (text.isEmpty() && (!last || last->lineCount() == 0))
            say("laid out: no");
        if (backup.isEmpty())
            return;
        nib->backupManager()->createBackupAtPath(backup, false);
        if (nib->backupManager()->isOperationRunning())
            say("backup running");
    });
    const int code = app.run();
    say(app.mainNib() && app.mainNib()->backupManager()->isOperationRunning() ? "rsync running at exit: yes"
                                                                              : "rsync running at exit: no");
    return code;
}
