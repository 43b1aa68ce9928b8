/*
 * Checks the tag manager through its public calls. Each test makes a new journals folder with
 * freshRoot(), which the manager picks up through the "Save Directory" default, and either lets
 * the starter tags be created there or plants a tag file of its own; the manager's answers are
 * then compared with expected values or with the file. The manager is one shared object that
 * outlives the tests, so tests that install a FakeTagSheet take it out again at the end. Alerts
 * are answered from a queue in PlAlertResponder, and a small delegate counts what is reported when
 * the editor closes.
 */
#include "HostileFiles.h"
#include "PenloftTest.h"
#include "PlAlertResponder.h"
#include "PlArchive.h"
#include "PlFileUtil.h"
#include "PlLog.h"
#include "PlPropertyList.h"
#include "PlUserDefaults.h"
#include "TWTagManager.h"
#include "TagTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <limits>
#include <memory>

using TagTest::TagDelegate;

// Stands in for the application's tag editor sheet: records what the manager tells it.
class FakeTagSheet : public QObject, public TWTagSheetPresenter
{
public:
    // Set to false to act as a sheet that cannot be built: runTagSheet() then returns false, and
    // the manager must not treat the editor as open.
    bool builds = true;
    // Counts only the runs that succeeded, so it stays 0 while builds is false.
    int runs = 0;
    int closes = 0;
    int reloads = 0;
    QList<qint64> deleted;
    bool runTagSheet(TWTagManager&, QWidget*) override
    {
        runs += builds ? 1 : 0;
        return builds;
    }
    void closeTagSheet() override { ++closes; }
    void reloadTagSheet() override { ++reloads; }
    void tagWasDeleted(qint64 tagID) override { deleted.append(tagID); }
};

class TestTWTagManager : public QObject
{
    Q_OBJECT
private slots:
    void starterTagsOnFirstUse();
    void addRemoveAndReadBack();
    void fullIdRangeFailsInsteadOfLooping();
    void unreadableFileIsKeptAside_data();
    void unreadableFileIsKeptAside();
    void badRecordsAreSkippedOneByOne_data();
    void badRecordsAreSkippedOneByOne();
    void listFollowsTheJournalsFolder();
    void phoneMerge();
    void hostilePhoneRecordsAreSkipped_data();
    void hostilePhoneRecordsAreSkipped();
    void phoneForm();
    void swatchAndDotImages();
    void sequenceImage_data();
    void sequenceImage();
    void buttonImages();
    void editorOperations();
    void failedSavesAreReportedAndUndone_data();
    void failedSavesAreReportedAndUndone();
    void editorThatCannotBeShownChangesNothing_data();
    void editorThatCannotBeShownChangesNothing();

private:
    // A new, empty journals folder that becomes the current one.
    QString freshRoot();
    // The leading dot makes the file hidden on Unix, which is why the tests that list the folder
    // pass QDir::Hidden.
    static QString tagFile(const QString& root) { return root + QStringLiteral("/._pf_entrytags.plist"); }
    // One tag as it is kept in the file, with the colour archived to bytes. Records from the phone
    // differ: they have "tagColorComponents" with plain numbers instead of "tagColor".
    static QVariantMap record(qint64 id, const QString& name, const QColor& color, double time)
    {
        return QVariantMap{{QStringLiteral("tagID"), id},
                           {QStringLiteral("tagName"), name},
                           {QStringLiteral("tagColor"), PlArchive::archivedData(QVariant(color))},
                           {QStringLiteral("timeUpdated"), time}};
    }
    // Holds the folders until the test object goes away. A QTemporaryDir deletes its folder when
    // destroyed, and the default and the manager still refer to the newest one after a test has
    // ended.
    std::vector<std::unique_ptr<QTemporaryDir>> m_roots;
};

// Only the default is changed; no reload is asked for. The manager has to notice the new folder by
// itself, as listFollowsTheJournalsFolder() checks.
QString TestTWTagManager::freshRoot()
{
    m_roots.push_back(std::make_unique<QTemporaryDir>());
    const QString root = m_roots.back()->path();
    PlUserDefaults::standard().setString(root, QStringLiteral("Save Directory"));
    return root;
}

void TestTWTagManager::starterTagsOnFirstUse()
{
    const QString root = freshRoot();
    TWTagManager* manager = TWTagManager::sharedManager();
    const QVariantList tags = manager->tags();
    QCOMPARE(manager->tagIDs(), (QList<qint64>{1001, 1002, 1003, 1004}));
    // n is the tag's number, so n = 3 means list position 2, ID 1003, the name "untitled tag 3"
    // and the named colour at index 6.
    for (int n = 1; n <= 4; ++n) {
        const QVariantMap tag = tags.at(n - 1).toMap();
        QCOMPARE(tag.value(QStringLiteral("tagName")).toString(), QStringLiteral("untitled tag %1").arg(n));
        // A starter tag has the time 0, so in a merge any phone record for the same ID with a
        // positive time is newer and wins.
        QCOMPARE(tag.value(QStringLiteral("timeUpdated")).toDouble(), 0.0);
        QCOMPARE(manager->colorForTagWithID(1000 + n), TWTagManager::namedColors().at(2 * n).second);
    }
    // Written at once, as a binary property list holding the same records.
    QFile file(tagFile(root));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith("bplist00"));
    QCOMPARE(PlPropertyList::parse(bytes)->toList(), tags);
}

