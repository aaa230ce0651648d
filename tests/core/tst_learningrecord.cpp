/*
 * Exercises the learning record from several sides. Record's answer calls move a perfume's box
 * between 1 and 5, and when given a grade they also move its fsrs card. serialize and parse turn
 * the record into versioned, tab-separated text and back, handing bad lines out. loadRecordFile
 * and saveRecordFile set damaged, oversized or rejected content aside, leave a later version
 * untouched and keep the old file when a save fails. The review rows, CatalogueMatch and
 * deck::practiceQuestions are built on top of the record. init pins the rng clock before each
 * test, and file, file2 and v2 build record text.
 */
#include "core/Deck.h"
#include "core/LearningRecord.h"
#include "core/Random.h"
#include "tests/support/FullDisk.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace learning;

namespace {
// Record times are whole seconds since the epoch, as the v2 helper's fromSecsSinceEpoch shows, so
// a day is 86400 of them.
constexpr qint64 kDay = 86400;
// A fixed "now" for the v2 schedules, dueCount and practice draws.
constexpr qint64 kNow = 1'768'003'200; // 2026-01-10T00:00:00Z
// Passed to loadRecordFile as the conversion time. It equals kNow, so converted cards and
// hand-written schedules share one clock.
constexpr qint64 kConverted = 1'768'003'200; // when a version 1 record is read
} // namespace

// The learning record: box moves, its file, and what the review and the
// practice game take from it.
class TestLearningRecord : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Each test starts with the rng time-of-day clock returning 4321, so anything drawn from
        // it repeats from run to run. cleanup hands it an empty function afterwards.
        rng::setTimeOfDayClock([] { return 4321; });
    }
    void cleanup() { rng::setTimeOfDayClock({}); }

    void boxMoves_data();
    void boxMoves();
    void countsAndLastGame();
    void roundTrip();
    void acceptsWindowsLineEnds();
    void savesAgainAfterChanges();
    void countsStopAtTheirMaximum_data();
    void countsStopAtTheirMaximum();
    void notARecord_data();
    void notARecord();
    void oddLines_data();
    void oddLines();

    void loadMissingFile();
    void loadDamagedFileKeepsItAside();
    void loadSetsBadLinesAsideOnce();
    void loadKeepsFileWhenBadLinesCannotBeSetAside();
    void loadRefusesOversizedFileUnread();
    void saveOnFullDiskKeepsOldFile();

    void convertsVersion1_data();
    void convertsVersion1();
    void laterVersionIsLeftAlone();
    void answersReviewWithTheirGrade();
    void reviewByDueTimeInCatalogueOnly();
    void keptMatchFollowsTheRecord();
    void practiceDueFirstThenWeakest_data();
    void practiceDueFirstThenWeakest();

private:
    // Prefixes lines with the version 1 header. file2 below does the same with the version 2
    // header.
    static QByteArray file(const QByteArray &lines) { return "# Nirvelle learning record 1\n" + lines; }
    static QByteArray file2(const QByteArray &lines) { return "# Nirvelle learning record 2\n" + lines; }
    // A version 2 line with the given schedule.
    static QByteArray v2(const char *name, const char *state, qint64 due, double stability = 5,
                         qint64 lastReview = kNow - kDay)
    {
        // Writes a time as an ISO UTC string ending in Z, the form the record's time fields use.
        const auto utc = [](qint64 t) {
            return QDateTime::fromSecsSinceEpoch(t, Qt::UTC).toString(Qt::ISODate).toLatin1();
        };
        // Builds 14 fields: box 2, asked 3, right 2, no miss time, no last game, then the state,
        // stability, difficulty 5, due, last review and the three counts 0, 3 and 0. The line ends
        // in LF, so calls can simply be concatenated.
        return QByteArray(name) + "\t2\t3\t2\t-\t-\t" + state + '\t' + QByteArray::number(stability) + "\t5\t"
            + utc(due) + '\t' + utc(lastReview) + "\t0\t3\t0\n";
    }
};

void TestLearningRecord::boxMoves_data()
{
    QTest::addColumn<QString>("answers"); // r right, w wrong, t time-out
    QTest::addColumn<int>("box");

    // A new perfume answered right starts in box 2; wrong or timed out, it starts in box 1. Each
    // right answer moves it up one box, capped at 5, and any miss sends it back to 1.
    QTest::newRow("new, right") << "r" << 2;
    QTest::newRow("new, wrong") << "w" << 1;
    QTest::newRow("new, time-out") << "t" << 1;
    QTest::newRow("up one box each") << "rrr" << 4;
    QTest::newRow("box 5 is the top") << "rrrrrr" << 5;
    QTest::newRow("wrong from 4 to 1") << "rrrw" << 1;
    QTest::newRow("time-out from 5 to 1") << "rrrrt" << 1;
    // Traced: r gives 2, r gives 3, w drops to 1, and r gives 2 again.
    QTest::newRow("up again after a miss") << "rrwr" << 2;
}

