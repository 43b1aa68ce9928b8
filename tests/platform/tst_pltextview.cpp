// A text view showing another view's document: both edit the one text, the sharer lays it out
// while it shows it, and it lets go before the owner replaces or destroys the document. A long
// text is laid out once: a scroll bar that comes when needed does not start the layout over.
#include "PenloftTest.h"
#include "PlAttributedString.h"
#include "PlTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <memory>

class TestPlTextView : public QObject
{
    Q_OBJECT

private slots:
    void sharedDocumentIsLaidOutByTheSharerUntilItLetsGo();
    void sharerLetsGoBeforeTheDocumentGoes_data();
    void sharerLetsGoBeforeTheDocumentGoes();
    void aScrollBarThatComesWhenNeededKeepsTheWrapWidth_data();
    void aScrollBarThatComesWhenNeededKeepsTheWrapWidth();
};

void TestPlTextView::sharedDocumentIsLaidOutByTheSharerUntilItLetsGo()
{
    PlTextView owner;
    owner.resize(300, 200);
    owner.setAttributedText(PlAttributedString(QStringLiteral("Dear diary")));
    owner.show();
    PlTextView sharer;
    sharer.resize(700, 500);
    sharer.show();

    sharer.shareDocumentOf(&owner);
    QCOMPARE(sharer.document(), owner.document());
    QCOMPARE(sharer.documentOwner(), &owner);
    QCOMPARE(owner.document()->textWidth(), qreal(sharer.lineWrapColumnOrWidth()));
    sharer.moveCursor(QTextCursor::End);
    QTest::keyClicks(&sharer, ", today");
    QCOMPARE(owner.toPlainText(), QStringLiteral("Dear diary, today"));

    sharer.stopSharingDocument();
    QVERIFY(sharer.document() != owner.document());
    QVERIFY(sharer.toPlainText().isEmpty());
    QVERIFY(!sharer.documentOwner());
    QCOMPARE(owner.document()->textWidth(), qreal(owner.lineWrapColumnOrWidth()));
    QCOMPARE(owner.toPlainText(), QStringLiteral("Dear diary, today"));
}

void TestPlTextView::sharerLetsGoBeforeTheDocumentGoes_data()
{
    QTest::addColumn<bool>("destroyOwner");
    QTest::newRow("the owner shows another text") << false;
    QTest::newRow("the owner is destroyed") << true;
}

void TestPlTextView::sharerLetsGoBeforeTheDocumentGoes()
{
    QFETCH(bool, destroyOwner);
    auto owner = std::make_unique<PlTextView>();
    owner->setAttributedText(PlAttributedString(QStringLiteral("first")));
    PlTextView sharer;
    sharer.resize(400, 300);
    sharer.show();
    sharer.shareDocumentOf(owner.get());
    QPointer<QTextDocument> shared = owner->document();

    if (destroyOwner)
        owner.reset();
    else
        owner->setAttributedText(PlAttributedString(QStringLiteral("second")));
    QVERIFY(!shared);
    QVERIFY(!sharer.documentOwner());
    // The sharer goes on with a document of its own.
    QTest::keyClicks(&sharer, "still here");
    sharer.repaint();
    QCOMPARE(sharer.toPlainText(), QStringLiteral("still here"));
    if (owner)
        QCOMPARE(owner->toPlainText(), QStringLiteral("second"));
}

void TestPlTextView::aScrollBarThatComesWhenNeededKeepsTheWrapWidth_data()
{
    QTest::addColumn<qreal>("scale");
    QTest::newRow("at its own size") << 1.0;
    QTest::newRow("zoomed") << 1.5;
}

void TestPlTextView::aScrollBarThatComesWhenNeededKeepsTheWrapWidth()
{
    QFETCH(qreal, scale);
    PlTextView view;
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.resize(400, 300);
    view.setViewScale(scale);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(!view.verticalScrollBar()->isVisible());
    const int width = view.lineWrapColumnOrWidth();
    QCOMPARE(view.document()->textWidth(), qreal(width));

    // Every change of the document's width starts its layout over from the top.
    int widthChanges = 0;
    const auto watchWidth = [&] {
        connect(view.document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, &view,
                [&, last = view.document()->textWidth()]() mutable {
                    if (view.document()->textWidth() != last)
                        ++widthChanges;
                    last = view.document()->textWidth();
                });
    };
    QString text;
    for (int i = 0; i < 4000; ++i)
        text += QStringLiteral("Paragraph %1 of a long session, long enough to wrap once or twice.\n").arg(i);
    view.setAttributedText(PlAttributedString(text));
    watchWidth();
    QTRY_VERIFY(view.verticalScrollBar()->isVisible());
    QTRY_VERIFY(view.document()->lastBlock().layout()->lineCount() > 0);
    QCOMPARE(view.lineWrapColumnOrWidth(), width);
    QCOMPARE(view.document()->textWidth(), qreal(width));
    QCOMPARE(widthChanges, 0);

    // Going back to a short text hides the bar, and the width stays.
    view.setAttributedText(PlAttributedString(QStringLiteral("short")));
    QTRY_VERIFY(!view.verticalScrollBar()->isVisible());
    QCOMPARE(view.lineWrapColumnOrWidth(), width);
}

PENLOFT_TEST_MAIN(TestPlTextView)
#include "tst_pltextview.moc"