void TestTWTagManager::addRemoveAndReadBack()
{
    const QString root = freshRoot();
    TWTagManager* manager = TWTagManager::sharedManager();
    const auto added = manager->addNewTagWithName(QStringLiteral("Travel"), QColor(10, 20, 200));
    QVERIFY(added.has_value());
    const qint64 id = added->value(QStringLiteral("tagID")).toLongLong();
    // New IDs come from 1000 to 5999; phoneMerge() shows that IDs from elsewhere may lie outside.
    QVERIFY(id >= 1000 && id <= 5999);
    QVERIFY(added->value(QStringLiteral("timeUpdated")).toDouble() > 0);
    QCOMPARE(manager->tagIDs().count(id), 1);

    manager->reloadTags(); // as after a restart: read from the file
    QCOMPARE(manager->nameForTagWithID(id), QStringLiteral("Travel"));
    QCOMPARE(manager->colorForTagWithID(id), QColor(10, 20, 200));
    QVERIFY(manager->nameForTagWithID(77).isNull());
    QVERIFY(!manager->colorForTagWithID(77).isValid());

    QFile before(tagFile(root));
    QVERIFY(before.open(QIODevice::ReadOnly));
    const QByteArray bytesBefore = before.readAll();
    manager->removeTagWithID(77); // unknown: nothing changes
    QCOMPARE(manager->tagIDs().size(), 5);
    manager->removeTagWithID(id);
    manager->reloadTags();
    QVERIFY(!manager->tagIDs().contains(id));
    QCOMPARE(manager->tagIDs().size(), 4);
    QVERIFY(bytesBefore.size() > 0);
}

void TestTWTagManager::fullIdRangeFailsInsteadOfLooping()
{
    const QString root = freshRoot();
    QVariantList all;
    for (qint64 id = 1000; id <= 5999; ++id)
        all.append(record(id, QStringLiteral("t"), Qt::red, 1.0));
    // Index 0 holds ID 1000, so index 1234 holds 2234, the ID that the next add must return.
    all.removeAt(1234); // one free ID: it must be found
    QVERIFY(PlPropertyList::writeFile(tagFile(root), all, PlPropertyList::Format::Binary));
    TWTagManager* manager = TWTagManager::sharedManager();
    manager->reloadTags();
    const auto last = manager->addNewTagWithName(QStringLiteral("last"), Qt::blue);
    QVERIFY(last.has_value());
    QCOMPARE(last->value(QStringLiteral("tagID")).toLongLong(), 2234);

    PlLog::Capture log;
    // Now all 5000 IDs are taken. The add has to end with no value instead of searching for ever,
    // and the list keeps its size.
    QVERIFY(!manager->addNewTagWithName(QStringLiteral("one too many"), Qt::blue).has_value());
    QCOMPARE(manager->tagIDs().size(), 5000);
    QVERIFY(log.contains(QStringLiteral("No free tag ID")));

    // The editor's add button tells the user.
    PlAlertResponder responder;
    responder.queueButton(QStringLiteral("OK"));
    manager->addTagAction();
    QCOMPARE(responder.count(), 1);
    QVERIFY(responder.unexpectedAlerts().isEmpty());
    QCOMPARE(responder.last().title, QStringLiteral("No More Tags"));
    QCOMPARE(manager->tagIDs().size(), 5000);
}

void TestTWTagManager::unreadableFileIsKeptAside_data()
{
    QTest::addColumn<QByteArray>("contents");
    // Has the header of a binary property list but no usable body, so recognising the header is
    // not enough.
    QTest::newRow("garbage") << QByteArray("bplist00\x01\x02 not really", 20);
    // A property list that can be read, yet its root is a dictionary where the tag file needs an
    // array.
    QTest::newRow("dictionary root") << PlPropertyList::toBinary(QVariantMap{{QStringLiteral("a"), 1}});
}

void TestTWTagManager::unreadableFileIsKeptAside()
{
    QFETCH(QByteArray, contents);
    const QString root = freshRoot();
    QVERIFY(PlFileUtil::writeFileAtomically(tagFile(root), contents));
    // The responder and its answer have to be in place before the first call to tags(), because
    // the file is read, and the alert shown, within that call.
    PlAlertResponder responder;
    responder.queueButton(QStringLiteral("OK"));
    PlLog::Capture log;
    TWTagManager* manager = TWTagManager::sharedManager();
    QVERIFY(manager->tags().isEmpty()); // no starter tags over a damaged file
    QVERIFY(log.contains(QStringLiteral("TWTagManager: Error deserialising stored tags. Error: ")));
    QCOMPARE(responder.count(), 1);
    QCOMPARE(responder.last().title, QStringLiteral("Tags Could Not Be Read"));
    QVERIFY(responder.unexpectedAlerts().isEmpty());

    // The damaged bytes survive under another name; the new list goes to the tag file.
    const QStringList aside =
        QDir(root).entryList({QStringLiteral("._pf_entrytags *.plist")}, QDir::Files | QDir::Hidden);
    QCOMPARE(aside.size(), 1);
    QFile kept(root + QLatin1Char('/') + aside.first());
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), contents);
    QVERIFY(manager->addNewTagWithName(QStringLiteral("new"), Qt::green).has_value());
    // One record and not five: after a damaged file the list starts empty, and adding a tag does
    // not bring in the starter tags.
    QCOMPARE(PlPropertyList::readFile(tagFile(root))->toList().size(), 1);
}

