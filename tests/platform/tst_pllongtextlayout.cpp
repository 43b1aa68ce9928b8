// The layout of long texts: it places paragraphs where Qt's own layout places them, keeps those
// places right through edits (it lays out again only what an edit touched), lays a text taller
// than Qt's fixed-point positions reach, and a view shows a long text with it.
#include "PenloftTest.h"
#include "PlAttributedString.h"
#include "PlLongTextLayout.h"
#include "PlTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>

#include <functional>
#include <memory>

class TestPlLongTextLayout : public QObject
{
    Q_OBJECT

private slots:
    void paragraphsAreWhereQtsLayoutPutsThem();
    void editsKeepEveryPlaceRight_data();
    void editsKeepEveryPlaceRight();
    void aTextTallerThanFixedPointIsLaidOutAndHit();
    void aTableInALongTextIsLaidOutAsParagraphs();
    void aLongTextInAViewIsLaidOutBetweenEventsAndTyped();
    void aJumpFarDownGivesOnlyTheParagraphsShownLayoutsOfTheirOwn();
    void aTextMadeLongByAPasteGetsTheLongLayout();
};

namespace {

const QString kSentence =
    QStringLiteral("The water moved slowly past the old mill where we stopped for coffee. ");

PlLongTextLayout* giveLongLayout(QTextDocument* document, qreal width)
{
    auto* layout = new PlLongTextLayout(document);
    document->setDocumentLayout(layout);
    document->setTextWidth(width);
    return layout;
}

// Each paragraph's rectangle and its lines' places, to compare two layouts of one text.
QList<QRectF> placesOf(QTextDocument* document)
{
    QList<QRectF> places;
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        places.append(layout->blockBoundingRect(block));
        for (int i = 0; i < block.layout()->lineCount(); ++i)
            places.append(block.layout()->lineAt(i).rect());
    }
    return places;
}

bool closeTo(const QList<QRectF>& ours, const QList<QRectF>& theirs, QString* difference)
{
    if (ours.size() != theirs.size()) {
        *difference = QStringLiteral("%1 places against %2").arg(ours.size()).arg(theirs.size());
        return false;
    }
    const auto near = [](qreal a, qreal b) { return std::abs(a - b) < 1.01; };
    for (qsizetype i = 0; i < ours.size(); ++i) {
        const QRectF a = ours.at(i);
        const QRectF b = theirs.at(i);
        if (!near(a.x(), b.x()) || !near(a.y(), b.y()) || !near(a.width(), b.width()) ||
            !near(a.height(), b.height())) {
            QDebug(difference) << "place" << i << a << "against" << b;
            return false;
        }
    }
    return true;
}

void appendParagraph(QTextCursor& cursor, const QTextBlockFormat& format, const QString& text)
{
    cursor.insertBlock(format);
    cursor.insertText(text);
}

// Shows 150,000 short lines in a view of 500 by 400; `layout` is the long layout the view gave
// the text, or null.
void showLongText(PlTextView& view, PlLongTextLayout** layout)
{
    QString text;
    for (int i = 0; i < 150000; ++i)
        text += QStringLiteral("Line %1 of a long text\n").arg(i);
    view.resize(500, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.setAttributedText(PlAttributedString(text));
    *layout = qobject_cast<PlLongTextLayout*>(view.document()->documentLayout());
}

} // namespace

