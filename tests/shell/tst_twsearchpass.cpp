/*
 * Checks journal search from single functions up to whole passes. The matcher, excerpt builder,
 * tag filter and folder walk are called directly, while the pass tests write entries into a
 * temporary folder, start a TWSearchPass and wait for its finished signal before taking hits. Qt
 * Test calls init before and cleanup after each test function and each data row, so folder, alert
 * responder and keychain backend are replaced every time. Table tests come in pairs: the _data
 * function fills the rows, and the function of the same name without the suffix runs once per row.
 */
#include "PenloftTest.h"
#include "PlAlertResponder.h"
#include "PlKeychainMemory.h"
#include "PlUserDefaults.h"
#include "SearchTestSupport.h"
#include "TWKeychainUtil.h"
#include "TWSearchPass.h"

#include <QSignalSpy>
#include <QTemporaryDir>

using SearchTest::EntryContents;

class TestTWSearchPass : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void scanFindsNonOverlappingMatches_data();
    void scanFindsNonOverlappingMatches();
    void replaceCheckFindsOnlyTheSameMatch();
    void excerptSurroundsTheMatch_data();
    void excerptSurroundsTheMatch();
    void tagFilterFollowsItsMode_data();
    void tagFilterFollowsItsMode();
    void walkSkipsReservedLockedAndLinkedFolders();
    void lockedCurrentJournalIsNotSearched();
    void emptyOrMissingFolderIsNeverWalked();
    void passRecordsTextsTitlesAndNotesInOrder();
    void phoneJournalNameLosesItsPrefix();
    void encryptedTextsAskForTheKeyOnce();
    void undecryptableTextsAreCountedAndSkipped();
    void runawayPatternIsCountedNotMissed();
    void badPatternStartsNothing();
    void stopKeepsHitsFoundSoFar();

private:
    // Returns the hits in hitLessThan order, or an empty list if the pass refuses to start. With
    // keep set, a pass that started is handed to the caller, who must delete it; after a refused
    // start keep is left untouched, so callers initialise it to null and check it.
    QList<TWSearchHit> runPass(const TWSearchQuery& query, const QString& folder,
                               TWSearchPass** keep = nullptr);

    // Destroying a QTemporaryDir deletes its folder, so the assignment in init also removes what
    // the previous test wrote.
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<PlAlertResponder> m_responder;
};

// The encryption tests store this string in the keychain, and the key provider of the first one
// derives its bytes from the same string; the two must agree or nothing decrypts.
static const QString kKey = QStringLiteral("6B1C2F0A-93D4-4E55-8A7B-0C1D2E3F4A5B");

// The defaults give a plain, case-insensitive search for any occurrence in entry texts. Type 1
// means a regular expression and options 2 an exact-case search. The components are bits: 1 for
// texts, 2 for notes, 4 for titles. They don't follow the numbering of a hit's kind, where titles
// are 1 and notes 2.
static TWSearchQuery query(const QString& term, int type = 0, unsigned options = 1, int criterion = 0,
                           unsigned components = 1)
{
    TWSearchQuery q;
    q.term = term;
    q.searchType = type;
    q.options = options;
    q.matchCriterion = criterion;
    q.components = components;
    return q;
}

// Flattens a scan into "location+length" pairs parted by blanks, so one string in a data row
// states the whole result: "0+2 2+2" is two matches of two units each. No matches give an empty
// string.
static QString describe(const TWSearchMatcher::Scan& scan)
{
    QStringList parts;
    for (const auto& [location, length] : scan.matches)
        parts << QStringLiteral("%1+%2").arg(location).arg(length);
    return parts.join(QLatin1Char(' '));
}

void TestTWSearchPass::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    m_responder = std::make_unique<PlAlertResponder>();
    PlKeychain::setBackend(std::make_unique<PlKeychainMemory>());
    // Shortened for the length of one test; cleanup sets 5 seconds again.
    PlKeychain::setCallTimeout(std::chrono::milliseconds(200));
}

void TestTWSearchPass::cleanup()
{
    // An alert that no test announced counts as a failure. The list has to be read before the
    // reset below destroys the responder.
    QVERIFY(m_responder->unexpectedAlerts().isEmpty());
    m_responder.reset();
    PlKeychain::setBackend(nullptr);
    PlKeychain::setCallTimeout(std::chrono::seconds(5));
}