void TestTWTagManager::badRecordsAreSkippedOneByOne_data()
{
    QTest::addColumn<QVariant>("bad");
    QTest::newRow("not a record") << QVariant(QStringLiteral("tag"));
    QTest::newRow("no ID") << QVariant(QVariantMap{{"tagName", "x"}, {"timeUpdated", 1.0}});
    // A string of digits is not converted to a number; the record is skipped.
    QTest::newRow("ID not a number") << QVariant(
        QVariantMap{{"tagID", "12"}, {"tagName", "x"}, {"timeUpdated", 1.0}});
    QTest::newRow("name not a string")
        << QVariant(QVariantMap{{"tagID", 1200}, {"tagName", QVariantList{}}, {"timeUpdated", 1.0}});
}

void TestTWTagManager::badRecordsAreSkippedOneByOne()
{
    // One damaged record costs that record only: the others keep their names and colours, and the
    // file as it was is kept aside once, since the next save leaves the skipped record out.
    QFETCH(QVariant, bad);
    const QString root = freshRoot();
    const QVariantList good{record(1001, QStringLiteral("Work"), Qt::red, 1.0),
                            record(2345, QStringLiteral("Travel"), Qt::blue, 2.0),
                            record(77, QStringLiteral("From the phone"), Qt::green, 3.0)};
    // The bad record stands third, at index 2, which is the number expected in the log line; a
    // good record follows it to show that reading goes on.
    const QByteArray contents =
        PlPropertyList::toBinary(QVariantList{good.at(0), good.at(1), bad, good.at(2)});
    QVERIFY(PlFileUtil::writeFileAtomically(tagFile(root), contents));
    PlAlertResponder responder;
    PlLog::Capture log;
    TWTagManager* manager = TWTagManager::sharedManager();
    QCOMPARE(manager->tags(), good);
    QCOMPARE(manager->nameForTagWithID(2345), QStringLiteral("Travel"));
    QCOMPARE(manager->colorForTagWithID(77), QColor(Qt::green));
    QCOMPARE(log.lines().filter(QStringLiteral("TWTagManager: Skipped stored tag 2:")).size(), 1);
    // A skipped record is logged but raises no alert, unlike a file that cannot be read at all.
    QCOMPARE(responder.count(), 0);

    const auto asideFiles = [&] {
        return QDir(root).entryList({QStringLiteral("._pf_entrytags *.plist")}, QDir::Files | QDir::Hidden);
    };
    QCOMPARE(asideFiles().size(), 1);
    QFile kept(QDir(root).filePath(asideFiles().first()));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), contents);
    // The tag file itself now holds the good records; reading it again keeps no second copy.
    QCOMPARE(PlPropertyList::readFile(tagFile(root))->toList(), good);
    manager->reloadTags();
    QCOMPARE(manager->tags(), good);
    QCOMPARE(asideFiles().size(), 1);
}

void TestTWTagManager::listFollowsTheJournalsFolder()
{
    TWTagManager* manager = TWTagManager::sharedManager();
    const QString first = freshRoot();
    QVERIFY(manager->addNewTagWithName(QStringLiteral("only in first"), Qt::red).has_value());
    const QString second = freshRoot();
    // The second folder has no tag file yet, so it gets its own starter tags and "only in first"
    // does not follow.
    QCOMPARE(manager->tagIDs(), (QList<qint64>{1001, 1002, 1003, 1004}));
    PlUserDefaults::standard().setString(first, QStringLiteral("Save Directory"));
    QCOMPARE(manager->tagIDs().size(), 5);

    // A newer file arrives (a restore or a sync from the target): it is noticed without being
    // told, and a change keeps what it brought instead of writing the earlier list over it.
    QVERIFY(PlPropertyList::writeFile(tagFile(first),
                                      QVariantList{record(4242, QStringLiteral("restored"), Qt::blue, 9.0)},
                                      PlPropertyList::Format::Binary));
    // The file was replaced above without a call to reloadTags(). The add must start from what is
    // on disk now, so the result is the restored tag plus the new one, 2 records and not 6.
    QVERIFY(manager->addNewTagWithName(QStringLiteral("after restore"), Qt::red).has_value());
    const QVariantList onDisk = PlPropertyList::readFile(tagFile(first))->toList();
    QCOMPARE(onDisk.size(), 2);
    QCOMPARE(onDisk.first().toMap().value(QStringLiteral("tagName")).toString(), QStringLiteral("restored"));
    Q_UNUSED(second);
}