// Margins, indents, line heights, alignment, lists, tabs and a right-to-left paragraph: every
// paragraph and every line is where Qt's layout puts it, at two widths.
void TestPlLongTextLayout::paragraphsAreWhereQtsLayoutPutsThem()
{
    QTextDocument theirs;
    QTextCursor cursor(&theirs);
    cursor.insertText(kSentence.repeated(4));
    QTextBlockFormat format;
    format.setTopMargin(10);
    format.setBottomMargin(20);
    appendParagraph(cursor, format, kSentence.repeated(3));
    appendParagraph(cursor, QTextBlockFormat(), QStringLiteral("After the margins."));
    format = QTextBlockFormat();
    format.setIndent(2);
    format.setLeftMargin(30);
    format.setRightMargin(12);
    format.setTextIndent(-15);
    appendParagraph(cursor, format, kSentence.repeated(3));
    for (const Qt::Alignment alignment : {Qt::Alignment(Qt::AlignRight | Qt::AlignAbsolute),
                                          Qt::Alignment(Qt::AlignHCenter), Qt::Alignment(Qt::AlignJustify)}) {
        format = QTextBlockFormat();
        format.setAlignment(alignment);
        appendParagraph(cursor, format, kSentence.repeated(2));
    }
    const std::pair<qreal, QTextBlockFormat::LineHeightTypes> heights[] = {
        {150, QTextBlockFormat::ProportionalHeight},
        {30, QTextBlockFormat::FixedHeight},
        {40, QTextBlockFormat::MinimumHeight},
        {8, QTextBlockFormat::LineDistanceHeight},
    };
    for (const auto& [height, type] : heights) {
        format = QTextBlockFormat();
        format.setLineHeight(height, type);
        appendParagraph(cursor, format, kSentence.repeated(3));
    }
    format = QTextBlockFormat();
    format.setTabPositions(
        {QTextOption::Tab(80, QTextOption::LeftTab), QTextOption::Tab(260, QTextOption::RightTab)});
    appendParagraph(cursor, format, QStringLiteral("one\ttwo\tthree"));
    appendParagraph(cursor, QTextBlockFormat(), QStringLiteral("First item ") + kSentence);
    cursor.createList(QTextListFormat::ListDisc);
    appendParagraph(cursor, cursor.blockFormat(), QStringLiteral("Second item"));
    QTextListFormat numbered;
    numbered.setStyle(QTextListFormat::ListDecimal);
    numbered.setIndent(2);
    cursor.insertBlock(QTextBlockFormat());
    cursor.insertList(numbered);
    cursor.insertText(QStringLiteral("A numbered item ") + kSentence);
    cursor.insertBlock(QTextBlockFormat());
    cursor.insertText(QString::fromUtf8("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d ") +
                      QStringLiteral("and some more text ").repeated(6));
    appendParagraph(cursor, QTextBlockFormat(), QString());

    std::unique_ptr<QTextDocument> ours(theirs.clone());
    PlLongTextLayout* layout = giveLongLayout(ours.get(), 420);
    for (const qreal width : {420.0, 260.0}) {
        theirs.setTextWidth(width);
        ours->setTextWidth(width);
        // Laid out between events, the paragraphs only measured, not each in a layout of its own.
        QTRY_VERIFY(layout->isLaidOut());
        QCOMPARE(ours->firstBlock().layout()->lineCount(), 0);
        QVERIFY(std::abs(layout->documentSize().height() - theirs.documentLayout()->documentSize().height()) <
                1.01);
        QString difference;
        QVERIFY2(closeTo(placesOf(ours.get()), placesOf(&theirs), &difference), qPrintable(difference));
        QVERIFY(std::abs(ours->documentLayout()->documentSize().height() -
                         theirs.documentLayout()->documentSize().height()) < 1.01);
    }
}