void TestLearningRecord::boxMoves()
{
    QFETCH(QString, answers);
    QFETCH(int, box);
    Record record;
    // Wrong answers and time-outs carry a miss time of 1000; a wrong one also carries the picked
    // name.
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
    // Iris is missed at 1'700'000'000 and then answered right, which gives asked 2 and right 1.
    // The miss time survives the later right answer.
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
    // Rose was only ever answered right, so its miss time is still 0.
    QCOMPARE(record.find(QStringLiteral("Rose"))->lastMissed, 0);

    // beginGame sets every entry's last game back to NotAsked and keeps the counts. Only answers
    // given after it show up as this game's outcome.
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
    // This name holds a tab, a backslash, an LF and a CR. It must be escaped to keep one perfume
    // per line.
    const QString odd = QStringLiteral("Tab\there\\back\nline\r.");
    record.answerWrong(QStringLiteral("ローズ・ド・メ"), odd, 1'765'596'600);
    record.answerRight(odd);
    record.timeOut(QStringLiteral("ｼﾄﾗｽ"), 1'765'596'601);
    // Only answer with a grade moves the card. The answerWrong line checked below still shows the
    // card as new, with zero stability and difficulty and no times.
    record.answer(QStringLiteral("Musk"), Outcome::Right, QString(), fsrs::Grade::Good, 1'765'596'602);
    const QByteArray bytes = record.serialize();
    QVERIFY(bytes.startsWith("# Nirvelle learning record 2\n"));
    // Fields 1 to 6 are the version 1 part: name, box, asked, right, miss time and last game.
    // "wrong:" is followed by the escaped picked name: tab becomes \t, backslash \\, LF \n and CR
    // \r.
    QVERIFY(bytes.contains("ローズ・ド・メ\t1\t1\t0\t2025-12-13T03:30:00Z\twrong:Tab\\there\\\\back\\nline\\r."
                           "\tnew\t0\t0\t-\t-\t0\t0\t0\n"));
    // A first Good: learning, its second step ten minutes on.
    QVERIFY2(bytes.contains("Musk\t2\t1\t1\t-\tright\tlearning\t2.3065\t2.11810397\t2025-12-13T03:40:02Z"
                            "\t2025-12-13T03:30:02Z\t1\t1\t0\n"),
             bytes.constData());
    // The header plus four perfumes makes five line ends.
    QCOMPARE(bytes.count('\n'), 5); // one line a perfume

    const Record back = Record::parse(bytes);
    // Parsing and serializing again must give back the identical bytes.
    QCOMPARE(back.serialize(), bytes);
    QCOMPARE(back.find(QStringLiteral("ローズ・ド・メ"))->picked, odd);
    QCOMPARE(back.find(odd)->box, 2);
    QCOMPARE(back.find(QStringLiteral("ｼﾄﾗｽ"))->lastMissed, 1'765'596'601);
    const fsrs::Card &musk = back.find(QStringLiteral("Musk"))->card;
    QCOMPARE(musk.state, fsrs::State::Learning);
    QCOMPARE(musk.stability, 2.3065);
    QCOMPARE(musk.difficulty, 2.11810397);
    // The due time is the answer time plus the ten-minute step: 1'765'596'602 + 600.
    QCOMPARE(musk.due, 1'765'597'202);
    QCOMPARE(musk.step, 1);
}

void TestLearningRecord::acceptsWindowsLineEnds()
{
    // The CR before the header's LF is accepted, and so is a last line with no line end.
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
    // A has a CR LF end and D has none, so copying an unchanged line must not carry these ends
    // into a form that reads back differently.
    Record record = Record::parse(file("A\t1\t1\t0\t-\t-\r\nB\t2\t1\t1\t-\tright\nC\t3\t2\t2\t-\t-\nD\t1\t1\t0\t-\t-"));
    // Rereads the file and compares every field of every entry with the record in memory,
    // including the card's state, stability and due time.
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
            QCOMPARE(saved->card.state, entry.card.state);
            QCOMPARE(saved->card.stability, entry.card.stability);
            QCOMPARE(saved->card.due, entry.card.due);
        }
    };
    // First save: C gets a new schedule, New is added, and A's last game becomes a time-out.
    record.beginGame();
    record.answer(QStringLiteral("C"), Outcome::Right, QString(), fsrs::Grade::Easy, 1'765'596'600);
    record.answerWrong(QStringLiteral("New"), QStringLiteral("A"), 1'765'596'600);
    record.timeOut(QStringLiteral("A"), 1'765'596'601);
    saveRecordFile(path, record);
    check();

    // Second save: D is graded Again with C as its pick, New is answered again and Newer is added.
    record.beginGame();
    record.answer(QStringLiteral("D"), Outcome::Wrong, QStringLiteral("C"), fsrs::Grade::Again, 1'765'600'000);
    record.answerRight(QStringLiteral("New"));
    record.answerRight(QStringLiteral("Newer"));
    saveRecordFile(path, record);
    check();

    saveRecordFile(path, record); // nothing changed
    check();
}

void TestLearningRecord::countsStopAtTheirMaximum_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<char>("answer"); // r right, w wrong
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("right");

    // Each row answers twice, so counts already at or one below kMaxCount are pushed past it.
    // Right is capped as well and never exceeds asked: in the last row it goes from 3 to 5 while
    // asked stops at the top.
    QTest::newRow("right at the top") << QByteArray("Rose\t5\t999999999\t999999999\t-\t-\n") << 'r' << kMaxCount
                                      << kMaxCount;
    QTest::newRow("right catches up with asked")
        << QByteArray("Rose\t5\t999999999\t999999998\t-\t-\n") << 'r' << kMaxCount << kMaxCount;
    QTest::newRow("wrong at the top") << QByteArray("Rose\t5\t999999999\t3\t-\t-\n") << 'w' << kMaxCount << 3;
    QTest::newRow("one below the top") << QByteArray("Rose\t5\t999999998\t3\t-\t-\n") << 'r' << kMaxCount << 5;
}

// A count at its maximum stays there, and the file stays readable.
void TestLearningRecord::countsStopAtTheirMaximum()
{
    QFETCH(QByteArray, line);
    QFETCH(char, answer);
    QFETCH(int, asked);
    QFETCH(int, right);
    Record record = Record::parse(file(line));
    for (int i = 0; i < 2; ++i) {
        if (answer == 'r')
            record.answerRight(QStringLiteral("Rose"));
        else
            record.answerWrong(QStringLiteral("Rose"), QStringLiteral("Iris"), 1000);
    }
    // The capped counts must serialize into a line that parse accepts, with no bad lines handed
    // out.
    std::vector<Record::BadLine> bad;
    const Record back = Record::parse(record.serialize(), &bad);
    QVERIFY(bad.empty());
    QCOMPARE(back.find(QStringLiteral("Rose"))->asked, asked);
    QCOMPARE(back.find(QStringLiteral("Rose"))->right, right);
}

void TestLearningRecord::notARecord_data()
{
    QTest::addColumn<QByteArray>("bytes");

    // Each of these makes parse throw DamagedRecord. A lone byte-order mark leaves nothing after
    // it, so it fails like the empty input.
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("no header") << QByteArray("Rose\t1\t1\t0\t-\t-\n");
    QTest::newRow("other file") << QByteArray("10000\n3000\nname\n");
    QTest::newRow("another version") << QByteArray("# Nirvelle learning record 9\nRose\t1\t1\t0\t-\t-\n");
    QTest::newRow("only a byte-order mark") << QByteArray("\xEF\xBB\xBF");
}

void TestLearningRecord::notARecord()
{
    QFETCH(QByteArray, bytes);
    try {
        Record::parse(bytes);
        QFAIL("accepted");
    } catch (const DamagedRecord &error) {
        // The reason starts with the line-1 label, since the header line is what fails.
        QVERIFY2(error.reason().startsWith(QStringLiteral("1行目")), qPrintable(error.reason()));
    }
}

void TestLearningRecord::oddLines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<QList<int>>("badLines"); // their numbers in the file

    // Two good version 1 lines used around every bad one.
    const QByteArray rose = "Rose\t2\t1\t1\t-\t-";
    const QByteArray iris = "Iris\t1\t1\t0\t-\t-";
    const QStringList both{"Rose", "Iris"};

    // What an editor or the program's own writer leaves is no fault.
    QTest::newRow("trailing blank line") << file(rose + "\n" + iris + "\n\n") << both << QList<int>();
    // Empty lines, even ones holding only a CR, are skipped and not reported.
    QTest::newRow("blank lines between") << file(rose + "\n\r\n\n" + iris + "\n") << both << QList<int>();
    QTest::newRow("byte-order mark") << "\xEF\xBB\xBF" + file(rose + "\n" + iris + "\n") << both << QList<int>();
    QTest::newRow("CR LF throughout") << QByteArray("# Nirvelle learning record 1\r\n" + rose + "\r\n" + iris + "\r\n")
                                      << both << QList<int>();
    QTest::newRow("no final line break") << file(rose + "\n" + iris) << both << QList<int>();

    // A bad line is left out; the lines around it are kept.
    const auto oneBad = [&](const char *row, const QByteArray &line) {
        QTest::newRow(row) << file(rose + "\n" + line + "\n" + iris + "\n") << both << QList<int>{3};
    };
    oneBad("empty name", "\t1\t1\t0\t-\t-");
    oneBad("box 0", "Musk\t0\t1\t0\t-\t-");
    oneBad("box 6", "Musk\t6\t1\t0\t-\t-");
    oneBad("negative", "Musk\t1\t-1\t0\t-\t-");
    // Ten digits is beyond what a count may hold, so the line is rejected rather than capped.
    oneBad("count too big", "Musk\t1\t9999999999\t0\t-\t-");
    // The same rule the answer calls keep: right never exceeds asked.
    oneBad("right over asked", "Musk\t2\t1\t2\t-\t-");
    oneBad("few fields", "Musk\t1\t1\t0\t-");
    oneBad("many fields", "Musk\t1\t1\t0\t-\t-\tx");
    oneBad("bad time", "Musk\t1\t1\t0\t2025-13-01T00:00:00Z\t-");
    oneBad("bad last game", "Musk\t1\t1\t0\t-\tmaybe");
    oneBad("bad escape", "Mu\\sk\t1\t1\t0\t-\t-");
    oneBad("not UTF-8", "\x83\x8D\x81\x5B\x83\x59\t1\t1\t0\t-\t-");
    oneBad("spaces only", "   ");
    // A second Rose line is reported as bad, and the first Rose, in box 2, stays.
    oneBad("counted twice: the first is kept", "Rose\t5\t9\t9\t-\t-");
    // Traced: header 1, "x\r" 2, rose 3, "bad" 4, iris 5, and five tabs on 6. The five tabs give
    // six empty fields, which fail for their empty name.
    QTest::newRow("several bad, CR LF kept in the line")
        << file("x\r\n" + rose + "\nbad\n" + iris + "\n\t\t\t\t\t") << both << QList<int>{2, 4, 6};
    // A valid header with nothing usable gives an empty record, not an exception.
    QTest::newRow("every line bad") << file("a\nb\n") << QStringList() << QList<int>{2, 3};

    // Version 2: the schedule's fields are checked as well.
    const QByteArray rose2 = "Rose\t2\t1\t1\t-\t-\tnew\t0\t0\t-\t-\t0\t0\t0";
    const QByteArray iris2 =
        "Iris\t2\t1\t1\t-\t-\treview\t3.5\t4.25\t2026-01-12T00:00:00Z\t2026-01-09T00:00:00Z\t0\t1\t0";
    const auto oneBad2 = [&](const char *row, const QByteArray &schedule) {
        QTest::newRow(row) << file2(rose2 + "\nMusk\t2\t1\t1\t-\t-\t" + schedule + "\n" + iris2 + "\n") << both
                           << QList<int>{3};
    };
    QTest::newRow("version 2, good lines") << file2(rose2 + "\n" + iris2 + "\n") << both << QList<int>();
    oneBad2("unknown state", "mastered\t3\t4\t2026-01-12T00:00:00Z\t2026-01-09T00:00:00Z\t0\t1\t0");
    oneBad2("stability 0 in review", "review\t0\t4\t2026-01-12T00:00:00Z\t2026-01-09T00:00:00Z\t0\t1\t0");
    oneBad2("stability not a number", "review\tnan\t4\t2026-01-12T00:00:00Z\t2026-01-09T00:00:00Z\t0\t1\t0");
    oneBad2("difficulty over 10", "review\t3\t11\t2026-01-12T00:00:00Z\t2026-01-09T00:00:00Z\t0\t1\t0");
    oneBad2("reviewed without a due time", "review\t3\t4\t-\t2026-01-09T00:00:00Z\t0\t1\t0");
    oneBad2("new with a due time", "new\t0\t0\t2026-01-12T00:00:00Z\t-\t0\t0\t0");
    oneBad2("negative lapses", "review\t3\t4\t2026-01-12T00:00:00Z\t2026-01-09T00:00:00Z\t0\t1\t-1");
    // A version 2 file needs all 14 fields; a 6-field line is rejected there.
    QTest::newRow("version 1 line in a version 2 file")
        << file2(rose2 + "\nMusk\t2\t1\t1\t-\t-\n" + iris2 + "\n") << both << QList<int>{3};
}

// Odd lines never cost the good ones; each bad line is handed back as it
// was, and what is kept saves and reads back cleanly, also after changes.
void TestLearningRecord::oddLines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, kept);
    QFETCH(QList<int>, badLines);

    std::vector<Record::BadLine> bad;
    Record record = Record::parse(bytes, &bad);
    QStringList names;
    for (const Entry &entry : record.entries())
        names.append(entry.name);
    QCOMPARE(names, kept);
    // Checks the twice-counted row's first Rose won.
    if (kept.contains(QStringLiteral("Rose")))
        QCOMPARE(record.find(QStringLiteral("Rose"))->box, 2); // the first of a twice-counted name

    // Splitting on LF alone leaves any CR on the line, and numbers count from 1, so number − 1
    // indexes the line. Each bad line must come back byte for byte.
    const QList<QByteArray> lines = bytes.split('\n');
    QList<int> numbers;
    for (const Record::BadLine &line : bad) {
        numbers.append(int(line.number));
        QCOMPARE(line.bytes, lines.at(line.number - 1));
        // Each reason starts with the label for its own line number.
        QVERIFY2(line.reason.startsWith(QStringLiteral("%1行目: ").arg(line.number)), qPrintable(line.reason));
    }
    QCOMPARE(numbers, badLines);

    // The serialized record must parse with no bad lines and the same entries and asked counts. So
    // bad lines from the input are never written back out.
    const auto readsBackAs = [](const Record &original) {
        std::vector<Record::BadLine> again;
        const QByteArray text = original.serialize();
        const Record back = Record::parse(text, &again);
        QVERIFY(again.empty());
        QCOMPARE(back.entries().size(), original.entries().size());
        for (const Entry &entry : original.entries()) {
            QVERIFY2(back.find(entry.name), qPrintable(entry.name));
            QCOMPARE(back.find(entry.name)->asked, entry.asked);
        }
    };
    readsBackAs(record);
    record.answerRight(QStringLiteral("Iris"));
    record.answerRight(QStringLiteral("New"));
    readsBackAs(record);
    // After rebase with the record's own serialized text, a later change to Rose must still read
    // back whole.
    record.rebase(record.serialize());
    record.answerWrong(QStringLiteral("Rose"), QStringLiteral("New"), 1000);
    readsBackAs(record);
}

void TestLearningRecord::loadMissingFile()
{
    QTemporaryDir dir;
    // A missing file is not an error: the record is empty, there is no message and later saves may
    // write it.
    const LoadedRecord loaded = loadRecordFile(dir.filePath(kFileName));
    QVERIFY(loaded.record.isEmpty());
    QVERIFY(loaded.message.isEmpty());
    QVERIFY(loaded.savable);
}

void TestLearningRecord::loadDamagedFileKeepsItAside()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(kFileName);
    // The first run moves the file to learning.txt.damaged and the second to
    // learning.txt.damaged-2, because the first name is taken. Each file's content names its own
    // aside, so a swapped or overwritten file shows up.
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

void TestLearningRecord::loadSetsBadLinesAsideOnce()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(kFileName);
    const QByteArray badName = "\t1\t1\t0\t-\t-";
    const QByteArray badBox = "Musk\t9\t1\t0\t-\t-\r";
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(file("Rose\t2\t1\t1\t-\t-\n" + badName + "\nIris\t1\t1\t0\t-\t-\n" + badBox + "\n"));
    f.close();

    LoadedRecord loaded = loadRecordFile(path);
    QVERIFY(loaded.savable);
    QCOMPARE(loaded.record.entries().size(), size_t(2));
    // The message gives the count of rejected lines, names the .rejected file and carries each
    // line's reason.
    QVERIFY2(loaded.message.contains(QStringLiteral("2 行"))
                 && loaded.message.contains(QStringLiteral("learning.txt.rejected"))
                 && loaded.message.contains(QStringLiteral("3行目: 名前が空です。"))
                 && loaded.message.contains(QStringLiteral("5行目")),
             qPrintable(loaded.message));
    const QString aside = path + QLatin1String(kSetAsideSuffix);
    QFile kept(aside);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    // Each rejected line is stored as it was read, followed by an LF.
    QCOMPARE(kept.readAll(), badName + "\n" + badBox + "\n"); // as they were
    kept.close();

    // The record was written again without them: the next start says nothing.
    loaded = loadRecordFile(path);
    // The rejected file still holds the two lines once, not twice.
    QVERIFY2(loaded.message.isEmpty(), qPrintable(loaded.message));
    QCOMPARE(loaded.record.entries().size(), size_t(2));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), badName + "\n" + badBox + "\n");
}