void TestTWTagManager::phoneMerge()
{
    const QString root = freshRoot();
    // All but the last have the time 100, against which the phone's 200.5, 100 and 300 are
    // weighed: only a greater time replaces the stored record.
    QVERIFY(PlPropertyList::writeFile(tagFile(root),
                                      QVariantList{record(1001, QStringLiteral("Old"), Qt::red, 100.0),
                                                   record(1002, QStringLiteral("Keep"), Qt::green, 100.0),
                                                   record(1003, QStringLiteral("Recolour"), Qt::green, 100.0),
                                                   record(1004, QStringLiteral("Only here"), Qt::gray, 5.0)},
                                      PlPropertyList::Format::Binary));
    TWTagManager* manager = TWTagManager::sharedManager();
    manager->reloadTags();
    const QVariantList phone{
        // newer, no components: name follows, colour stays
        QVariantMap{{"tagID", 1001}, {"tagName", "Renamed"}, {"timeUpdated", 200.5}},
        // equal time: nothing changes
        QVariantMap{{"tagID", 1002},
                    {"tagName", "Ignored"},
                    {"timeUpdated", 100.0},
                    {"tagColorComponents", QVariantList{0.0, 0.0, 1.0}}},
        // newer with components: colour replaced (components kept within 0..1)
        QVariantMap{{"tagID", 1003},
                    {"tagName", "Recoloured"},
                    {"timeUpdated", 300},
                    {"tagColorComponents", QVariantList{0.0, 2.0, 1.0}}},
        // new IDs, one far outside the range of tags made here
        QVariantMap{{"tagID", qint64(2000000000)},
                    {"tagName", "From phone"},
                    {"timeUpdated", 42.0},
                    {"tagColorComponents", QVariantList{1.0, 0.0, 0.0}}},
        QVariantMap{{"tagID", 7},
                    {"tagName", "No colour"},
                    {"timeUpdated", 43.0},
                    {"tagColorComponents", QVariantList{1.0, 0.0}}},
    };
    manager->updateTagsFromDeviceTags(phone);
    manager->reloadTags();
    // Known tags keep their places, new ones are appended in the order they arrived; 1004, which
    // the phone did not send, is not removed.
    QCOMPARE(manager->tagIDs(), (QList<qint64>{1001, 1002, 1003, 1004, 2000000000, 7}));
    QCOMPARE(manager->nameForTagWithID(1001), QStringLiteral("Renamed"));
    QCOMPARE(manager->colorForTagWithID(1001), QColor(Qt::red));
    QCOMPARE(manager->nameForTagWithID(1002), QStringLiteral("Keep"));
    QCOMPARE(manager->colorForTagWithID(1002), QColor(Qt::green));
    // The green component 2.0 is cut to 1, giving (0, 1, 1). Both sides go through toRgb() because
    // QColor equality also compares the colour model.
    QCOMPARE(manager->colorForTagWithID(1003).toRgb(), QColor::fromRgbF(0, 1, 1).toRgb());
    QCOMPARE(manager->nameForTagWithID(1004), QStringLiteral("Only here"));
    QCOMPARE(manager->colorForTagWithID(2000000000).toRgb(), QColor(Qt::red).toRgb());
    // Two components do not make a colour, so the new tag gets orange and is kept rather than
    // skipped.
    QCOMPARE(manager->colorForTagWithID(7).toRgb(), TWTagManager::orangeColor().toRgb());
    const QVariantList tags = manager->tags();
    QCOMPARE(tags.at(0).toMap().value("timeUpdated").toDouble(), 200.5);
    QCOMPARE(tags.at(2).toMap().value("timeUpdated").toDouble(), 300.0);
    QCOMPARE(tags.at(4).toMap().value("timeUpdated").toDouble(), 42.0); // the phone's time, not now
}

void TestTWTagManager::hostilePhoneRecordsAreSkipped_data()
{
    QTest::addColumn<QVariant>("received");
    const auto tag = [](const QVariant& id, const QVariant& name, const QVariant& time) {
        return QVariant(QVariantMap{{"tagID", id}, {"tagName", name}, {"timeUpdated", time}});
    };
    QTest::newRow("not a dictionary") << QVariant(QStringLiteral("tag"));
    QTest::newRow("ID missing") << QVariant(QVariantMap{{"tagName", "x"}, {"timeUpdated", 1.0}});
    // The rows with ID 1001 and time 999 would overwrite the first starter tag, whose time is 0,
    // if the wrong type were let through.
    QTest::newRow("ID a string") << tag("1001", "x", 999.0);
    QTest::newRow("ID a real") << tag(1001.0, "x", 999.0);
    QTest::newRow("ID zero") << tag(0, "x", 1.0);
    QTest::newRow("ID negative") << tag(-3, "x", 1.0);
    // The cast comes before the shift, since shifting a 32-bit int by 32 is undefined. The value
    // is 4294967296, one more than 32 bits can hold.
    QTest::newRow("ID beyond 32 bits") << tag(qint64(1) << 32, "x", 1.0);
    // Converted to a signed 64-bit number without a range check, this would become -1.
    QTest::newRow("ID huge unsigned") << tag(std::numeric_limits<quint64>::max(), "x", 1.0);
    QTest::newRow("name a number") << tag(1001, 5, 999.0);
    QTest::newRow("name missing") << QVariant(QVariantMap{{"tagID", 1001}, {"timeUpdated", 999.0}});
    QTest::newRow("time a string") << tag(1001, "x", "999");
    // An infinite time would beat every finite one, so no later change on the other side could win
    // again.
    QTest::newRow("time not finite") << tag(1001, "x", std::numeric_limits<double>::infinity());
}