void TestPlLongTextLayout::editsKeepEveryPlaceRight_data()
{
    QTest::addColumn<int>("laidOutBefore");
    QTest::addColumn<std::function<void(QTextCursor&)>>("edit");
    const auto at = [](int block, int offset, QTextCursor& cursor) {
        cursor.setPosition(cursor.document()->findBlockByNumber(block).position() + offset);
    };
    const auto typing = [at](QTextCursor& cursor) {
        at(300, 5, cursor);
        cursor.insertText(QStringLiteral("more words that make this paragraph wrap once more "));
    };
    QTest::newRow("typing that makes a paragraph taller") << -1 << std::function<void(QTextCursor&)>(typing);
    QTest::newRow("typing below the part laid out") << 200 << std::function<void(QTextCursor&)>(typing);
    // Enter in the middle, at the end and at the start of a paragraph, and at the text's end.
    const std::pair<const char*, int> enters[] = {{"Enter in a paragraph", 20},
                                                  {"Enter at a paragraph's end", 12},
                                                  {"Enter at a paragraph's start", 0}};
    for (const auto& [name, offset] : enters) {
        QTest::newRow(name) << -1 << std::function<void(QTextCursor&)>([at, offset](QTextCursor& cursor) {
            at(11, offset, cursor);
            cursor.insertBlock();
        });
    }
    QTest::newRow("Enter at the text's end")
        << -1 << std::function<void(QTextCursor&)>([](QTextCursor& cursor) {
               cursor.movePosition(QTextCursor::End);
               cursor.insertBlock();
           });
    QTest::newRow("typing at the text's end")
        << -1 << std::function<void(QTextCursor&)>([](QTextCursor& cursor) {
               cursor.movePosition(QTextCursor::End);
               cursor.insertText(kSentence.repeated(2));
           });
    QTest::newRow("a paste ending in a new paragraph")
        << -1 << std::function<void(QTextCursor&)>([at](QTextCursor& cursor) {
               at(60, 4, cursor);
               cursor.insertText(QStringLiteral("one\ntwo ") + kSentence.repeated(3) + QStringLiteral("\n"));
           });
    QTest::newRow("two paragraphs joined")
        << -1 << std::function<void(QTextCursor&)>([at](QTextCursor& cursor) {
               at(71, 0, cursor);
               cursor.deletePreviousChar();
           });
    QTest::newRow("whole paragraphs deleted")
        << -1 << std::function<void(QTextCursor&)>([at](QTextCursor& cursor) {
               at(80, 0, cursor);
               const int anchor = cursor.position();
               at(84, 0, cursor);
               cursor.setPosition(anchor, QTextCursor::KeepAnchor);
               cursor.removeSelectedText();
           });
    QTest::newRow("the last paragraphs deleted")
        << -1 << std::function<void(QTextCursor&)>([at](QTextCursor& cursor) {
               at(2995, 0, cursor);
               cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
               cursor.removeSelectedText();
           });
    QTest::newRow("three pasted paragraphs")
        << 900 << std::function<void(QTextCursor&)>([at](QTextCursor& cursor) {
               at(899, 3, cursor);
               cursor.insertText(QStringLiteral("one\ntwo ") + kSentence.repeated(3) +
                                 QStringLiteral("\nthree"));
           });
    QTest::newRow("paragraphs deleted across the part laid out")
        << 500 << std::function<void(QTextCursor&)>([at](QTextCursor& cursor) {
               at(495, 2, cursor);
               const int anchor = cursor.position();
               at(510, 4, cursor);
               cursor.setPosition(anchor, QTextCursor::KeepAnchor);
               cursor.removeSelectedText();
           });
    QTest::newRow("a margin set") << -1 << std::function<void(QTextCursor&)>([at](QTextCursor& cursor) {
        at(40, 0, cursor);
        QTextBlockFormat format;
        format.setTopMargin(25);
        format.setBottomMargin(9);
        cursor.mergeBlockFormat(format);
    });
    QTest::newRow("thousands of paragraphs replaced")
        << -1 << std::function<void(QTextCursor&)>([at](QTextCursor& cursor) {
               at(100, 0, cursor);
               const int anchor = cursor.position();
               at(2900, 0, cursor);
               cursor.setPosition(anchor, QTextCursor::KeepAnchor);
               cursor.insertText(QStringLiteral("short\n").repeated(2500));
           });
}

// After an edit, in the part laid out or below it, every place is where a layout of the edited
// text from scratch puts it.
void TestPlLongTextLayout::editsKeepEveryPlaceRight()
{
    QFETCH(int, laidOutBefore);
    QFETCH(std::function<void(QTextCursor&)>, edit);
    QTextDocument document;
    QString text;
    for (int i = 0; i < 3000; ++i)
        text +=
            (i % 7 == 0 ? kSentence.repeated(3) : QStringLiteral("Paragraph %1").arg(i)) + QLatin1Char('\n');
    document.setPlainText(text);
    PlLongTextLayout* layout = giveLongLayout(&document, 400);
    const QTextBlock reached =
        laidOutBefore < 0 ? document.lastBlock() : document.findBlockByNumber(laidOutBefore);
    layout->blockBoundingRect(reached);
    QCOMPARE(layout->laidOutBlockCount(), reached.blockNumber() + 1);
    // The first paragraph, far above every edit, drawn: it keeps its layout unless the edit starts
    // the whole layout over.
    layout->blockBoundingRect(document.firstBlock());

    QTextCursor cursor(&document);
    edit(cursor);
    QVERIFY2(document.firstBlock().layout()->lineCount() > 0,
             "the edit laid the text out again from the top");
    std::unique_ptr<QTextDocument> fresh(document.clone());
    giveLongLayout(fresh.get(), 400);
    QString difference;
    QVERIFY2(closeTo(placesOf(&document), placesOf(fresh.get()), &difference), qPrintable(difference));
    QVERIFY(layout->isLaidOut());
    QCOMPARE(layout->documentSize(), fresh->documentLayout()->documentSize());
}