void TestLearningRecord::loadKeepsFileWhenBadLinesCannotBeSetAside()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(kFileName);
    const QByteArray bytes = file("Rose\t2\t1\t1\t-\t-\nbad\n");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    // A directory where the rejected file would go makes setting the lines aside fail.
    QVERIFY(QDir(dir.path()).mkdir(QLatin1String(kFileName) + QLatin1String(kSetAsideSuffix)));

    const LoadedRecord loaded = loadRecordFile(path);
    QVERIFY(!loaded.savable); // else the next save would drop the bad line
    QVERIFY(loaded.record.find(QStringLiteral("Rose")));
    QVERIFY2(loaded.message.contains(QStringLiteral("3行目")), qPrintable(loaded.message));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), bytes);
}

void TestLearningRecord::loadRefusesOversizedFileUnread()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(kFileName);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(file("Rose\t2\t1\t1\t-\t-\n"));
    QVERIFY(f.resize(kMaxFileSize + 1)); // sparse: no time nor disk spent
    f.close();

    // The oversized file gives an empty record that may be saved again. The message gives the
    // limit in MiB and names the .damaged file the original was moved to.
    const LoadedRecord loaded = loadRecordFile(path);
    QVERIFY(loaded.record.isEmpty());
    QVERIFY(loaded.savable);
    QVERIFY2(loaded.message.contains(QStringLiteral("64 MiB"))
                 && loaded.message.contains(QStringLiteral("learning.txt.damaged")),
             qPrintable(loaded.message));
    QVERIFY(!QFile::exists(path));
    // The moved file keeps its full size, so nothing of it was cut.
    QCOMPARE(QFileInfo(dir.filePath(QStringLiteral("learning.txt.damaged"))).size(), kMaxFileSize + 1);
}