void TestTWTagManager::hostilePhoneRecordsAreSkipped()
{
    QFETCH(QVariant, received);
    freshRoot();
    TWTagManager* manager = TWTagManager::sharedManager();
    const QVariantList before = manager->tags();
    PlLog::Capture log;
    // The good record stands after the bad one, at index 1, so stopping at the first bad record
    // would show.
    const QVariantList phone{received, QVariantMap{{"tagID", 9}, {"tagName", "good"}, {"timeUpdated", 1.0}}};
    manager->updateTagsFromDeviceTags(phone);
    QVERIFY(log.contains(QStringLiteral("Skipped phone tag 0")));
    QVariantList after = manager->tags();
    QCOMPARE(after.size(), before.size() + 1); // the good record behind it still arrives
    // takeLast() also removes the new tag, so the last comparison can show that the older tags are
    // unchanged.
    QCOMPARE(after.takeLast().toMap().value("tagName").toString(), QStringLiteral("good"));
    QCOMPARE(after, before);
}

void TestTWTagManager::phoneForm()
{
    const QString root = freshRoot();
    // The first colour has an alpha of 0.5, which the phone form leaves out: only red, green and
    // blue travel.
    QVERIFY(
        PlPropertyList::writeFile(tagFile(root),
                                  QVariantList{record(1001, "a", QColor::fromRgbF(0.25, 0.5, 1.0, 0.5), 3.0),
                                               QVariantMap{{"tagID", 1002},
                                                           {"tagName", "broken colour"},
                                                           {"tagColor", QByteArray("junk")},
                                                           {"timeUpdated", 1.0}}},
                                  PlPropertyList::Format::Binary));
    TWTagManager* manager = TWTagManager::sharedManager();
    manager->reloadTags();
    const QVariantList phone = manager->tagsWithColorsConvertedToComponents();
    QCOMPARE(phone.size(), 2);
    const QVariantMap first = phone.at(0).toMap();
    QVERIFY(!first.contains("tagColor"));
    QCOMPARE(first.value("tagID").toLongLong(), 1001);
    QCOMPARE(first.value("timeUpdated").toDouble(), 3.0);
    const QVariantList components = first.value("tagColorComponents").toList();
    QCOMPARE(components.size(), 3);
    // A small tolerance, since colours are kept with limited precision: in 8 bits, for example,
    // 0.25 becomes 64/255, about 0.251.
    QVERIFY(std::abs(components.at(0).toDouble() - 0.25) < 0.01);
    QVERIFY(std::abs(components.at(1).toDouble() - 0.5) < 0.01);
    QVERIFY(std::abs(components.at(2).toDouble() - 1.0) < 0.01);
    // An unreadable colour still travels as three numbers.
    QCOMPARE(phone.at(1).toMap().value("tagColorComponents").toList().size(), 3);
    // The list itself is untouched.
    QVERIFY(manager->tags().at(0).toMap().contains("tagColor"));
}

void TestTWTagManager::swatchAndDotImages()
{
    const QImage plain = TWTagManager::colorSwatchImageWithColor(Qt::red, QSize(20, 10), false);
    QCOMPARE(plain.size(), QSize(20, 10));
    QCOMPARE(plain.pixelColor(0, 0), QColor(Qt::red));
    const QImage framed = TWTagManager::colorSwatchImageWithColor(Qt::red, QSize(20, 10), true);
    QCOMPARE(framed.pixelColor(0, 0), QColor(Qt::black));
    // The last pixel of a 20 by 10 image, so the frame must lie inside the image on the far edges
    // as well.
    QCOMPARE(framed.pixelColor(19, 9), QColor(Qt::black));
    QCOMPARE(framed.pixelColor(10, 5), QColor(Qt::red));

    const QString root = freshRoot();
    QVERIFY(PlPropertyList::writeFile(tagFile(root), QVariantList{record(1001, "blue", Qt::blue, 0)},
                                      PlPropertyList::Format::Binary));
    TWTagManager* manager = TWTagManager::sharedManager();
    manager->reloadTags();
    QVERIFY(manager->colorDotImageWithSize(QSize(12, 12), 55).isNull());
    const QImage dot = manager->colorDotImageWithSize(QSize(24, 24), 1001);
    QCOMPARE(dot.size(), QSize(24, 24));
    QCOMPARE(dot.pixelColor(0, 0).alpha(), 0); // outside the oval
    // Both samples lie on the middle column, near the top and the bottom of the 24-pixel dot, so
    // they show the two ends of the gradient.
    const QColor top = dot.pixelColor(12, 2);
    const QColor bottom = dot.pixelColor(12, 21);
    // White blended 30 % toward blue keeps 70 % of its red, about 178 of 255, while the tag's blue
    // has none; a difference over 100 leaves room for the samples not lying at the very ends.
    QVERIFY2(top.red() > bottom.red() + 100,
             "the light colour is at the top"); // white blended 30 % toward blue
    QVERIFY(bottom.blue() > 200 && bottom.red() < 40);
}