QList<TWSearchHit> TestTWSearchPass::runPass(const TWSearchQuery& q, const QString& folder,
                                             TWSearchPass** keep)
{
    // The test object is the parent, so a pass that leaves through the early return below is still
    // deleted with it.
    auto* pass = new TWSearchPass(q, folder, this);
    pass->setThreadCount(3);
    // The spy has to be connected before start, or a quick pass could finish unnoticed and the
    // wait would run its full ten seconds.
    QSignalSpy finished(pass, &TWSearchPass::finished);
    if (!pass->start())
        return {};
    // The wait runs an event loop. A timeout only warns here; the hits taken so far go back to the
    // caller, whose comparisons then decide.
    if (!finished.wait(10000))
        qWarning("the pass did not finish");
    QList<TWSearchHit> hits = pass->takeHits();
    // Hits from several threads arrive in no fixed order, so they are sorted before a test
    // compares positions in the list.
    std::sort(hits.begin(), hits.end(), TWSearchPass::hitLessThan);
    if (keep)
        *keep = pass;
    else
        delete pass;
    return hits;
}

void TestTWSearchPass::scanFindsNonOverlappingMatches_data()
{
    QTest::addColumn<QString>("term");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("options");
    QTest::addColumn<int>("criterion");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // An overlapping search would also report 1+2. Resuming at unit 2, the end of the first match,
    // leaves just the pairs at 0 and 2.
    QTest::newRow("scan resumes at a match's end") << "aa" << 0 << 1 << 0 << "aaaa"
                                                   << "0+2 2+2";
    QTest::newRow("regex too") << "aa" << 1 << 1 << 0 << "aaaa"
                               << "0+2 2+2";
    // At unit 0 the pattern matches nothing, with length zero. That match is not reported and ends
    // the scan, so the "xx" at unit 1 is not found either.
    QTest::newRow("an empty match ends the scan") << "x*" << 1 << 1 << 0 << "axxb xx"
                                                  << "";
    QTest::newRow("dot crosses a line feed") << "a.b" << 1 << 1 << 0 << "a\nb"
                                             << "0+3";
    QTest::newRow("plain, case-insensitive") << "Cat" << 0 << 1 << 0 << "cat Cat"
                                             << "0+3 4+3";
    QTest::newRow("plain, exact") << "Cat" << 0 << 2 << 0 << "cat Cat"
                                  << "4+3";
    QTest::newRow("regex, case-insensitive") << "c.t" << 1 << 1 << 0 << "CAT cat"
                                             << "0+3 4+3";
    // The value 2 has bit 1 set, which makes the regex case-sensitive; the row above passes 1,
    // with that bit clear, and finds "CAT" as well.
    QTest::newRow("regex, exact (only bit 1 counts)") << "c.t" << 1 << 2 << 0 << "CAT cat"
                                                      << "4+3";
    QTest::newRow("accented capital, plain") << "é" << 0 << 1 << 0 << "Été"
                                             << "0+1 2+1";
    QTest::newRow("accented capital, regex") << "é" << 1 << 1 << 0 << "Été"
                                             << "0+1 2+1";
    // The text holds a plain e followed by a combining accent, two units, while the term is the
    // single composed letter. Nothing is normalised before comparing.
    QTest::newRow("a decomposed spelling is another text") << "é" << 0 << 1 << 0 << "e\u0301te"
                                                           << "";
    // This row and the next three share one text, where "cat" stands at 3, inside "concat", and at
    // 7, as a word of its own. Criterion 0 takes both, 1 and 2 only the one at 7, and 3 both
    // again, since "concat" also ends in "cat".
    QTest::newRow("any occurrence") << "cat" << 0 << 1 << 0 << "concat cat."
                                    << "3+3 7+3";
    QTest::newRow("whole word") << "cat" << 0 << 1 << 1 << "concat cat."
                                << "7+3";
    QTest::newRow("start of a word") << "cat" << 0 << 1 << 2 << "concat cat."
                                     << "7+3";
    QTest::newRow("end of a word") << "cat" << 0 << 1 << 3 << "concat cat."
                                   << "3+3 7+3";
    QTest::newRow("start of the text starts a word") << "cat" << 0 << 1 << 2 << "cats"
                                                     << "0+3";
    // The emoji takes two UTF-16 units, so the match starts at 2 although just one visible
    // character precedes it. Locations are QString indexes, not character counts.
    QTest::newRow("UTF-16 units after a surrogate pair")
        << "cat" << 0 << 1 << 0 << QStringLiteral("\U0001F431cat") << "2+3";
    // The match at 2 needs the "a" at 1 as its look-behind, and that letter was already consumed
    // by the match before. Scanning a cut-off remainder of the text instead of moving an offset
    // would lose it.
    QTest::newRow("look-behind sees the text before p") << "(?<=a)a" << 1 << 1 << 0 << "aaa"
                                                        << "1+1 2+1";
}