void TestLearningRecord::saveOnFullDiskKeepsOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(kFileName);
    Record small;
    small.answerRight(QStringLiteral("Rose"));
    saveRecordFile(path, small);

    Record large = small;
    // 200 more perfumes make the large text clearly bigger than the small one already on disk.
    for (int i = 0; i < 200; ++i)
        large.answerWrong(QStringLiteral("Perfume %1").arg(i), QStringLiteral("Rose"), 1'765'596'600);
    // The large save must fail under failsWithFullDisk. The checks below then show the small
    // record's bytes intact and no other file left behind.
    QVERIFY(failsWithFullDisk([&] { saveRecordFile(path, large); }, 1000));

    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), small.serialize());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{kFileName}); // no leftovers
}

void TestLearningRecord::convertsVersion1_data()
{
    // Every row fits difficulty = 1 + 9 × (asked − right) / asked, with 5.5 when nothing was
    // asked: asked 4 and right 1 gives 1 + 9 × 3/4 = 7.75. Lapses are asked − right. Boxes 2 to 5
    // give stability 2, 5, 12 and 30 days, and each is due that many days after the conversion
    // time.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<fsrs::State>("state");
    QTest::addColumn<double>("stability");
    QTest::addColumn<double>("difficulty");
    QTest::addColumn<qint64>("due");
    QTest::addColumn<qint64>("lastReview");
    QTest::addColumn<int>("lapses");

    // Box 1: just missed, so learning again and due at once.
    QTest::newRow("box 1, missed the day before")
        << QByteArray("Rose\t1\t4\t1\t2026-01-09T00:00:00Z\twrong:Iris") << fsrs::State::Learning << 0.212 << 7.75
        << kConverted << kConverted - kDay << 3;
    QTest::newRow("box 1, never asked") << QByteArray("Rose\t1\t0\t0\t-\t-") << fsrs::State::Learning << 0.212 << 5.5
                                        << kConverted << kConverted << 0;
    // A miss time later than the conversion time is not used as the last review; the conversion
    // time stands in its place.
    QTest::newRow("box 1, missed after the conversion time")
        << QByteArray("Rose\t1\t1\t0\t2026-02-01T00:00:00Z\ttimeout") << fsrs::State::Learning << 0.212 << 10.0
        << kConverted << kConverted << 1;
    // Boxes 2 to 5: in review, due after their stability.
    QTest::newRow("box 2, always right") << QByteArray("Rose\t2\t2\t2\t-\t-") << fsrs::State::Review << 2.0 << 1.0
                                         << kConverted + 2 * kDay << kConverted << 0;
    QTest::newRow("box 3") << QByteArray("Rose\t3\t4\t3\t-\t-") << fsrs::State::Review << 5.0 << 3.25
                           << kConverted + 5 * kDay << kConverted << 1;
    QTest::newRow("box 4") << QByteArray("Rose\t4\t3\t3\t-\t-") << fsrs::State::Review << 12.0 << 1.0
                           << kConverted + 12 * kDay << kConverted << 0;
    QTest::newRow("box 5, one miss in ten") << QByteArray("Rose\t5\t10\t9\t-\t-") << fsrs::State::Review << 30.0 << 1.9
                                            << kConverted + 30 * kDay << kConverted << 1;
}

