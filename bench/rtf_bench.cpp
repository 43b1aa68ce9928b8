// RTF read and write against Qt's own HTML import and export of the same content, for a typical
// journal session (about 2 KB of text) and a document of about 1 MB. Both sides are timed to the
// same depth, from and to a QTextDocument (what the editor shows); the RTF side includes the
// conversion through the attributed string. Prints the time of each and the ratios HTML time /
// RTF time: 1 or more means RTF is at least as fast.
//   rtf_bench [megabytes]   size of the large document (default 1)
#include "PlAttributedString.h"
#include "PlRichText.h"
#include "PlRtfReader.h"
#include "PlRtfWriter.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTextDocument>

#include <cstdio>
#include <functional>

namespace {

// A journal session: a heading, paragraphs with a few styled words, a link, a nested list and a
// small table.
PlAttributedString session(int number)
{
    PlAttributedString text;
    PlCharAttributes body;
    body.family = QStringLiteral("DejaVu Sans");
    body.pointSize = 12;
    PlCharAttributes heading = body;
    heading.bold = true;
    heading.pointSize = 16;
    text.append(QStringLiteral("Session %1: a walk by the river\n").arg(number), heading);
    const QString sentence = QStringLiteral(
        "The morning was grey and still, and the water moved slowly past the old mill where we stopped "
        "for coffee. ");
    PlCharAttributes italic = body;
    italic.italic = true;
    PlCharAttributes coloured = body;
    coloured.foreground = QColor(160, 40, 40);
    coloured.bold = true;
    PlCharAttributes link = body;
    link.link = QStringLiteral("https://example.org/river-walk");
    link.underline = PlLineStyle::Single;
    link.foreground = QColor(Qt::blue);
    PlParagraphAttributes paragraph;
    paragraph.paragraphSpacing = 6;
    for (int p = 0; p < 7; ++p) {
        text.append(sentence + sentence, body, paragraph);
        text.append(QStringLiteral("Café owners"), italic, paragraph);
        text.append(QStringLiteral(" said the "), body, paragraph);
        text.append(QStringLiteral("flood mark"), coloured, paragraph);
        text.append(QStringLiteral(" is from 1947, see "), body, paragraph);
        text.append(QStringLiteral("the town archive"), link, paragraph);
        text.append(QStringLiteral(".\n"), body, paragraph);
    }
    auto outer = std::make_shared<PlTextList>(PlTextList{QStringLiteral("{disc}"), 1});
    auto inner = std::make_shared<PlTextList>(PlTextList{QStringLiteral("{decimal}."), 1});
    PlParagraphAttributes item;
    item.textLists = {outer};
    item.headIndent = 36;
    item.firstLineHeadIndent = 18;
    PlParagraphAttributes innerItem = item;
    innerItem.textLists = {outer, inner};
    innerItem.headIndent = 72;
    text.append(QStringLiteral("Bread and cheese\n"), body, item);
    text.append(QStringLiteral("Two apples\nA thermos of tea\n"), body, innerItem);
    text.append(QStringLiteral("Maps of the north bank\n"), body, item);
    auto table = std::make_shared<PlTextTable>(PlTextTable{2, 2.0, 0.0});
    for (int cell = 0; cell < 4; ++cell) {
        PlParagraphAttributes p;
        PlTextTableBlock block;
        block.table = table;
        block.startingRow = cell / 2;
        block.startingColumn = cell % 2;
        block.borderWidth = 0.5;
        p.textBlocks = {block};
        text.append(cell % 2 ? QStringLiteral("%1 km\n").arg(cell * 3)
                             : QStringLiteral("Stage %1\n").arg(cell),
                    body, p);
    }
    text.append(QStringLiteral("Back home before dark."), body);
    return text;
}

// Milliseconds per call of `work`, repeated for at least `budgetMs` (and at least once).
double timeOf(const std::function<void()>& work, double budgetMs)
{
    QElapsedTimer timer;
    timer.start();
    int runs = 0;
    do {
        work();
        ++runs;
    } while (timer.nsecsElapsed() / 1e6 < budgetMs);
    return timer.nsecsElapsed() / 1e6 / runs;
}

void measure(const char* name, const PlAttributedString& text, double budgetMs)
{
    QTextDocument document;
    PlRichText::toTextDocument(text, &document);
    const QString html = document.toHtml();
    const QByteArray rtf = PlRtfWriter::write(text);

    // Both sides start from and end in what the editor shows, a QTextDocument: the RTF side goes
    // through the attributed string (PlRichText) as the editor's loads and saves do.
    const double rtfWrite =
        timeOf([&] { PlRtfWriter::write(PlRichText::fromTextDocument(&document)); }, budgetMs);
    const double htmlExport = timeOf([&] { document.toHtml(); }, budgetMs);
    const double rtfRead = timeOf(
        [&] {
            QTextDocument imported;
            PlRichText::toTextDocument(PlRtfReader::read(rtf).value_or(PlAttributedString()), &imported);
        },
        budgetMs);
    const double htmlImport = timeOf(
        [&] {
            QTextDocument imported;
            imported.setHtml(html);
        },
        budgetMs);
    // The RTF codec alone, to and from the attributed string.
    const double codecWrite = timeOf([&] { PlRtfWriter::write(text); }, budgetMs);
    const double codecRead = timeOf([&] { PlRtfReader::read(rtf); }, budgetMs);

    std::printf("%s: %d characters, RTF %lld bytes, HTML %lld characters\n", name, text.length(),
                static_cast<long long>(rtf.size()), static_cast<long long>(html.size()));
    std::printf("  QTextDocument to RTF   %9.3f ms   to HTML (toHtml)    %9.3f ms   ratio %.2f\n", rtfWrite,
                htmlExport, htmlExport / rtfWrite);
    std::printf("  RTF to QTextDocument   %9.3f ms   HTML (setHtml)      %9.3f ms   ratio %.2f\n", rtfRead,
                htmlImport, htmlImport / rtfRead);
    std::printf("  (the RTF codec alone, attributed string to and from RTF: write %.3f ms, read %.3f ms)\n",
                codecWrite, codecRead);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const double megabytes = argc > 1 ? qBound(0.01, QByteArray(argv[1]).toDouble(), 100.0) : 1.0;

    const PlAttributedString small = session(1);
    PlAttributedString large;
    for (int n = 1; large.length() < megabytes * 1024 * 1024; ++n)
        large.append(session(n));

    std::printf(
        "Both sides from and to a QTextDocument. Ratios are HTML time / RTF time: 1 or more means RTF "
        "is at least as fast.\n");
    measure("typical session", small, 300);
    measure("large document", large, 0);
    return 0;
}