void TestTWSearchPass::scanFindsNonOverlappingMatches()
{
    QFETCH(QString, term);
    QFETCH(int, type);
    QFETCH(int, options);
    QFETCH(int, criterion);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const TWSearchMatcher matcher(query(term, type, unsigned(options), criterion));
    QVERIFY(matcher.isValid());
    QCOMPARE(describe(matcher.scan(text)), expected);
}

// matchesAt answers whether a hit found earlier still stands at the same place with the same
// length, under the same case and word rules, even if the text has changed since.
void TestTWSearchPass::replaceCheckFindsOnlyTheSameMatch()
{
    const TWSearchMatcher whole(query(QStringLiteral("cat"), 0, 1, 1));
    const QString text = QStringLiteral("concat cat.");
    QVERIFY(whole.matchesAt(text, 7, 3));
    QVERIFY(!whole.matchesAt(text, 3, 3)); // there, but not a whole word
    QVERIFY(!whole.matchesAt(QStringLiteral("concat dog."), 7, 3));
    QVERIFY(!whole.matchesAt(text, 7, 4));
    // The text has 11 units, so 9 + 3 runs one past its end; the answer must be no rather than a
    // read out of range.
    QVERIFY(!whole.matchesAt(text, 9, 3)); // past the end
    const TWSearchMatcher regex(query(QStringLiteral("a+"), 1));
    // From unit 1 the pattern takes both letters, exactly the length asked for. In the next check
    // it would take three, so a recorded length of 2 no longer describes the match.
    QVERIFY(regex.matchesAt(QStringLiteral("baa"), 1, 2));
    QVERIFY(!regex.matchesAt(QStringLiteral("baaa"), 1, 2)); // the pattern would take more now
}

// The expected numbers follow one rule: the excerpt starts 30 units before the match, or at 0, and
// runs for the match length plus 70, or to the end of the text. With a match of 3 that is at most
// 73.
void TestTWSearchPass::excerptSurroundsTheMatch_data()
{
    QTest::addColumn<int>("textLength");
    QTest::addColumn<int>("location");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("bold");

    // Location 10 leaves no room for 30 units in front, so the start is held at 0. The length
    // stays 73, which gives the unused units to the far side.
    QTest::newRow("near the start") << 200 << 10 << 0 << 73 << 10;
    QTest::newRow("in the middle") << 200 << 100 << 70 << 73 << 30;
    // The start is 190 - 30 = 160 and only 200 - 160 = 40 units remain, so the length shrinks
    // while the bold part stays at 30.
    QTest::newRow("cut at the end") << 200 << 190 << 160 << 40 << 30;
    QTest::newRow("short text") << 5 << 1 << 0 << 5 << 1;
}

void TestTWSearchPass::excerptSurroundsTheMatch()
{
    QFETCH(int, textLength);
    QFETCH(int, location);
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(int, bold);
    QString text;
    // A running alphabet rather than one repeated letter, so an excerpt shifted by a few units
    // differs from the expected slice.
    for (int i = 0; i < textLength; ++i)
        text.append(QChar(u'a' + i % 26));
    const TWSearchText::Excerpt excerpt = TWSearchText::excerptAround(text, location, 3);
    QCOMPARE(excerpt.text, text.mid(start, length));
    QCOMPARE(excerpt.boldLocation, bold);
}

