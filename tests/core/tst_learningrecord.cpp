#include "core/LearningRecord.h"
#include "core/Random.h"
#include "tests/support/FullDisk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace learning;

// The learning record: box moves, its file, and what the review and the
// practice game take from it.
class TestLearningRecord : public QObject
{
    Q_OBJECT

private slots:
    void init() { rng::setTimeOfDayClock([] { return 4321; }); }
    void cleanup() { rng::setTimeOfDayClock({}); }

    void boxMoves_data();
    void boxMoves();
    void countsAndLastGame();
    void roundTrip();
    void acceptsWindowsLineEnds();
    void savesAgainAfterChanges();
    void damaged_data();
    void damaged();

    void loadMissingFile();
    void loadDamagedFileKeepsItAside();
    void saveOnFullDiskKeepsOldFile();

    void reviewWeakestFirstInCatalogueOnly();
    void practiceLowestBoxesFirst();
    void wrongNamesFromWholeCatalogue_data();
    void wrongNamesFromWholeCatalogue();

private:
    static QByteArray file(const QByteArray &lines) { return "# Nirvelle learning record 1\n" + lines; }
};

void TestLearningRecord::boxMoves_data()
{
    QTest::addColumn<QString>("answers"); // r right, w wrong, t time-out
    QTest::addColumn<int>("box");

    QTest::newRow("new, right") << "r" << 2;
    QTest::newRow("new, wrong") << "w" << 1;
    QTest::newRow("new, time-out") << "t" << 1;
    QTest::newRow("up one box each") << "rrr" << 4;
    QTest::newRow("box 5 is the top") << "rrrrrr" << 5;
    QTest::newRow("wrong from 4 to 1") << "rrrw" << 1;
    QTest::newRow("time-out from 5 to 1") << "rrrrt" << 1;
    QTest::newRow("up again after a miss") << "rrwr" << 2;
}

void TestLearningRecord::boxMoves()
{
    QFETCH(QString, answers);
    QFETCH(int, box);
    Record record;
    for (const QChar a : answers) {
        if (a == u'r')
            record.answerRight(QStringLiteral("Rose"));
        else if (a == u'w')
            record.answerWrong(QStringLiteral("Rose"), QStringLiteral("Iris"), 1000);
        else
            record.timeOut(QStringLiteral("Rose"), 1000);
    }
    QCOMPARE(record.find(QStringLiteral("Rose"))->box, box);
    // The move survives the file.
    QCOMPARE(Record::parse(record.serialize()).find(QStringLiteral("Rose"))->box, box);
}