// Paragraphs of 2,000 pixels each: the text ends near 40 million pixels down, past the 33.5
// million that fixed-point positions hold. The last paragraphs are placed, hit and drawn there.
void TestPlLongTextLayout::aTextTallerThanFixedPointIsLaidOutAndHit()
{
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextBlockFormat tall;
    tall.setLineHeight(2000, QTextBlockFormat::FixedHeight);
    cursor.setBlockFormat(tall);
    constexpr int count = 20000;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            cursor.insertBlock();
        cursor.insertText(QStringLiteral("Paragraph %1").arg(i));
    }
    PlLongTextLayout* layout = giveLongLayout(&document, 400);
    const QTextBlock last = document.lastBlock();
    const QRectF lastPlace = layout->blockBoundingRect(last);
    QVERIFY(layout->isLaidOut());
    QVERIFY2(lastPlace.top() > 39e6, qPrintable(QString::number(lastPlace.top())));
    QCOMPARE(lastPlace.top() - layout->blockBoundingRect(document.findBlockByNumber(count - 2)).top(),
             2000.0);
    QCOMPARE(layout->documentSize().height(), lastPlace.top() + 2000 + document.documentMargin());

    const QTextBlock before = document.findBlockByNumber(count - 3);
    const QRectF place = layout->blockBoundingRect(before);
    const int hit =
        layout->hitTest(QPointF(place.left() + 2, place.top() + place.height() / 2), Qt::FuzzyHit);
    QVERIFY2(hit >= before.position() && hit < before.position() + before.length(),
             qPrintable(QString::number(hit)));
    QCOMPARE(layout->hitTest(QPointF(place.right() + 50, place.top() + 5), Qt::ExactHit), -1);

    // Drawn at its place: the text's pixels are in the image of that stretch.
    QImage image(400, 2000, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.translate(0, -place.top());
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, Qt::black);
    context.clip = QRectF(0, place.top(), 400, 2000);
    layout->draw(&painter, context);
    painter.end();
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 100 ? 1 : 0;
    QVERIFY2(dark > 20, qPrintable(QString::number(dark)));
}

// A table in a text long enough for the long layout: its cells are laid out one below the other,
// each drawn and hit where it is placed, and the text after it follows.
void TestPlLongTextLayout::aTableInALongTextIsLaidOutAsParagraphs()
{
    QTextDocument document;
    document.setPlainText(QStringLiteral("A line before the table\n").repeated(120000));
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    QTextTable* table = cursor.insertTable(2, 2);
    table->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("top left"));
    table->cellAt(1, 1).firstCursorPosition().insertText(QStringLiteral("bottom right"));
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("After the table"));
    QVERIFY(PlLongTextLayout::suits(&document));
    PlLongTextLayout* layout = giveLongLayout(&document, 400);

    const QTextBlock topLeft = table->cellAt(0, 0).firstCursorPosition().block();
    const QTextBlock bottomRight = table->cellAt(1, 1).firstCursorPosition().block();
    const QRectF first = layout->blockBoundingRect(topLeft);
    const QRectF last = layout->blockBoundingRect(bottomRight);
    const QRectF after = layout->blockBoundingRect(document.lastBlock());
    QVERIFY(layout->isLaidOut());
    QVERIFY(first.isValid() && first.top() > 120000 * 10);
    QVERIFY(last.top() > first.bottom());
    QVERIFY(after.top() >= last.bottom());
    const int hit = layout->hitTest(QPointF(last.left() + 3, last.center().y()), Qt::FuzzyHit);
    QCOMPARE(document.findBlock(hit), bottomRight);
}