void TestTWSearchPass::tagFilterFollowsItsMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QList<qint64>>("in");
    QTest::addColumn<QList<qint64>>("out");
    QTest::addColumn<QList<qint64>>("entry");
    QTest::addColumn<bool>("passes");
    using L = QList<qint64>;
    // mode 1: all of the filter-in tags, none of the filter-out tags
    QTest::newRow("all: has every in-tag") << 1 << L{1, 2} << L{} << L{1, 2, 3} << true;
    QTest::newRow("all: lacks one in-tag") << 1 << L{1, 2} << L{} << L{1} << false;
    // In mode 1 an empty filter-in list asks for nothing, so only the filter-out list can refuse
    // an entry. The next row shows that this holds for an entry without tags too.
    QTest::newRow("all: out-only, other tag") << 1 << L{} << L{3} << L{1} << true;
    QTest::newRow("all: out-only, untagged passes") << 1 << L{} << L{3} << L{} << true;
    QTest::newRow("all: out-only, carries it") << 1 << L{} << L{3} << L{3} << false;
    // Carrying a filter-out tag refuses the entry even though its filter-in tags are all present.
    QTest::newRow("all: both, carries the out-tag") << 1 << L{1} << L{3} << L{1, 3} << false;
    // mode 0: one of the filter-in tags, none of the filter-out tags
    QTest::newRow("any: one in-tag") << 0 << L{1, 2} << L{} << L{2} << true;
    QTest::newRow("any: no in-tag") << 0 << L{1, 2} << L{} << L{3} << false;
    // Mode 0 needs at least one filter-in tag. With that list empty no entry can meet it, although
    // this one doesn't carry the filter-out tag.
    QTest::newRow("any: out-only never passes") << 0 << L{} << L{3} << L{1} << false;
    QTest::newRow("any: untagged never passes") << 0 << L{1} << L{} << L{} << false;
    QTest::newRow("any: both, carries the out-tag") << 0 << L{1} << L{3} << L{1, 3} << false;
    // Two empty lists switch the filter off. Otherwise the mode 0 rule would refuse every entry.
    QTest::newRow("inactive filter passes untagged") << 0 << L{} << L{} << L{} << true;
}

void TestTWSearchPass::tagFilterFollowsItsMode()
{
    QFETCH(int, mode);
    QFETCH(QList<qint64>, in);
    QFETCH(QList<qint64>, out);
    QFETCH(QList<qint64>, entry);
    QFETCH(bool, passes);
    TWSearchQuery q;
    q.tagFilterMode = mode;
    q.tagsToFilterIn = in;
    q.tagsToFilterOut = out;
    QCOMPARE(TWSearchText::passesTagFilter(entry, q), passes);
}

void TestTWSearchPass::walkSkipsReservedLockedAndLinkedFolders()
{
    const QString root = m_root->path();
    const QString a = root + QStringLiteral("/Alpha");
    const QString b = root + QStringLiteral("/Beta");
    const QString kept1 = SearchTest::writeEntry(a, QDate(2019, 3, 1));
    const QString lockedYear = SearchTest::writeEntry(a, QDate(2020, 3, 1));
    const QString kept2 = SearchTest::writeEntry(b, QDate(2019, 3, 2));
    const QString lockedEntry = SearchTest::writeEntry(b, QDate(2019, 3, 3));
    QVERIFY(!kept1.isEmpty() && !lockedYear.isEmpty() && !kept2.isEmpty() && !lockedEntry.isEmpty());
    // One lock sits on a year folder and the other on a package itself. The first must hide the
    // entry below it, the second just that one entry, leaving its neighbour kept2 in the result.
    QVERIFY(SearchTest::lock(a + QStringLiteral("/2020")));
    QVERIFY(SearchTest::lock(lockedEntry));
    // Packages where no entry lives: utility folders, folders with the names of the journals
    // folder's own files, inside a loose RTFD, and behind links.
    for (const QString& folder :
         {QStringLiteral("Gallery Storage"), QStringLiteral("DropBox"), QStringLiteral("penloft_temp_files"),
          QStringLiteral("_entry_templates"), QStringLiteral(".__penloft_folder_identifier"),
          QStringLiteral("._pf_entrytags.plist"), QStringLiteral("_penloft_scratchpad_text.jnts"),
          QStringLiteral(".Journal_dongle"), QStringLiteral(".Journal_fleagle"),
          QStringLiteral("Alpha/loose.rtfd")})
        QVERIFY(QDir().mkpath(root + QLatin1Char('/') + folder +
                              QStringLiteral("/2019/March/01 Friday.pfentry")));
    // Following this link would lead from Beta back to the root and round again. Following the
    // next one would list kept1 a second time under another path.
    QVERIFY(QFile::link(root, b + QStringLiteral("/loop")));
    QVERIFY(QFile::link(a + QStringLiteral("/2019"), root + QStringLiteral("/Linked")));

    const TWSearchText::Walk walk = TWSearchText::packagesBelow(root);
    // The order counts as well: Alpha's package comes before Beta's.
    QCOMPARE(walk.packages, (QStringList{kept1, kept2}));
    QVERIFY(walk.lockedFound);

    // The same reserved names deeper down are ordinary folders: only the root's are reserved.
    QVERIFY(QDir().mkpath(a + QStringLiteral("/DropBox/2019/March/02 Saturday.pfentry")));
    // The two kept entries plus the new one under Alpha/DropBox.
    QCOMPARE(TWSearchText::packagesBelow(root).packages.size(), 3);
}