void TestLearningRecord::countsAndLastGame()
{
    Record record;
    record.answerRight(QStringLiteral("Rose"));
    record.answerWrong(QStringLiteral("Iris"), QStringLiteral("Rose"), 1'700'000'000);
    record.timeOut(QStringLiteral("Musk"), 1'700'000'100);
    record.answerRight(QStringLiteral("Iris"));

    const Entry *iris = record.find(QStringLiteral("Iris"));
    QCOMPARE(iris->asked, 2);
    QCOMPARE(iris->right, 1);
    QCOMPARE(iris->lastMissed, 1'700'000'000);
    // The later answer in the same game is what the review shows.
    QCOMPARE(iris->lastGame, Outcome::Right);
    QCOMPARE(record.find(QStringLiteral("Musk"))->lastGame, Outcome::TimedOut);
    QCOMPARE(record.find(QStringLiteral("Rose"))->lastMissed, 0);

    record.beginGame();
    record.answerWrong(QStringLiteral("Rose"), QStringLiteral("Musk"), 1'700'000'200);
    QCOMPARE(record.find(QStringLiteral("Iris"))->lastGame, Outcome::NotAsked);
    QCOMPARE(record.find(QStringLiteral("Musk"))->lastGame, Outcome::NotAsked);
    QCOMPARE(record.find(QStringLiteral("Rose"))->lastGame, Outcome::Wrong);
    QCOMPARE(record.find(QStringLiteral("Rose"))->picked, QStringLiteral("Musk"));
    QCOMPARE(record.find(QStringLiteral("Iris"))->asked, 2); // counts stay
}

void TestLearningRecord::roundTrip()
{
    Record record;
    const QString odd = QStringLiteral("Tab\there\\back\nline\r.");
    record.answerWrong(QStringLiteral("ローズ・ド・メ"), odd, 1'765'596'600);
    record.answerRight(odd);
    record.timeOut(QStringLiteral("ｼﾄﾗｽ"), 1'765'596'601);
    const QByteArray bytes = record.serialize();
    QVERIFY(bytes.startsWith("# Nirvelle learning record 1\n"));
    QVERIFY(bytes.contains("ローズ・ド・メ\t1\t1\t0\t2025-12-13T03:30:00Z\twrong:Tab\\there\\\\back\\nline\\r.\n"));
    QCOMPARE(bytes.count('\n'), 4); // one line a perfume

    const Record back = Record::parse(bytes);
    QCOMPARE(back.serialize(), bytes);
    QCOMPARE(back.find(QStringLiteral("ローズ・ド・メ"))->picked, odd);
    QCOMPARE(back.find(odd)->box, 2);
    QCOMPARE(back.find(QStringLiteral("ｼﾄﾗｽ"))->lastMissed, 1'765'596'601);
}

void TestLearningRecord::acceptsWindowsLineEnds()
{
    const Record record = Record::parse("# Nirvelle learning record 1\r\nRose\t3\t4\t2\t-\t-");
    QCOMPARE(record.find(QStringLiteral("Rose"))->box, 3);
    QCOMPARE(record.find(QStringLiteral("Rose"))->asked, 4);
}

// Saving copies unchanged lines from the last saved text: what is on the
// disk must still be exactly the record in memory, save after save.
void TestLearningRecord::savesAgainAfterChanges()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(kFileName);
    Record record = Record::parse(file("A\t1\t1\t0\t-\t-\r\nB\t2\t1\t1\t-\tright\nC\t3\t2\t2\t-\t-\nD\t1\t1\t0\t-\t-"));
    const auto check = [&] {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const Record back = Record::parse(f.readAll());
        QCOMPARE(back.entries().size(), record.entries().size());
        for (const Entry &entry : record.entries()) {
            const Entry *saved = back.find(entry.name);
            QVERIFY2(saved, qPrintable(entry.name));
            QCOMPARE(saved->box, entry.box);
            QCOMPARE(saved->asked, entry.asked);
            QCOMPARE(saved->right, entry.right);
            QCOMPARE(saved->lastMissed, entry.lastMissed);
            QCOMPARE(saved->lastGame, entry.lastGame);
            QCOMPARE(saved->picked, entry.picked);
        }
    };
    record.beginGame();
    record.answerRight(QStringLiteral("C"));
    record.answerWrong(QStringLiteral("New"), QStringLiteral("A"), 1'765'596'600);
    record.timeOut(QStringLiteral("A"), 1'765'596'601);
    saveRecordFile(path, record);
    check();

    record.beginGame();
    record.answerRight(QStringLiteral("D"));
    record.answerRight(QStringLiteral("New"));
    record.answerRight(QStringLiteral("Newer"));
    saveRecordFile(path, record);
    check();

    saveRecordFile(path, record); // nothing changed
    check();
}

void TestLearningRecord::damaged_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("where");

    QTest::newRow("empty") << QByteArray() << "1行目";
    QTest::newRow("no header") << QByteArray("Rose\t1\t1\t0\t-\t-\n") << "1行目";
    QTest::newRow("other file") << QByteArray("10000\n3000\nname\n") << "1行目";
    QTest::newRow("box 0") << file("Rose\t0\t1\t0\t-\t-\n") << "2行目";
    QTest::newRow("box 6") << file("Rose\t6\t1\t0\t-\t-\n") << "2行目";
    QTest::newRow("negative") << file("Rose\t1\t-1\t0\t-\t-\n") << "2行目";
    QTest::newRow("too big") << file("Rose\t1\t9999999999\t0\t-\t-\n") << "2行目";
    QTest::newRow("right over asked") << file("Rose\t2\t1\t2\t-\t-\n") << "2行目";
    QTest::newRow("few fields") << file("Rose\t1\t1\t0\t-\n") << "2行目";
    QTest::newRow("many fields") << file("Rose\t1\t1\t0\t-\t-\tx\n") << "2行目";
    QTest::newRow("bad time") << file("Rose\t1\t1\t0\t2025-13-01T00:00:00Z\t-\n") << "2行目";
    QTest::newRow("bad last game") << file("Rose\t1\t1\t0\t-\tmaybe\n") << "2行目";
    QTest::newRow("bad escape") << file("Ro\\se\t1\t1\t0\t-\t-\n") << "2行目";
    QTest::newRow("not UTF-8") << file("\x83\x8D\x81\x5B\x83\x59\t1\t1\t0\t-\t-\n") << "2行目";
    QTest::newRow("empty name") << file("\t1\t1\t0\t-\t-\n") << "2行目";
    QTest::newRow("counted twice") << file("Rose\t1\t1\t0\t-\t-\nRose\t2\t1\t1\t-\t-\n") << "3行目";
    QTest::newRow("blank line") << file("Rose\t1\t1\t0\t-\t-\n\nIris\t1\t1\t0\t-\t-\n") << "3行目";
}

void TestLearningRecord::damaged()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, where);
    try {
        Record::parse(bytes);
        QFAIL("accepted");
    } catch (const DamagedRecord &error) {
        QVERIFY2(error.reason().startsWith(where), qPrintable(error.reason()));
    }
}

void TestLearningRecord::loadMissingFile()
{
    QTemporaryDir dir;
    const LoadedRecord loaded = loadRecordFile(dir.filePath(kFileName));
    QVERIFY(loaded.record.isEmpty());
    QVERIFY(loaded.message.isEmpty());
    QVERIFY(loaded.savable);
}

void TestLearningRecord::loadDamagedFileKeepsItAside()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(kFileName);
    for (const QString &aside : {QStringLiteral("learning.txt.damaged"), QStringLiteral("learning.txt.damaged-2")}) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("garbage " + aside.toUtf8());
        f.close();

        const LoadedRecord loaded = loadRecordFile(path);
        QVERIFY(loaded.record.isEmpty());
        QVERIFY(loaded.savable);
        QVERIFY2(loaded.message.contains(aside), qPrintable(loaded.message));
        QVERIFY(!QFile::exists(path));
        QFile kept(dir.filePath(aside));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), "garbage " + aside.toUtf8()); // an earlier one is not overwritten
    }
}

void TestLearningRecord::saveOnFullDiskKeepsOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(kFileName);
    Record small;
    small.answerRight(QStringLiteral("Rose"));
    saveRecordFile(path, small);

    Record large = small;
    for (int i = 0; i < 200; ++i)
        large.answerWrong(QStringLiteral("Perfume %1").arg(i), QStringLiteral("Rose"), 1'765'596'600);
    QVERIFY(failsWithFullDisk([&] { saveRecordFile(path, large); }, 1000));

    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), small.serialize());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{kFileName}); // no leftovers
}