// A version 1 record is read, given a schedule from its boxes with its
// counts kept, and written whole in version 2 at its first save.
void TestLearningRecord::convertsVersion1()
{
    QFETCH(QByteArray, line);
    QFETCH(fsrs::State, state);
    QFETCH(double, stability);
    QFETCH(double, difficulty);
    QFETCH(qint64, due);
    QFETCH(qint64, lastReview);
    QFETCH(int, lapses);

    QTemporaryDir dir;
    const QString path = dir.filePath(kFileName);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(file(line + "\nIris\t2\t1\t1\t-\t-\n"));
    f.close();
    // The second argument is the conversion time the schedules are derived from. A plain
    // conversion must load with no message.
    LoadedRecord loaded = loadRecordFile(path, kConverted);
    QVERIFY2(loaded.message.isEmpty(), qPrintable(loaded.message));
    const Entry *rose = loaded.record.find(QStringLiteral("Rose"));
    QVERIFY(rose);
    QCOMPARE(rose->card.state, state);
    // Stability and difficulty come from arithmetic, so they are compared within 1e-9 rather than
    // exactly.
    QVERIFY(qAbs(rose->card.stability - stability) < 1e-9);
    QVERIFY(qAbs(rose->card.difficulty - difficulty) < 1e-9);
    QCOMPARE(rose->card.due, due);
    QCOMPARE(rose->card.lastReview, lastReview);
    // Each earlier question counts as one repetition.
    QCOMPARE(rose->card.reps, rose->asked);
    QCOMPARE(rose->card.lapses, lapses);

    saveRecordFile(path, loaded.record);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray saved = f.readAll();
    f.close();
    QVERIFY(saved.startsWith("# Nirvelle learning record 2\n"));
    // Two lines of 14 fields give 2 × 13 tabs. The header has none, so both lines, Iris included,
    // were rewritten in version 2.
    QCOMPARE(saved.count('\t'), 2 * 13); // every line in version 2
    const Entry *back = Record::parse(saved).find(QStringLiteral("Rose"));
    QCOMPARE(back->asked, rose->asked);
    QCOMPARE(back->right, rose->right);
    QCOMPARE(back->lastMissed, rose->lastMissed);
    QCOMPARE(back->lastGame, rose->lastGame);
    QCOMPARE(back->card.due, due);
    QCOMPARE(back->card.stability, rose->card.stability);
}