// Here the locked folder is the starting point of the walk, so the lock has to be checked on the
// root itself and not just on the folders met below it.
void TestTWSearchPass::lockedCurrentJournalIsNotSearched()
{
    const QString journal = m_root->path() + QStringLiteral("/Alpha");
    QVERIFY(!SearchTest::writeEntry(journal, QDate(2019, 3, 1)).isEmpty());
    QVERIFY(SearchTest::lock(journal));
    const TWSearchText::Walk walk = TWSearchText::packagesBelow(journal);
    QVERIFY(walk.packages.isEmpty());
    QVERIFY(walk.lockedFound);
}

void TestTWSearchPass::emptyOrMissingFolderIsNeverWalked()
{
    // An empty path would become the working folder.
    QVERIFY(TWSearchText::packagesBelow(QString()).packages.isEmpty());
    QVERIFY(TWSearchText::packagesBelow(m_root->path() + QStringLiteral("/none")).packages.isEmpty());
}

void TestTWSearchPass::passRecordsTextsTitlesAndNotesInOrder()
{
    const QString root = m_root->path();
    // The entry with the later date is written first and into the journal that sorts last, so the
    // expected order can't come from the order of writing.
    EntryContents later;
    later.texts = {QStringLiteral("a fox, a fox"), QStringLiteral("no match"), QStringLiteral("fox")};
    later.titles = {QStringLiteral("Fox day"), QString(), QStringLiteral("Other")};
    later.note = QStringLiteral("note\nof a fox");
    const QString laterPath = SearchTest::writeEntry(root + QStringLiteral("/B"), QDate(2021, 5, 2), later);
    EntryContents earlier;
    earlier.texts = {QStringLiteral("Fox")};
    const QString earlierPath =
        SearchTest::writeEntry(root + QStringLiteral("/A"), QDate(2021, 5, 1), earlier);
    // Shares its date with the entry in B, which leaves the package path to break the tie.
    EntryContents sameDay;
    sameDay.texts = {QStringLiteral("fox")};
    const QString sameDayPath =
        SearchTest::writeEntry(root + QStringLiteral("/A"), QDate(2021, 5, 2), sameDay);
    QVERIFY(!laterPath.isEmpty() && !earlierPath.isEmpty() && !sameDayPath.isEmpty());

    const QList<TWSearchHit> hits = runPass(query(QStringLiteral("fox"), 0, 1, 0, 1 | 2 | 4), root);
    QStringList seen;
    for (const TWSearchHit& hit : hits)
        seen << QStringLiteral("%1 %2 %3 s%4 %5+%6")
                    .arg(hit.date.toString(Qt::ISODate), hit.journal)
                    .arg(int(hit.kind))
                    .arg(hit.sessionIndex)
                    .arg(hit.location)
                    .arg(hit.length);
    // Equal dates: by package path; inside a package: texts, titles, note, by position.
    QCOMPARE(seen, (QStringList{
                       QStringLiteral("2021-05-01 A 0 s0 0+3"),
                       QStringLiteral("2021-05-02 A 0 s0 0+3"),
                       QStringLiteral("2021-05-02 B 0 s0 2+3"),
                       QStringLiteral("2021-05-02 B 0 s0 9+3"),
                       QStringLiteral("2021-05-02 B 0 s2 0+3"),
                       QStringLiteral("2021-05-02 B 1 s0 0+3"),
                       QStringLiteral("2021-05-02 B 2 s3 10+3"),
                   }));
    // The note's session index is 3, one past the last of the three sessions, which places it
    // after their texts.
    const TWSearchHit& note = hits.last();
    QCOMPARE(note.excerpt, QStringLiteral("note of a fox")); // the line feed became a blank
    // One blank replaces one line feed, so "fox" keeps its offset of 10 in the excerpt.
    QCOMPARE(note.boldLocation, 10);
    QCOMPARE(note.packagePath, laterPath);

    // Titles only: an untitled session is found by its shown title.
    const QList<TWSearchHit> untitled = runPass(query(QStringLiteral("untitled"), 0, 1, 0, 4), root);
    QCOMPARE(untitled.size(), 1);
    QCOMPARE(untitled.first().sessionIndex, 1);
}