void TestTWTagManager::sequenceImage_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("ids");
    QTest::addColumn<bool>("trimmed");
    QTest::addColumn<int>("width");
    QTest::addColumn<qreal>("gap");
    QTest::addColumn<qreal>("inset");
    QTest::addColumn<qreal>("step");
    // ids counts the IDs given; the last one is always unknown.
    QTest::newRow("fits, trimmed") << QSize(40, 16) << 6 << true << 36 << 2.0 << 6.0 << 6.0;
    // Untrimmed, the image keeps the full width of 40 instead of 6 * 6 = 36; the dots stay in the
    // same places.
    QTest::newRow("fits, full width") << QSize(40, 16) << 6 << false << 40 << 2.0 << 6.0 << 6.0;
    // The diameter is the height less two insets, and a trimmed image is as wide as ids times
    // step. Here the diameter is 10 - 2 * 1 = 8, the step 8 + 1 = 9 and the width 3 * 9 = 27.
    QTest::newRow("small dots") << QSize(60, 10) << 3 << true << 27 << 1.0 << 1.0 << 9.0;
    // The diameter is 20 - 2 * 6 = 8 but the step only 6, so neighbouring dots overlap by 2
    // pixels.
    QTest::newRow("overlapping") << QSize(40, 20) << 5 << true << 30 << 2.0 << 6.0 << 6.0;
}

void TestTWTagManager::sequenceImage()
{
    QFETCH(QSize, size);
    QFETCH(int, ids);
    QFETCH(bool, trimmed);
    QFETCH(int, width);
    QFETCH(qreal, gap);
    QFETCH(qreal, inset);
    QFETCH(qreal, step);
    const QString root = freshRoot();
    QVariantList records;
    QList<qint64> list;
    for (int i = 0; i < ids - 1; ++i) {
        records.append(record(2000 + i, "t", Qt::blue, 0));
        list.append(2000 + i);
    }
    list.insert(1, 99); // unknown: counted in the width, draws nothing, does not advance
    QVERIFY(PlPropertyList::writeFile(tagFile(root), records, PlPropertyList::Format::Binary));
    TWTagManager* manager = TWTagManager::sharedManager();
    manager->reloadTags();
    QVERIFY(manager->colorSequenceImageWithSize(size, {}, trimmed).isNull());
    const QImage image = manager->colorSequenceImageWithSize(size, list, trimmed);
    QCOMPARE(image.size(), QSize(width, size.height()));
    const qreal diameter = size.height() - 2 * inset;
    const int y = int(inset + diameter / 2);
    for (int i = 0; i < ids - 1; ++i) {
        // The centre of dot i. In the first row the diameter is 4, so the centres lie at 4, 10,
        // 16, 22 and 28, without a gap where the unknown ID stands.
        const int x = int(gap + i * step + diameter / 2);
        QVERIFY2(image.pixelColor(x, y).alpha() > 0, qPrintable(QStringLiteral("dot %1").arg(i)));
    }
    // After the last drawn dot nothing is painted.
    const int after = int(gap + (ids - 2) * step + diameter + 1);
    // First row: the last of five dots starts at 2 + 4 * 6 = 26, so the sample lies at 26 + 4 + 1
    // = 31, inside the 36 pixels.
    if (after < image.width())
        QCOMPARE(image.pixelColor(after, y).alpha(), 0);
    QCOMPARE(image.pixelColor(int(gap) + int(diameter / 2), 0).alpha(), 0); // above the dots (the inset)
}

void TestTWTagManager::buttonImages()
{
    const QString root = freshRoot();
    // A black tag, so that the white marks drawn for on and off stand out from the fill.
    QVERIFY(PlPropertyList::writeFile(tagFile(root), QVariantList{record(1001, "black", Qt::black, 0)},
                                      PlPropertyList::Format::Binary));
    TWTagManager* manager = TWTagManager::sharedManager();
    manager->reloadTags();
    const QSize size(40, 20);
    QVERIFY(manager->colorDotButtonImageWithSize(size, 5, 1).isNull());
    // The last argument is the state: 1 for on, 0 for off, -1 for mixed, which is expected to have
    // no white mark.
    const QImage on = manager->colorDotButtonImageWithSize(size, 1001, 1);
    const QImage off = manager->colorDotButtonImageWithSize(size, 1001, 0);
    const QImage mixed = manager->colorDotButtonImageWithSize(size, 1001, -1);
    QCOMPARE(on.size(), size);
    // A threshold of 200 instead of 255 allows for smoothed edges; blue needs no check, as the tag
    // is black.
    const auto isWhite = [](const QColor& c) { return c.alpha() > 200 && c.red() > 200 && c.green() > 200; };
    // The capsule leaves the corners empty in the mixed state; its middle is the tag colour.
    QCOMPARE(mixed.pixelColor(1, 1).alpha(), 0);
    QVERIFY(mixed.pixelColor(20, 10).alpha() > 200 && !isWhite(mixed.pixelColor(20, 10)));
    QVERIFY(!isWhite(mixed.pixelColor(20, 16)));
    // On: a ring at the edge of the rectangle inset by 1, the centre untouched.
    QVERIFY(isWhite(on.pixelColor(20, 1)));
    QVERIFY(!isWhite(on.pixelColor(20, 10)));
    // Off: an X through the centre, and nothing at the middle of the top edge.
    QVERIFY(isWhite(off.pixelColor(20, 10)));
    QVERIFY(!isWhite(off.pixelColor(20, 1)));
}