// A record from a later version of the program is neither read nor
// overwritten, and the player is told.
void TestLearningRecord::laterVersionIsLeftAlone()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(kFileName);
    // A header with version 3 and a line no version shown here could read.
    const QByteArray bytes = "# Nirvelle learning record 3\nRose\tsomething new\n";
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();

    const LoadedRecord loaded = loadRecordFile(path);
    QVERIFY(loaded.record.isEmpty());
    QVERIFY(!loaded.savable);
    // The message names the newer version number and says the record will not be saved.
    QVERIFY2(loaded.message.contains(QStringLiteral("新しい版 (3)"))
                 && loaded.message.contains(QStringLiteral("保存しません")),
             qPrintable(loaded.message));
    // No aside file is made and the file keeps every byte.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{kFileName});
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), bytes);
}

// An answer moves the perfume's schedule with the grade, at the answer's time.
void TestLearningRecord::answersReviewWithTheirGrade()
{
    constexpr qint64 t = 1'765'596'600;
    Record record;
    // A first Good on a new card gives learning, due ten minutes on. A second Good at that time
    // moves it to review, due two days later.
    record.answer(QStringLiteral("Rose"), Outcome::Right, QString(), fsrs::Grade::Good, t);
    QCOMPARE(record.find(QStringLiteral("Rose"))->card.state, fsrs::State::Learning);
    QCOMPARE(record.find(QStringLiteral("Rose"))->card.due, t + 600);
    record.answer(QStringLiteral("Rose"), Outcome::Right, QString(), fsrs::Grade::Good, t + 600);
    QCOMPARE(record.find(QStringLiteral("Rose"))->card.state, fsrs::State::Review);
    QCOMPARE(record.find(QStringLiteral("Rose"))->card.due, t + 600 + 2 * kDay);
    // Again on a card in review sends it to relearning, due ten minutes on, and counts one lapse.
    // The time-out still counts as asked but not as right.
    record.answer(QStringLiteral("Rose"), Outcome::TimedOut, QString(), fsrs::Grade::Again, t + 3 * kDay);
    const Entry *rose = record.find(QStringLiteral("Rose"));
    QCOMPARE(rose->card.state, fsrs::State::Relearning);
    QCOMPARE(rose->card.due, t + 3 * kDay + 600);
    QCOMPARE(rose->card.lapses, 1);
    QCOMPARE(rose->asked, 3);
    QCOMPARE(rose->right, 2);
    QCOMPARE(rose->lastGame, Outcome::TimedOut);
    // Nothing is learnt from an empty name; it could never be read back.
    record.answer(QString(), Outcome::Right, QString(), fsrs::Grade::Easy, t);
    // Still one entry.
    QCOMPARE(record.entries().size(), size_t(1));
}