void TestTWSearchPass::phoneJournalNameLosesItsPrefix()
{
    const QString root = m_root->path();
    QVERIFY(!SearchTest::writeEntry(root + QStringLiteral("/__pfm_Trips"), QDate(2021, 5, 2)).isEmpty());
    const QList<TWSearchHit> hits = runPass(query(QStringLiteral("Text")), root);
    QCOMPARE(hits.size(), 1);
    // The hit carries the folder name without its leading "__pfm_", the name to show rather than
    // the one on disk.
    QCOMPARE(hits.first().journal, QStringLiteral("Trips"));
}

void TestTWSearchPass::encryptedTextsAskForTheKeyOnce()
{
    QVERIFY(TWKeychainUtil::sharedInstance()->addGenericPassword(
        kKey, TWKeychainNames::encryptionKeyService(), TWKeychainNames::passwordsAccount()));
    const QString journal = m_root->path() + QStringLiteral("/J");
    EntryContents secret;
    secret.texts = {QStringLiteral("hidden owl"), QStringLiteral("owl")};
    secret.encrypted = true;
    // Six entries with two texts each, and one "owl" in each text, make the 12 hits expected
    // below.
    for (int day = 1; day <= 6; ++day)
        QVERIFY(!SearchTest::writeEntry(journal, QDate(2022, 1, day), secret).isEmpty());

    // Built by hand rather than through runPass because the key provider has to be set before
    // start.
    auto* pass = new TWSearchPass(query(QStringLiteral("owl")), journal, this);
    pass->setThreadCount(3);
    int asked = 0;
    pass->setKeyProvider([&]() -> std::optional<QByteArray> {
        ++asked;
        return TWCryptoUtil::keyBytes(kKey);
    });
    QSignalSpy finished(pass, &TWSearchPass::finished);
    QVERIFY(pass->start());
    QVERIFY(finished.wait(10000));
    QCOMPARE(pass->takeHits().size(), 12);
    // Three threads share 12 encrypted texts, yet the provider may be called just once; its answer
    // has to serve them all.
    QCOMPARE(asked, 1);
    QCOMPARE(pass->wrongKeyCount(), 0);
    delete pass;
}

void TestTWSearchPass::undecryptableTextsAreCountedAndSkipped()
{
    const QString journal = m_root->path() + QStringLiteral("/J");
    QVERIFY(TWKeychainUtil::sharedInstance()->addGenericPassword(
        kKey, TWKeychainNames::encryptionKeyService(), TWKeychainNames::passwordsAccount()));
    EntryContents secret;
    secret.texts = {QStringLiteral("owl one"), QStringLiteral("owl two")};
    secret.encrypted = true;
    QVERIFY(!SearchTest::writeEntry(journal, QDate(2022, 1, 1), secret).isEmpty());
    EntryContents plain;
    plain.texts = {QStringLiteral("plain owl")};
    QVERIFY(!SearchTest::writeEntry(journal, QDate(2022, 1, 2), plain).isEmpty());

    auto* pass = new TWSearchPass(query(QStringLiteral("owl")), journal, this);
    // The keychain still holds the right key, so the failures counted below show that the pass
    // decrypts with what the provider returns.
    pass->setKeyProvider([] { return std::optional<QByteArray>(QByteArrayLiteral("another key")); });
    QSignalSpy finished(pass, &TWSearchPass::finished);
    QVERIFY(pass->start());
    QVERIFY(finished.wait(10000));
    const QList<TWSearchHit> hits = pass->takeHits();
    QCOMPARE(hits.size(), 1);
    QCOMPARE(hits.first().excerpt, QStringLiteral("plain owl"));
    // Counted per text, not per entry: the one encrypted entry has two texts. The plain entry is
    // still searched and gives the single hit.
    QCOMPARE(pass->wrongKeyCount(), 2);
    delete pass;
}

