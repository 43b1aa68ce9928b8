/*
 * Checks the conversion between QRect or QPoint values and their braced text in both directions.
 * Writing is compared with exact strings, while reading runs over data rows whose `valid` column
 * says whether a value or an empty optional must come back. Qt Test fills the rows from the slot
 * ending in `_data` and then runs the slot of the same base name once per row, so column names and
 * QFETCH names must agree.
 */
#include "PenloftTest.h"
#include "PlRectString.h"

class TestPlRectString : public QObject
{
    Q_OBJECT
private slots:
    void writesTheBracedForm();
    void reads_data();
    void reads();
    void pointsRoundTrip_data();
    void pointsRoundTrip();
};

void TestPlRectString::writesTheBracedForm()
{
    QCOMPARE(PlRectString::fromRect(QRect(0, 0, 120, 200)), QStringLiteral("{{0, 0}, {120, 200}}"));
    QCOMPARE(PlRectString::fromRect(QRect(1000000, 1000000, 80, 5)),
             QStringLiteral("{{1000000, 1000000}, {80, 5}}"));
    QCOMPARE(PlRectString::fromRect(QRect(-3, 7, 0, 0)), QStringLiteral("{{-3, 7}, {0, 0}}"));
}

void TestPlRectString::reads_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QRect>("rect");
    QTest::newRow("written form") << QStringLiteral("{{121, 0}, {280, 200}}") << true
                                  << QRect(121, 0, 280, 200);
    // Numbers are rounded one by one: 0.4 gives 0, 10.5 gives 11 and 120.6 gives 121, while the
    // exponent form 1e2 is read as 100.
    QTest::newRow("reals round") << QStringLiteral("{{0.4, 10.5}, {120.6, 1e2}}") << true
                                 << QRect(0, 11, 121, 100);
    QTest::newRow("loose spacing") << QStringLiteral(" { {1,2} , {3,4} } ") << true << QRect(1, 2, 3, 4);
    QTest::newRow("negative origin") << QStringLiteral("{{-20, -1}, {5, 5}}") << true << QRect(-20, -1, 5, 5);
    QTest::newRow("negative width") << QStringLiteral("{{0, 0}, {-5, 5}}") << false << QRect();
    QTest::newRow("too few numbers") << QStringLiteral("{{0, 0}, {5}}") << false << QRect();
    QTest::newRow("trailing text") << QStringLiteral("{{0, 0}, {5, 5}} x") << false << QRect();
    // 1e300 is a well-formed number, so the refusal here is about the int range of QRect and not
    // about syntax.
    QTest::newRow("out of range") << QStringLiteral("{{0, 0}, {1e300, 5}}") << false << QRect();
    QTest::newRow("empty") << QString() << false << QRect();
}

void TestPlRectString::reads()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QRect, rect);
    const std::optional<QRect> read = PlRectString::toRect(text);
    QCOMPARE(read.has_value(), valid);
    // Refused rows carry a default QRect that is never compared, and an empty optional must not be
    // dereferenced.
    if (valid)
        QCOMPARE(*read, rect);
}

void TestPlRectString::pointsRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QPoint>("point");
    QTest::newRow("written form") << QStringLiteral("{120, -40}") << true << QPoint(120, -40);
    QTest::newRow("reals round") << QStringLiteral("{ 10.6 ,2e1}") << true << QPoint(11, 20);
    QTest::newRow("a rectangle") << QStringLiteral("{{0, 0}, {5, 5}}") << false << QPoint();
    QTest::newRow("one number") << QStringLiteral("{12}") << false << QPoint();
    QTest::newRow("out of range") << QStringLiteral("{1e300, 0}") << false << QPoint();
    QTest::newRow("empty") << QString() << false << QPoint();
}

void TestPlRectString::pointsRoundTrip()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QPoint, point);
    const std::optional<QPoint> read = PlRectString::toPoint(text);
    QCOMPARE(read.has_value(), valid);
    if (valid) {
        QCOMPARE(*read, point);
        // The second trip starts from the point because writing normalises the text: "{ 10.6
        // ,2e1}" reads as (11, 20) and could not come back letter for letter.
        QCOMPARE(PlRectString::toPoint(PlRectString::fromPoint(point)), std::optional<QPoint>(point));
    }
}

PENLOFT_TEST_MAIN(TestPlRectString)
#include "tst_plrectstring.moc"
