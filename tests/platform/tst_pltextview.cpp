// A text view showing another view's document: both edit the one text, the sharer lays it out
// while it shows it, and it lets go before the owner replaces or destroys the document.
#include "PenloftTest.h"
#include "PlAttributedString.h"
#include "PlTextView.h"

#include <QPointer>
#include <QTextDocument>

#include <memory>

class TestPlTextView : public QObject
{
    Q_OBJECT

private slots:
    void sharedDocumentIsLaidOutByTheSharerUntilItLetsGo();
    void sharerLetsGoBeforeTheDocumentGoes_data();
    void sharerLetsGoBeforeTheDocumentGoes();
};

void TestPlTextView::sharedDocumentIsLaidOutByTheSharerUntilItLetsGo()
{
    PlTextView owner;
    // The two views differ in width, 300 against 700, so the document's text width tells which of
    // them is laying it out.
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
    // Typing goes in at the cursor, so it is moved to the end for the words to follow "Dear
    // diary".
    sharer.moveCursor(QTextCursor::End);
    QTest::keyClicks(&sharer, ", today");
    QCOMPARE(owner.toPlainText(), QStringLiteral("Dear diary, today"));

    sharer.stopSharingDocument();
    QVERIFY(sharer.document() != owner.document());
    QVERIFY(sharer.toPlainText().isEmpty());
    QVERIFY(!sharer.documentOwner());
    // The layout goes back to the owner's width without the owner being resized or touched.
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
    // Turns null when the document is destroyed. Both rows must get there, so setting a new text
    // replaces the document and does not refill it.
    QPointer<QTextDocument> shared = owner->document();

    if (destroyOwner)
        owner.reset();
    else
        owner->setAttributedText(PlAttributedString(QStringLiteral("second")));
    QVERIFY(!shared);
    QVERIFY(!sharer.documentOwner());
    // The sharer goes on with a document of its own.
    QTest::keyClicks(&sharer, "still here");
    // Paints at once instead of waiting for the event loop, so a leftover link to the old document
    // would show up here.
    sharer.repaint();
    QCOMPARE(sharer.toPlainText(), QStringLiteral("still here"));
    // In the row where the owner lives on, the typed words must not have reached its new text.
    if (owner)
        QCOMPARE(owner->toPlainText(), QStringLiteral("second"));
}

PENLOFT_TEST_MAIN(TestPlTextView)
#include "tst_pltextview.moc"