void TestTWSearchPass::runawayPatternIsCountedNotMissed()
{
    const QString journal = m_root->path() + QStringLiteral("/J");
    EntryContents contents;
    // The final "b" keeps "$" from matching after the run of letters, and the nested "+" can split
    // 40 letters in 2^39 ways before giving up. The matcher stops at a limit instead, and the pass
    // reports that text through limitHitCount rather than as having no match.
    contents.texts = {QString(40, QLatin1Char('a')) + QLatin1Char('b'), QStringLiteral("aa")};
    QVERIFY(!SearchTest::writeEntry(journal, QDate(2022, 1, 1), contents).isEmpty());
    TWSearchPass* pass = nullptr;
    const QList<TWSearchHit> hits = runPass(query(QStringLiteral("(a+)+$"), 1), journal, &pass);
    QVERIFY(pass);
    QCOMPARE(pass->limitHitCount(), 1);
    QCOMPARE(hits.size(), 1); // the other text still matched
    QCOMPARE(hits.first().sessionIndex, 1);
    delete pass;
}

void TestTWSearchPass::badPatternStartsNothing()
{
    TWSearchPass pass(query(QStringLiteral("fox("), 1), m_root->path());
    QVERIFY(!pass.start());
    QVERIFY(pass.matcherError().contains(QStringLiteral("parenthesis")));
    // The pattern is four characters long and its bracket is still open at the end, so the error
    // names offset 4.
    QVERIFY(pass.matcherError().contains(QStringLiteral("4")));
}

void TestTWSearchPass::stopKeepsHitsFoundSoFar()
{
    const QString journal = m_root->path() + QStringLiteral("/J");
    // Sixty entries for a single thread make it likely that the stop below lands while the pass is
    // still running.
    for (int day = 0; day < 60; ++day)
        QVERIFY(!SearchTest::writeEntry(journal, QDate(2022, 1, 1).addDays(day)).isEmpty());
    TWSearchPass pass(query(QStringLiteral("Text")), journal);
    pass.setThreadCount(1);
    QSignalSpy finished(&pass, &TWSearchPass::finished);
    QVERIFY(pass.start());
    QList<TWSearchHit> hits;
    // QTRY_VERIFY evaluates its expression again and again while events are processed. Each
    // takeHits may hand over some hits, so they are added up rather than assigned, or an earlier
    // batch would be lost.
    QTRY_VERIFY((hits += pass.takeHits(), !hits.isEmpty()));
    pass.stop();
    // Hits recorded between the last poll and the stop are still there to be taken.
    hits += pass.takeHits();
    QVERIFY(!pass.isRunning());
    // Delivers a finished signal that may still be queued, so that the count of zero below means
    // something.
    QCoreApplication::processEvents();
    QVERIFY(hits.size() <= 60);
    for (const TWSearchHit& hit : hits)
        QCOMPARE(hit.excerpt, QStringLiteral("Text"));
    // The pass may have got through all 60 entries before the stop, and then neither check
    // applies. Fewer hits prove it was cut short, and a stopped pass must not announce that it
    // finished.
    if (hits.size() < 60) {
        QVERIFY(pass.wasStopped());
        QCOMPARE(finished.count(), 0);
    }
}

// The moc include that follows is needed because the Q_OBJECT class is defined in a .cpp; without
// it the meta-object code would be missing at link time.
PENLOFT_TEST_MAIN(TestTWSearchPass)
#include "tst_twsearchpass.moc"