void TestLearningRecord::reviewByDueTimeInCatalogueOnly()
{
    // Gone is in the record but not in the catalogue, and New-style names in the catalogue with no
    // entry are absent, so only names in both are listed.
    const Record record = Record::parse(
        file2(v2("Later", "review", kNow + 2 * kDay) + v2("Gone", "review", kNow - 9 * kDay)
              + v2("Overdue", "review", kNow - 3 * kDay) + v2("Soon", "learning", kNow + 600)
              + v2("Just due", "relearning", kNow) + v2("Both", "review", kNow - kDay)));
    // Both.bmp and Both.ico are one perfume: listed once, with the first picture.
    const QStringList catalogue{"Later.ico", "Both.bmp", "Soon.ico", "Overdue.bmp", "Just due.ico", "Both.ico"};
    // Rows come in due order: Overdue (−3 days), Both (−1 day), Just due (now), Soon (+600 s) and
    // Later (+2 days). Both uses Both.bmp because it comes first in the catalogue.
    const auto rows = reviewRows(record, entriesByName(catalogue));
    QStringList order;
    for (const ReviewRow &row : rows)
        order.append(row.entry.name + QLatin1Char('=') + row.pictureEntry);
    QCOMPARE(order,
             (QStringList{"Overdue=Overdue.bmp", "Both=Both.bmp", "Just due=Just due.ico", "Soon=Soon.ico",
                          "Later=Later.ico"}));
    // A row counts as due when its due time is at or before the given time, so Just due, due
    // exactly at kNow, makes three.
    QCOMPARE(dueCount(rows, kNow), 3);
    QCOMPARE(dueCount(rows, kNow - 2 * kDay), 1);
    QCOMPARE(dueCount(rows, kNow + 100 * kDay), 5);
}

