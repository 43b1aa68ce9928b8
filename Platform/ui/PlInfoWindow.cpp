/*
 * Fills a read-only text view from an attributed string and searches it from a bar that starts
 * hidden. Buttons, the Return key and window shortcuts end in findNext, which takes its term from
 * the find field and its starting point from the text view's selection, so a match found is where
 * the next search begins. Hiding the bar keeps the term, and the shortcuts go on searching with
 * it.
 */
#include "PlInfoWindow.h"

#include "PlRichText.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

PlInfoWindow::PlInfoWindow(const QString& title, const PlAttributedString& text, QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    resize(450, 600);

    m_textView = new QTextEdit(this);
    m_textView->setObjectName(QStringLiteral("infoTextView"));
    m_textView->setReadOnly(true);
    // Comes after setReadOnly, which sets interaction flags of its own and would replace these.
    m_textView->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_textView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_textView->setFrameShape(QFrame::NoFrame);
    PlRichText::toTextDocument(text, m_textView->document());
    // The first search starts from the cursor, so it has to stand at the top.
    m_textView->moveCursor(QTextCursor::Start);

    m_findBar = new QWidget(this);
    m_findBar->setObjectName(QStringLiteral("findBar"));
    auto* barLayout = new QHBoxLayout(m_findBar);
    barLayout->setContentsMargins(6, 4, 6, 4);
    barLayout->addWidget(new QLabel(tr("Find:"), m_findBar));
    m_findField = new QLineEdit(m_findBar);
    m_findField->setObjectName(QStringLiteral("findField"));
    m_findField->setClearButtonEnabled(true);
    barLayout->addWidget(m_findField, 1);
    auto* previous = new QPushButton(tr("Previous"), m_findBar);
    auto* next = new QPushButton(tr("Next"), m_findBar);
    auto* done = new QPushButton(tr("Done"), m_findBar);
    for (QPushButton* button : {previous, next, done}) {
        button->setAutoDefault(false);
        barLayout->addWidget(button);
    }
    connect(previous, &QPushButton::clicked, this, [this] { findNext(true); });
    connect(next, &QPushButton::clicked, this, [this] { findNext(false); });
    connect(done, &QPushButton::clicked, this, &PlInfoWindow::hideFindBar);
    connect(m_findField, &QLineEdit::returnPressed, this, [this] { findNext(false); });
    m_findBar->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_textView, 1);
    layout->addWidget(m_findBar);

    auto addShortcut = [this](const QKeySequence& keys, auto slot) {
        auto* action = new QAction(this);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, slot);
        addAction(action);
    };
    addShortcut(QKeySequence::Find, [this] { showFindBar(); });
    addShortcut(QKeySequence::FindNext, [this] { findNext(false); });
    addShortcut(QKeySequence::FindPrevious, [this] { findNext(true); });
    addShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Return), [this] { findNext(true); });
    addShortcut(QKeySequence(Qt::Key_Escape), [this] { hideFindBar(); });
}

void PlInfoWindow::showFindBar()
{
    // The bar is shown first, as a hidden field can't take the focus; selecting the old term lets
    // typing replace it.
    m_findBar->show();
    m_findField->setFocus();
    m_findField->selectAll();
}

void PlInfoWindow::hideFindBar()
{
    m_findBar->hide();
    m_textView->setFocus();
}

bool PlInfoWindow::findNext(bool backwards)
{
    const QString term = m_findField->text();
    if (term.isEmpty())
        return false;
    const QTextDocument::FindFlags flags =
        backwards ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    // A forward search starts at the selection's end and a backward one at its start, so the
    // current match is not found again. In "ab ab" with the first "ab" selected, it starts at 2
    // and finds the one at 3.
    QTextCursor found = m_textView->document()->find(term, m_textView->textCursor(), flags);
    if (found.isNull()) {
        // Nothing further on: tries once more from the start, where a new cursor stands, or from
        // the end when going backwards. A lone match is found again this way and counts as found.
        QTextCursor wrapped(m_textView->document());
        if (backwards)
            wrapped.movePosition(QTextCursor::End);
        found = m_textView->document()->find(term, wrapped, flags);
    }
    if (found.isNull())
        return false;
    m_textView->setTextCursor(found);
    m_textView->ensureCursorVisible();
    return true;
}