void TestTWTagManager::editorOperations()
{
    freshRoot();
    TWTagManager* manager = TWTagManager::sharedManager();
    // The manager is given a plain pointer to this local object, so it has to be taken out with
    // setTagSheetPresenter(nullptr) before the test returns.
    FakeTagSheet sheet;
    manager->setTagSheetPresenter(&sheet);
    TagDelegate delegate;
    manager->runEditingPanelAttachedToWindow(nullptr, &delegate);
    QCOMPARE(sheet.runs, 1);
    QVERIFY(!manager->tagsWereChanged());

    // Add: an "untitled tag" in a colour of the list other than the last (white).
    manager->addTagAction();
    QCOMPARE(manager->tagIDs().size(), 5);
    // New tags go to the end of the list, which is how the test learns the ID that addTagAction()
    // chose.
    const qint64 addedID = manager->tagIDs().last();
    QCOMPARE(manager->nameForTagWithID(addedID), QStringLiteral("untitled tag"));
    const QColor addedColor = manager->colorForTagWithID(addedID);
    QVERIFY(addedColor != TWTagManager::namedColors().last().second);
    QCOMPARE(sheet.reloads, 1);
    QVERIFY(manager->tagsWereChanged());

    // A new name is saved and stamped; the sheet already shows it, so it is not listed again.
    manager->setNameForTagWithID(1001, QStringLiteral("Family"));
    QCOMPARE(manager->nameForTagWithID(1001), QStringLiteral("Family"));
    QVERIFY(manager->tags().at(0).toMap().value("timeUpdated").toDouble() > 0);
    QCOMPARE(sheet.reloads, 1);
    // Every colour the panel reports is saved and shown.
    manager->setColorForTagWithID(1002, QColor(1, 2, 3));
    manager->setColorForTagWithID(1002, QColor(4, 5, 6));
    QCOMPARE(manager->colorForTagWithID(1002), QColor(4, 5, 6));
    // One reload for the add and one for each of the two colours; the rename added none.
    QCOMPARE(sheet.reloads, 3);

    // Delete: "Cancel" keeps the tag, "Delete" removes it and tells the sheet.
    PlAlertResponder responder;
    responder.queueButton(QStringLiteral("Cancel"));
    manager->deleteTagAction(1002);
    QCOMPARE(manager->tagIDs().size(), 5);
    QCOMPARE(responder.last().title, QStringLiteral("Delete Tag?"));
    QCOMPARE(responder.last().style, PlAlert::Style::Critical);
    QVERIFY(sheet.deleted.isEmpty());
    responder.queueButton(QStringLiteral("Delete"));
    manager->deleteTagAction(1002);
    QVERIFY(!manager->tagIDs().contains(1002));
    QCOMPARE(sheet.deleted, QList<qint64>{1002});
    manager->deleteTagAction(1002); // no such tag any more: nothing is asked
    QCOMPARE(responder.count(), 2);
    QVERIFY(responder.unexpectedAlerts().isEmpty());

    manager->closeTagEditingWindow();
    QCOMPARE(sheet.closes, 1);
    // One call for the whole session, however many changes were made in it.
    QCOMPARE(delegate.calls, 1);

    // Everything survived in the file.
    manager->reloadTags();
    QCOMPARE(manager->nameForTagWithID(1001), QStringLiteral("Family"));
    QCOMPARE(manager->colorForTagWithID(addedID), addedColor);

    // Opening and closing without a change tells the delegate nothing.
    manager->runEditingPanelAttachedToWindow(nullptr, &delegate);
    manager->closeTagEditingWindow();
    QCOMPARE(sheet.closes, 2);
    // Still 1: the changed state of the first session must not carry over into the second.
    QCOMPARE(delegate.calls, 1);
    manager->setTagSheetPresenter(nullptr);
}

void TestTWTagManager::failedSavesAreReportedAndUndone_data()
{
    // The row's name is also the data: the test compares this text with the names in its if chain,
    // and a name that matches none runs the delete branch.
    QTest::addColumn<QString>("change");
    for (const char* change : {"add", "add with an ID", "remove", "phone merge", "add in the editor",
                               "rename in the editor", "recolour in the editor", "delete in the editor"})
        QTest::newRow(change) << QString::fromLatin1(change);
}