void TestLearningRecord::reviewWeakestFirstInCatalogueOnly()
{
    const Record record = Record::parse(file("Strong\t5\t5\t5\t-\t-\n"
                                             "Gone\t1\t3\t0\t2025-01-01T00:00:00Z\t-\n"
                                             "Half\t2\t4\t2\t-\t-\n"
                                             "Missed early\t1\t2\t1\t2025-01-01T00:00:00Z\t-\n"
                                             "Missed late\t1\t2\t1\t2025-06-01T00:00:00Z\t-\n"
                                             "Never right\t1\t2\t0\t2025-01-01T00:00:00Z\ttimeout\n"
                                             "Both\t2\t2\t1\t-\t-\n"));
    // Both.bmp and Both.ico are one perfume: listed once, with the first picture.
    const QStringList catalogue{"Strong.ico", "Both.bmp", "Half.ico", "Missed late.ico",
                                "Never right.bmp", "Missed early.ico", "Both.ico"};
    const auto rows = reviewRows(record, entriesByName(catalogue));
    QStringList order;
    for (const ReviewRow &row : rows)
        order.append(row.entry.name + QLatin1Char('=') + row.pictureEntry);
    QCOMPARE(order, (QStringList{"Never right=Never right.bmp", "Missed late=Missed late.ico",
                                 "Missed early=Missed early.ico", "Both=Both.bmp", "Half=Half.ico",
                                 "Strong=Strong.ico"}));
}

void TestLearningRecord::practiceLowestBoxesFirst()
{
    const Record record = Record::parse(file("Top\t5\t4\t4\t-\t-\n"
                                             "A\t1\t1\t0\t-\t-\n"
                                             "B\t3\t2\t2\t-\t-\n"
                                             "C\t1\t1\t0\t-\t-\n"
                                             "D\t2\t1\t1\t-\t-\n"));
    const auto rows = reviewRows(record, entriesByName({"Top.ico", "A.ico", "B.ico", "C.bmp", "D.ico"}));

    QStringList three = practiceQuestions(rows, 3);
    QCOMPARE(three.size(), 3);
    QCOMPARE(three.at(2), QStringLiteral("D.ico"));
    three.removeLast();
    three.sort();
    QCOMPARE(three, (QStringList{"A.ico", "C.bmp"}));

    // Longer than what was met: every met perfume once.
    QStringList all = practiceQuestions(rows, 50);
    QCOMPARE(all.size(), 5);
    QCOMPARE(all.last(), QStringLiteral("Top.ico"));
}

void TestLearningRecord::wrongNamesFromWholeCatalogue_data()
{
    QTest::addColumn<QStringList>("catalogue");
    QTest::addColumn<QString>("right");
    QTest::addColumn<int>("count");

    QStringList big;
    for (int i = 0; i < 50; ++i)
        big.append(QStringLiteral("P%1.ico").arg(i));
    QTest::newRow("large") << big << "P7.ico" << 3;
    QTest::newRow("twins count once") << QStringList{"A.ico", "A.bmp", "B.ico", "B.bmp", "R.ico", "C.ico"}
                                     << "R.ico" << 3;
    QTest::newRow("right's twin is not wrong") << QStringList{"R.ico", "R.bmp", "A.ico", "B.ico"} << "R.ico" << 2;
    QTest::newRow("three perfumes") << QStringList{"A.ico", "R.ico", "B.ico"} << "R.ico" << 2;
    QTest::newRow("alone") << QStringList{"R.ico"} << "R.ico" << 0;
}

void TestLearningRecord::wrongNamesFromWholeCatalogue()
{
    QFETCH(QStringList, catalogue);
    QFETCH(QString, right);
    QFETCH(int, count);
    const QStringList names = drawWrongNames(catalogue, right);
    QCOMPARE(names.size(), count);
    QCOMPARE(QSet<QString>(names.cbegin(), names.cend()).size(), count);
    QVERIFY(!names.contains(QStringLiteral("R")) && !names.contains(QStringLiteral("P7")));
}

QTEST_APPLESS_MAIN(TestLearningRecord)
#include "tst_learningrecord.moc"
