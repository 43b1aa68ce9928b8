#include "PenloftTest.h"
#include "PlRtfReader.h"
#include "PlRtfWriter.h"
#include "RichTextSamples.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

QByteArray fixture(const QString& name)
{
    QFile f(QStringLiteral(PENLOFT_FIXTURES_DIR "/rtf/") + name);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// The word comparison of the fixtures' README: words in order, list labels that open a paragraph
// dropped, U+2006, U+00A0 and tabs as spaces, pictures (U+FFFC) as nothing.
QStringList comparableWords(QString text)
{
    static const QRegularExpression label(QStringLiteral("^([0-9]+|[A-Za-z]|[ivxlcdmIVXLCDM]+)[.)]$"));
    static const QString bullets = QStringLiteral("\u2022\u25E6\u25AA\u25A0\u25CB\u25CF\u2013\u2012-\u00B7\u2043\u25C6\u25A1");
    text.replace(QChar(0x2006), u' ').replace(QChar(0x00A0), u' ').replace(u'\t', u' ');
    text.replace(QChar(0x2028), u'\n').replace(QChar(0x2029), u'\n').remove(QChar(0xFFFC));
    QStringList words;
    const QStringList lines = text.split(u'\n');
    for (const QString& line : lines) {
        QStringList lineWords = line.split(u' ', Qt::SkipEmptyParts);
        if (!lineWords.isEmpty()) {
            const QString& first = lineWords.first();
            if ((first.size() == 1 && bullets.contains(first)) || label.match(first).hasMatch())
                lineWords.removeFirst();
        }
        words += lineWords;
    }
    return words;
}

PlAttributedString readFixture(const QString& name)
{
    QString error;
    const auto text = PlRtfReader::read(fixture(name), &error);
    if (!text)
        qWarning("%s: %s", qPrintable(name), qPrintable(error));
    return text.value_or(PlAttributedString());
}

} // namespace

class TestPlRtf : public QObject
{
    Q_OBJECT
private slots:
    void fixturesReadWithTheirText_data();
    void fixturesReadWithTheirText();
    void richTextSurvivesRoundTrip();
};

void TestPlRtf::fixturesReadWithTheirText_data()
{
    QTest::addColumn<QString>("name");
    const QStringList files =
        QDir(QStringLiteral(PENLOFT_FIXTURES_DIR "/rtf")).entryList({QStringLiteral("*.rtf")}, QDir::Files, QDir::Name);
    QVERIFY(files.size() >= 10);
    for (const QString& file : files) {
        const QString name = file.chopped(4);
        QTest::newRow(qPrintable(name)) << name;
    }
}

void TestPlRtf::fixturesReadWithTheirText()
{
    QFETCH(QString, name);
    QString error;
    const auto text = PlRtfReader::read(fixture(name + QStringLiteral(".rtf")), &error);
    QVERIFY2(text, qPrintable(error));
    const QStringList expected = comparableWords(QString::fromUtf8(fixture(name + QStringLiteral(".txt"))));
    const QStringList actual = comparableWords(text->text());
    for (qsizetype i = 0; i < qMin(expected.size(), actual.size()); ++i) {
        if (expected.at(i) != actual.at(i)) {
            QFAIL(qPrintable(QStringLiteral("word %1 differs: expected \"%2\" but read \"%3\" after \"%4\"")
                                 .arg(i)
                                 .arg(expected.at(i), actual.at(i), expected.mid(qMax<qsizetype>(0, i - 6), 6).join(u' '))));
        }
    }
    QCOMPARE(actual.size(), expected.size());
}

void TestPlRtf::richTextSurvivesRoundTrip()
{
    const PlAttributedString original = RichTextSamples::richText(false);
    const QByteArray rtf = PlRtfWriter::write(original);
    QString error;
    const auto back = PlRtfReader::read(rtf, &error);
    QVERIFY2(back, qPrintable(error));
    if (*back != original)
        qWarning("%s\n---\n%s\n---\n%s", rtf.constData(), qPrintable(original.debugDescription()),
                 qPrintable(back->debugDescription()));
    QVERIFY(*back == original);
}

PENLOFT_TEST_MAIN(TestPlRtf)
#include "tst_plrtf.moc"