void TestTWTagManager::failedSavesAreReportedAndUndone()
{
    QFETCH(QString, change);
    const QString root = freshRoot();
    TWTagManager* manager = TWTagManager::sharedManager();
    FakeTagSheet sheet;
    manager->setTagSheetPresenter(&sheet);
    TagDelegate delegate;
    // The editor is opened for all rows, even those that do not use it, so that the delegate is in
    // place and a change wrongly counted would be reported on closing.
    manager->runEditingPanelAttachedToWindow(nullptr, &delegate);
    // Also makes sure that the list and its file exist before the limit is set, as the starter
    // tags are written on first use.
    const QVariantList before = manager->tags();
    const auto fileBytes = [&] {
        QFile file(tagFile(root));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray fileBefore = fileBytes();
    QVERIFY(!fileBefore.isEmpty());

    PlAlertResponder responder;
    // Deleting asks first, so this row needs two answers in order: "Delete" for the question and
    // "OK" for the failure. The other rows only meet the second alert.
    if (change == QLatin1String("delete in the editor"))
        responder.queueButton(QStringLiteral("Delete"));
    responder.queueButton(QStringLiteral("OK"));
    bool failed = false; // what the caller was told
    {
        // The disk is full: no file may grow beyond a few bytes.
        HostileFiles::FileSizeLimit full(16);
        // If the limit were not in force, the saves would succeed. It lasts only to the end of the
        // block, so the checks after it run without it.
        QVERIFY(full.isSet());
        if (change == QLatin1String("add")) {
            failed = !manager->addNewTagWithName(QStringLiteral("Travel"), Qt::blue);
        } else if (change == QLatin1String("add with an ID")) {
            failed = !manager->addNewTagWithName(QStringLiteral("Travel"), Qt::blue, 4242);
        } else if (change == QLatin1String("remove")) {
            failed = !manager->removeTagWithID(1001);
        } else if (change == QLatin1String("add in the editor")) {
            manager->addTagAction();
            failed = true;
        } else if (change == QLatin1String("rename in the editor")) {
            failed = !manager->setNameForTagWithID(1001, QStringLiteral("Family"));
        } else if (change == QLatin1String("recolour in the editor")) {
            failed = !manager->setColorForTagWithID(1002, QColor(1, 2, 3));
        } else if (change == QLatin1String("phone merge")) {
            failed = !manager->updateTagsFromDeviceTags(
                {QVariantMap{{QStringLiteral("tagID"), 4242},
                             {QStringLiteral("tagName"), QStringLiteral("Phone")},
                             {QStringLiteral("timeUpdated"), 5.0}}});
        } else {
            manager->deleteTagAction(1003);
            failed = true;
        }
    }
    QVERIFY(failed);
    QCOMPARE(responder.last().title, QStringLiteral("Tags Not Saved"));
    QVERIFY(responder.unexpectedAlerts().isEmpty());
    // Nothing is left in the queue, so the delete row really showed both its question and the
    // failure alert.
    QCOMPARE(responder.pendingAnswers(), 0);
    // Nothing changed, in memory or on disk; the editor was not told of a change.
    QCOMPARE(manager->tags(), before);
    QCOMPARE(fileBytes(), fileBefore);
    QVERIFY(sheet.deleted.isEmpty());
    manager->closeTagEditingWindow();
    // Closing reports only real changes; one that was undone must not count.
    QCOMPARE(delegate.calls, 0);
    manager->reloadTags();
    QCOMPARE(manager->tags(), before);
    manager->setTagSheetPresenter(nullptr);
}

void TestTWTagManager::editorThatCannotBeShownChangesNothing_data()
{
    QTest::addColumn<bool>("installed");
    QTest::newRow("no sheet installed") << false;
    QTest::newRow("sheet cannot be built") << true;
}

void TestTWTagManager::editorThatCannotBeShownChangesNothing()
{
    QFETCH(bool, installed);
    freshRoot();
    TWTagManager* manager = TWTagManager::sharedManager();
    FakeTagSheet sheet;
    sheet.builds = false;
    manager->setTagSheetPresenter(installed ? &sheet : nullptr);
    TagDelegate delegate;
    PlLog::Capture log;
    manager->runEditingPanelAttachedToWindow(nullptr, &delegate);
    // Without an installed sheet the manager logs the fact; a sheet that returns false gets no
    // such line.
    QCOMPARE(log.contains(QStringLiteral("TWTagManager: no tag editor is installed")), !installed);
    // The delegate was not taken: a later change and close do not reach it.
    manager->setNameForTagWithID(1001, QStringLiteral("Renamed"));
    manager->closeTagEditingWindow();
    QCOMPARE(delegate.calls, 0);
    QCOMPARE(sheet.runs, 0);
    manager->setTagSheetPresenter(nullptr);
}

PENLOFT_TEST_MAIN(TestTWTagManager)
#include "tst_twtagmanager.moc"