// A text of more paragraphs than Qt's layout handles well gets the long layout in a view; it is
// shown before it is laid out, the rest is laid out while events run, and typing at its end,
// before the layout got there, lands at the end.
void TestPlLongTextLayout::aLongTextInAViewIsLaidOutBetweenEventsAndTyped()
{
    PlTextView view;
    PlLongTextLayout* layout = nullptr;
    showLongText(view, &layout);
    QVERIFY(layout);
    // The scroll bar counts the whole text long before it is laid out, at the height of what is.
    QTRY_VERIFY(view.verticalScrollBar()->maximum() > 150000 * 10);
    QVERIFY(!layout->isLaidOut());

    view.setFocus();
    view.moveCursor(QTextCursor::End);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("the end"));
    QVERIFY(view.toPlainText().endsWith(QStringLiteral("Line 149999 of a long text\nthe end")));
    QTRY_VERIFY_WITH_TIMEOUT(layout->isLaidOut(), 60000);
    const QRectF last = layout->blockBoundingRect(view.document()->lastBlock());
    const int caretTop = view.cursorRect().top() + view.verticalScrollBar()->value();
    QVERIFY2(std::abs(caretTop - last.top()) <= 1,
             qPrintable(QStringLiteral("%1 %2").arg(caretTop).arg(last.top())));
}

// The scroll bar dragged far below the part laid out: the paragraphs above the view are measured
// on the way down, and only those drawn get a layout of their own (about 450 bytes each, kept for
// as long as the paragraph lives).
void TestPlLongTextLayout::aJumpFarDownGivesOnlyTheParagraphsShownLayoutsOfTheirOwn()
{
    PlTextView view;
    PlLongTextLayout* layout = nullptr;
    showLongText(view, &layout);
    QVERIFY(layout);
    QScrollBar* vertical = view.verticalScrollBar();
    QTRY_VERIFY(vertical->maximum() > 150000 * 10);
    const int laidOutBefore = layout->laidOutBlockCount();
    QVERIFY(laidOutBefore < 20000);

    // Some 60,000 to 70,000 lines down, well inside the text.
    vertical->setValue(1000000);
    view.viewport()->repaint();
    const int shownTop = view.cursorForPosition(QPoint(0, 0)).blockNumber();
    QVERIFY2(shownTop > laidOutBefore + 10000, qPrintable(QString::number(shownTop)));
    int ownLayouts = 0;
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next())
        ownLayouts += block.layout()->lineCount() > 0 ? 1 : 0;
    // The view shows some 30 lines: those drawn before the jump and after it.
    QVERIFY2(ownLayouts < 100, qPrintable(QString::number(ownLayouts)));
}

// Ctrl+V of a book into a short text: the view takes the long layout before Qt's layout sees the
// pasted text, which it would lay out at once.
void TestPlLongTextLayout::aTextMadeLongByAPasteGetsTheLongLayout()
{
    PlTextView view;
    view.resize(500, 400);
    view.setAttributedText(PlAttributedString(QStringLiteral("Before the book. ")));
    view.show();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    QVERIFY(!qobject_cast<PlLongTextLayout*>(view.document()->documentLayout()));
    QString book;
    for (int i = 0; i < 120000; ++i)
        book += QStringLiteral("Line %1 of a pasted book\n").arg(i);
    QApplication::clipboard()->setText(book);
    view.setFocus();
    view.moveCursor(QTextCursor::End);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);

    auto* layout = qobject_cast<PlLongTextLayout*>(view.document()->documentLayout());
    QVERIFY(layout);
    QCOMPARE(view.toPlainText(), QStringLiteral("Before the book. ") + book);
    QTRY_VERIFY_WITH_TIMEOUT(layout->isLaidOut(), 60000);
    QCOMPARE(layout->laidOutBlockCount(), view.document()->blockCount());
}

PENLOFT_TEST_MAIN(TestPlLongTextLayout)
#include "tst_pllongtextlayout.moc"