// The review list as names and pictures, in its order.
static QStringList listed(const std::vector<ReviewRow> &rows)
{
    QStringList order;
    for (const ReviewRow &row : rows)
        order.append(row.entry.name + QLatin1Char('=') + row.pictureEntry);
    return order;
}

void TestLearningRecord::keptMatchFollowsTheRecord()
{
    // Seven file names but six perfumes, since Both.bmp and Both.ico share a name.
    const QStringList catalogue{"Later.ico", "Both.bmp", "Soon.ico", "Overdue.bmp", "New.ico", "Both.ico", "Other.bmp"};
    CatalogueMatch match(catalogue);
    QCOMPARE(match.perfumeCount(), 6);
    Record record = Record::parse(file2(v2("Later", "review", kNow + 2 * kDay) + v2("Gone", "review", kNow - 9 * kDay)
                                        + v2("Both", "review", kNow - kDay)));
    QCOMPARE(listed(match.reviewRows(record)), (QStringList{"Both=Both.bmp", "Later=Later.ico"}));
    // Perfumes met since are found too, on the next listing.
    record.answer(QStringLiteral("New"), Outcome::Wrong, QStringLiteral("Both"), fsrs::Grade::Again, kNow);
    record.answer(QStringLiteral("Gone too"), Outcome::Right, QString(), fsrs::Grade::Good, kNow);
    // New, answered Again at kNow, falls between Both and Later. Gone too has no picture and stays
    // out.
    QCOMPARE(listed(match.reviewRows(record)), (QStringList{"Both=Both.bmp", "New=New.ico", "Later=Later.ico"}));
    // The kept match must give the same rows as matching the catalogue from scratch.
    QCOMPARE(listed(match.reviewRows(record)), listed(reviewRows(record, entriesByName(catalogue))));
    // Another record in the same place, as many entries and other names: matched afresh.
    record = Record::parse(file2(v2("Overdue", "review", kNow - 3 * kDay) + v2("Soon", "learning", kNow + 600)
                                 + v2("Gone", "review", kNow) + v2("Other", "review", kNow + kDay)
                                 + v2("Later", "review", kNow + 2 * kDay)));
    // Gone is in the record but not the catalogue, so four of the five entries are listed.
    QCOMPARE(listed(match.reviewRows(record)),
             (QStringList{"Overdue=Overdue.bmp", "Soon=Soon.ico", "Other=Other.bmp", "Later=Later.ico"}));
    // A copy that goes its own way is not taken for the original.
    Record copy = record;
    // After the copy is made, only record gets New and only copy gets Both. Each must still list
    // like a fresh match of its own entries.
    record.answer(QStringLiteral("New"), Outcome::Right, QString(), fsrs::Grade::Good, kNow);
    QCOMPARE(listed(match.reviewRows(record)), listed(reviewRows(record, entriesByName(catalogue))));
    copy.answer(QStringLiteral("Both"), Outcome::Right, QString(), fsrs::Grade::Good, kNow);
    QCOMPARE(listed(match.reviewRows(copy)), listed(reviewRows(copy, entriesByName(catalogue))));
    QVERIFY(listed(match.reviewRows(copy)).contains(QStringLiteral("Both=Both.bmp")));
}

void TestLearningRecord::practiceDueFirstThenWeakest_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<QStringList>("questions"); // as a set: the game shuffles them

    // With length 1 the single question is the one furthest past its due time.
    QTest::newRow("fewer than due: the most overdue") << 1 << QStringList{"Overdue.ico"};
    // Due and Overdue are due now. Of Firm and Shaky, with the same due time and last review,
    // Shaky's stability of 2 against 100 gives the lower recall, so it fills the third place.
    QTest::newRow("the due, then the lowest recall") << 3 << QStringList{"Due.ico", "Overdue.ico", "Shaky.ico"};
    QTest::newRow("longer than what was met: each once")
        << 50 << QStringList{"Due.ico", "Firm.ico", "Overdue.ico", "Shaky.ico"};
}

void TestLearningRecord::practiceDueFirstThenWeakest()
{
    QFETCH(int, length);
    QFETCH(QStringList, questions);
    // Shaky and Firm are both due in a week; Shaky has less stability, so a
    // lower recall now.
    const Record record = Record::parse(file2(
        v2("Firm", "review", kNow + 7 * kDay, 100, kNow - 20 * kDay) + v2("Due", "review", kNow - kDay)
        + v2("Overdue", "review", kNow - 5 * kDay) + v2("Shaky", "review", kNow + 7 * kDay, 2, kNow - 20 * kDay)));
    // Pictures are passed without paths, and questions come back as these picture names.
    const auto rows = reviewRows(record, entriesByName({"Firm.ico", "Due.ico", "Overdue.ico", "Shaky.ico"}));
    // The draw is shuffled, so it is sorted before the comparison, and the expected lists are
    // already sorted.
    QStringList drawn = deck::practiceQuestions(rows, length, kNow);
    drawn.sort();
    QCOMPARE(drawn, questions);
}

QTEST_APPLESS_MAIN(TestLearningRecord)
#include "tst_learningrecord.moc"
