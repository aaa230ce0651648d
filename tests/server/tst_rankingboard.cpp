#include "server/RankingCache.h"
#include "server/RankingPage.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <atomic>
#include <thread>

using namespace ranking;

namespace {

QByteArray record(int score, const char *time, int correct, int combo, const QByteArray &handle,
                  const QByteArray &comment = {})
{
    return QByteArray::number(score) + '*' + time + '\t' + QByteArray::number(correct) + '\t'
        + QByteArray::number(combo) + '\t' + handle + "\t0\t0\t" + comment + "\r\n";
}

QStringList handles(const std::vector<Entry> &entries)
{
    QStringList names;
    for (const Entry &e : entries)
        names << QString::fromStdString(e.handleName) + u'=' + QString::number(e.score);
    return names;
}

std::string_view view(const QByteArray &bytes)
{
    return {bytes.constData(), std::size_t(bytes.size())};
}

// An edit made a moment later: the file's modification time one second on.
void touchLater(const QString &path)
{
    struct stat info;
    QVERIFY(::stat(QFile::encodeName(path).constData(), &info) == 0);
    timespec times[2] = {info.st_atim, info.st_mtim};
    times[1].tv_sec += 1;
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0);
}

// Until the clock that stamps files moves on (a few milliseconds at most), so
// that a file made now is not born in the same tick as one made before.
void nextClockTick()
{
    timespec start, now;
    ::clock_gettime(CLOCK_REALTIME_COARSE, &start);
    do
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    while (now.tv_sec == start.tv_sec && now.tv_nsec == start.tv_nsec);
}

std::int64_t evaluate(const QByteArray &bytes, int questionCount, TopTen &top)
{
    LogPosition at;
    return evaluateLines(view(bytes), at, Judging{questionCount}, top);
}

void append(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

// The evaluation rules of the ranking page and its incremental cache.
class TestRankingBoard : public QObject
{
    Q_OBJECT
private slots:
    void rules_data()
    {
        QTest::addColumn<QByteArray>("line"); // of the 50-question log, without its LF
        QTest::addColumn<bool>("counts");
        const QByteArray ok = "1200*01:02`03\t48\t12\thana\t0\t0\t";
        QTest::newRow("the game's record") << ok + '\r' << true;
        QTest::newRow("LF alone") << ok << true;
        QTest::newRow("comment with markup and asterisk") << ok + "a<br />b\x81\x96" << true;
        QTest::newRow("six fields") << QByteArray("1200*01:02`03\t48\t12\thana\t0\t0") << false;
        QTest::newRow("eight fields") << ok + "\tmore" << false;
        QTest::newRow("TAB for the asterisk") << QByteArray("1200\t01:02`03\t48\t12\thana\t0\t0\t") << false;
        QTest::newRow("signed score") << QByteArray("+1200*01:02`03\t48\t12\thana\t0\t0\t") << false;
        QTest::newRow("letters in the score") << QByteArray("12x0*01:02`03\t48\t12\thana\t0\t0\t") << false;
        QTest::newRow("score of ten digits") << QByteArray("1000000000*01:02`03\t48\t12\thana\t0\t0\t") << false;
        QTest::newRow("time with one-digit minutes") << QByteArray("1200*1:02`03\t48\t12\thana\t0\t0\t") << false;
        QTest::newRow("time with a dot") << QByteArray("1200*01:02.03\t48\t12\thana\t0\t0\t") << false;
        QTest::newRow("61 seconds") << QByteArray("1200*01:61`03\t48\t12\thana\t0\t0\t") << false;
        QTest::newRow("empty correct answers") << QByteArray("1200*01:02`03\t\t12\thana\t0\t0\t") << false;
        QTest::newRow("more right than questions") << QByteArray("1200*09:00`00\t51\t12\thana\t0\t0\t") << false;
        QTest::newRow("all right") << QByteArray("1200*08:00`00\t50\t12\thana\t0\t0\t") << true;
        QTest::newRow("combo above the right answers") << QByteArray("1200*01:02`03\t48\t49\thana\t0\t0\t") << false;
        QTest::newRow("combo equal to them") << QByteArray("1200*01:02`03\t48\t48\thana\t0\t0\t") << true;
        // 5 right answers of 150 ms each earn at most 6000 - 75 + 25.
        QTest::newRow("score at the bound") << QByteArray("5950*07:30`75\t5\t5\thana\t0\t0\t") << true;
        QTest::newRow("score over the bound") << QByteArray("5960*07:30`75\t5\t5\thana\t0\t0\t") << false;
        QTest::newRow("score not in tens") << QByteArray("1205*07:30`75\t5\t5\thana\t0\t0\t") << false;
        // 45 questions not answered right cost 450 s, the 5 right at least 750 ms.
        QTest::newRow("time at the bound") << QByteArray("100*07:30`75\t5\t1\thana\t0\t0\t") << true;
        QTest::newRow("time below the bound") << QByteArray("100*07:30`74\t5\t1\thana\t0\t0\t") << false;
        QTest::newRow("empty handle name") << QByteArray("1200*01:02`03\t48\t12\t\t0\t0\t") << false;
        QTest::newRow("record of 4096 bytes") << ok + QByteArray(4096 - ok.size() - 2, 'c') + '\r' << true;
        QTest::newRow("record of 4097 bytes") << ok + QByteArray(4097 - ok.size() - 2, 'c') + '\r' << false;
        QTest::newRow("empty line") << QByteArray() << false;
    }
    void rules()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, counts);
        QCOMPARE(parseRecord(view(line), 50).has_value(), counts);
    }

    void order_data()
    {
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<QStringList>("best");
        QTest::newRow("score, then time, then first sent")
            << record(500, "05:00`00", 30, 3, "late") + record(900, "06:00`00", 30, 3, "slow")
                + record(900, "05:00`00", 30, 3, "quick") + record(500, "05:00`00", 30, 3, "later")
            << QStringList{"quick=900", "slow=900", "late=500", "later=500"};
        QTest::newRow("one row per handle: its best")
            << record(500, "05:00`00", 30, 3, "hana") + record(800, "05:00`00", 30, 3, "hana")
                + record(700, "05:00`00", 30, 3, "hana") + record(600, "05:00`00", 30, 3, "mika")
            << QStringList{"hana=800", "mika=600"};
        QTest::newRow("a broken record is passed over") << record(900, "05:00`00", 30, 31, "cheat")
                + QByteArray("garbage\r\n")
                + record(100, "05:00`00", 30, 3, "hana") << QStringList{"hana=100"};
        QTest::newRow("the last line waits for its line end")
            << record(100, "05:00`00", 30, 3, "hana") + record(900, "05:00`00", 30, 3, "mika").chopped(2)
            << QStringList{"hana=100"};
        QByteArray eleven;
        for (int k = 1; k <= 12; ++k)
            eleven += record(k * 10, "05:00`00", 30, 3, "p" + QByteArray::number(k));
        eleven += record(1000, "05:00`00", 30, 3, "p3"); // climbs from out of the ten
        QTest::newRow("ten rows") << eleven << QStringList{"p3=1000", "p12=120", "p11=110", "p10=100", "p9=90",
                                                           "p8=80",   "p7=70",   "p6=60",   "p5=50",   "p4=40"};
        QByteArray ten;
        for (int k = 1; k <= 10; ++k)
            ten += record(k * 10, "05:00`00", 30, 3, "p" + QByteArray::number(k));
        const QStringList tenBest{"p10=100", "p9=90", "p8=80", "p7=70", "p6=60",
                                  "p5=50",   "p4=40", "p3=30", "p2=20", "p1=10"};
        QTest::newRow("a tie with the tenth, sent later, stays out")
            << ten + record(10, "05:00`00", 30, 3, "late") << tenBest;
        QTest::newRow("the tenth's score in a shorter time enters")
            << ten + record(10, "04:59`99", 30, 3, "quick") << tenBest.first(9) + QStringList{"quick=10"};
    }
    void order()
    {
        QFETCH(QByteArray, log);
        QFETCH(QStringList, best);
        TopTen top;
        const qint64 used = evaluate(log, 50, top);
        QCOMPARE(handles(top.entries()), best);
        QCOMPARE(used, qint64(log.lastIndexOf('\n') + 1));
    }

    // Most lines are passed over after a quick look at their score: that look
    // reads every way of writing a score as the rules do. Ten records of one
    // score less fill the ten, then the written score must come first.
    void quickLook_data()
    {
        QTest::addColumn<int>("questions"); // all answered right
        QTest::addColumn<QByteArray>("score");
        QTest::addColumn<bool>("first");
        for (const char *score : {"10", "120", "4560", "78910", "234560"})
            QTest::newRow(score) << 50 << QByteArray(score) << true;
        QTest::newRow("zeros in front, 7 digits") << 50 << QByteArray("0234560") << true;
        QTest::newRow("zeros in front, 8 digits") << 50 << QByteArray("00234560") << true;
        QTest::newRow("zeros in front, 9 digits") << 50 << QByteArray("000234560") << true;
        QTest::newRow("10 digits") << 50 << QByteArray("0000234560") << false;
        // 300 right answers in 300 s earn up to 9210000 + 1500 - 30000.
        QTest::newRow("7 digits") << 300 << QByteArray("1234560") << true;
        QTest::newRow("7 digits, the bound") << 300 << QByteArray("9181500") << true;
        QTest::newRow("7 digits, zero in front to 8") << 300 << QByteArray("01234560") << true;
    }
    void quickLook()
    {
        QFETCH(int, questions);
        QFETCH(QByteArray, score);
        QFETCH(bool, first);
        QByteArray log;
        for (int k = 0; k < 10; ++k)
            log += record(score.toInt() - 10, "05:00`00", questions, 3, "f" + QByteArray::number(k));
        log += score + "*05:00`00\t" + QByteArray::number(questions) + "\t3\ttop\t0\t0\t\r\n";
        TopTen top;
        evaluate(log, questions, top);
        QCOMPARE(top.entries().size(), std::size_t(10));
        QCOMPARE(top.entries().front().handleName == "top", first);
    }

    // The cache follows appends, reading only what is new, and is rebuilt
    // when the log under it changes.
    void cache()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath("50.log");
        const std::string logPath = log.toStdString();
        const std::string cachePath = dir.filePath("50.cache").toStdString();
        const auto best = [&] { return handles(evaluateLog(logPath, Judging{50}, cachePath).entries); };

        QCOMPARE(evaluateLog(logPath, Judging{50}, cachePath).state, Board::State::Missing);
        append(log, record(300, "05:00`00", 30, 3, "hana") + record(200, "05:00`00", 30, 3, "mika"));
        QCOMPARE(best(), (QStringList{"hana=300", "mika=200"}));

        // Half a line, then the rest of it.
        const QByteArray third = record(400, "05:00`00", 30, 3, "yuki");
        append(log, third.first(10));
        QCOMPARE(best(), (QStringList{"hana=300", "mika=200"}));
        append(log, third.mid(10));
        QCOMPARE(best(), (QStringList{"yuki=400", "hana=300", "mika=200"}));

        // A rewrite in place that keeps the length is found out by its
        // modification time, however far behind the offset it is...
        append(log, QByteArray(300, ' ') + "\n"); // moves the check window off the first line
        QCOMPARE(best(), (QStringList{"yuki=400", "hana=300", "mika=200"}));
        {
            QFile file(log);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.seek(0));
            file.write("9"); // hana's 300 becomes 900
        }
        touchLater(log);
        QCOMPARE(best(), (QStringList{"hana=900", "yuki=400", "mika=200"}));
        // ...and so is a log removed and written anew with the same length and
        // the same last bytes (the inode may be the old one's).
        QVERIFY(QFile::remove(log));
        nextClockTick();
        append(log,
               record(200, "05:00`00", 30, 3, "mika") + record(100, "05:00`00", 30, 3, "hana")
                   + record(400, "05:00`00", 30, 3, "yuki") + QByteArray(300, ' ') + "\n");
        QCOMPARE(best(), (QStringList{"yuki=400", "mika=200", "hana=100"}));
        // A log cut shorter and written to its old length again.
        QVERIFY(QFile::resize(log, 0));
        append(log,
               record(500, "05:00`00", 30, 3, "hana") + record(200, "05:00`00", 30, 3, "mika")
                   + record(400, "05:00`00", 30, 3, "yuki") + QByteArray(300, ' ') + "\n");
        touchLater(log);
        QCOMPARE(best(), (QStringList{"hana=500", "yuki=400", "mika=200"}));
        // A log rewritten from the start is read anew.
        {
            QFile file(log);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(record(100, "05:00`00", 30, 3, "new"));
        }
        QCOMPARE(best(), QStringList{"new=100"});
        // A log replaced by another file.
        QFile other(dir.filePath("other"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write(record(100, "05:00`00", 30, 3, "new") + record(50, "05:00`00", 30, 3, "next"));
        other.close();
        QVERIFY(QFile::remove(log) && QFile::rename(other.fileName(), log));
        QCOMPARE(best(), (QStringList{"new=100", "next=50"}));
        // A damaged cache costs only time.
        {
            QFile cache(QString::fromStdString(cachePath));
            QVERIFY(cache.open(QIODevice::WriteOnly));
            cache.write("nirvelle-ranking-cache 2\n1 2 x\n");
        }
        QCOMPARE(best(), (QStringList{"new=100", "next=50"}));
        // An unwritable cache folder: evaluated without one.
        QCOMPARE(handles(evaluateLog(logPath, Judging{50}, dir.filePath("none/50.cache").toStdString()).entries),
                 (QStringList{"new=100", "next=50"}));
    }

    // A log of several read chunks, with over-long lines on the way, gives
    // what one pass over the whole of it gives.
    void longLog()
    {
        QTemporaryDir dir;
        QByteArray bytes;
        for (int k = 0; bytes.size() < 3 * 1024 * 1024; ++k) {
            bytes += record(10 * (k % 997), "05:00`00", 30, 3, "h" + QByteArray::number(k % 5000));
            if (k % 7919 == 0)
                bytes += "9990*05:00`00\t30\t3\tlong\t0\t0\t" + QByteArray(5000 + k % 3, 'x') + "\r\n";
        }
        const QString log = dir.filePath("50.log");
        append(log, bytes);
        TopTen whole;
        evaluate(bytes, 50, whole);
        const QStringList expected = handles(whole.entries());
        QVERIFY(!expected.contains("long=9990"));
        QCOMPARE(handles(evaluateLog(log.toStdString(), Judging{50}).entries), expected);
        QCOMPARE(handles(evaluateLog(log.toStdString(), Judging{50}, dir.filePath("50.cache").toStdString()).entries),
                 expected);
    }

    // Lines that meet the edge between two read chunks: where the best record
    // lies against the edge, and an over-long line before it. `at` is where
    // the row's lines start, counted from the edge.
    void readChunks_data()
    {
        QTest::addColumn<int>("at");
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<QString>("best");
        const QByteArray win = record(9000, "05:00`00", 30, 3, "win");
        const QByteArray longest = record(9000, "05:00`00", 30, 3, "win", QByteArray(4096 - win.size(), 'c'));
        const QByteArray tooLong = record(9990, "05:00`00", 30, 3, "win", QByteArray(4097 - win.size(), 'c'));
        QTest::newRow("LF the last byte of a chunk") << -int(win.size()) << win << "win=9000";
        QTest::newRow("LF the first byte of the next") << 1 - int(win.size()) << win << "win=9000";
        QTest::newRow("edge inside the score") << -2 << win << "win=9000";
        QTest::newRow("record starting a chunk") << 0 << win << "win=9000";
        QTest::newRow("4096-byte record across the edge") << -2000 << longest << "win=9000";
        QTest::newRow("4097-byte record across the edge") << -2000 << tooLong + win << "win=9000";
        QTest::newRow("4097-byte record ending a chunk") << -int(tooLong.size()) << tooLong + win << "win=9000";
        QTest::newRow("over-long line over the edge") << -100 << QByteArray(10000, 'x') + '\n' + win << "win=9000";
        QTest::newRow("over-long line waiting for its LF") << -100 << win + QByteArray(10000, 'x') << "win=9000";
        // What follows the edge looks like a record, but it is the end of a line.
        QTest::newRow("over-long line ending like a record")
            << -6000 << QByteArray(6000, 'x') + record(9990, "05:00`00", 30, 3, "win") + win << "win=9000";
        QTest::newRow("over-long line over a chunk, then a record over the next edge")
            << -5000 << QByteArray(int(ReadChunkBytes) + 4989, 'x') + '\n' + win << "win=9000";
    }
    void readChunks()
    {
        QFETCH(int, at);
        QFETCH(QByteArray, lines);
        QFETCH(QString, best);
        QByteArray log;
        const qsizetype start = qsizetype(ReadChunkBytes) + at;
        for (int k = 0; start - log.size() > 200; ++k)
            log += record(10, "05:00`00", 30, 3, "f" + QByteArray::number(k % 50));
        const QByteArray last = record(10, "05:00`00", 30, 3, "last");
        log += last.chopped(2) + QByteArray(start - log.size() - last.size(), ' ') + "\r\n";
        QCOMPARE(log.size(), start);
        log += lines;
        QTemporaryDir dir;
        append(dir.filePath("50.log"), log);
        const std::string path = dir.filePath("50.log").toStdString();
        for (const std::string &cache : {std::string(), dir.filePath("50.cache").toStdString()}) {
            const QStringList found = handles(evaluateLog(path, Judging{50}, cache).entries);
            QVERIFY(!found.isEmpty());
            QCOMPARE(found.front(), best);
        }
    }

    // Fields on the page: code page 932 decoded (0x5C a backslash; a byte
    // that starts no character one replacement mark), escaped, no mail.
    void pageFields()
    {
        const QByteArray log = record(100, "05:00`00", 30, 3, "\x82\xCD\x82\xC8\\<i>\xFF", "x<br />\x82");
        TopTen top;
        evaluate(log, 50, top);
        CountBoard board{50, {}};
        board.board.entries = top.entries();
        const QString page = QString::fromStdString(rankingPage({50}, {board}, {}));
        QVERIFY2(page.contains(QStringLiteral("<td class=\"handle\">はな\\&lt;i&gt;\uFFFD</td>")), qPrintable(page));
        QVERIFY(page.contains(QStringLiteral("<td class=\"comment\">x<br>\uFFFD</td>")));
    }

    // Requests that meet, while appends go on, agree with the log at the end.
    void concurrentRequests()
    {
        QTemporaryDir dir;
        const std::string logPath = dir.filePath("50.log").toStdString();
        const std::string cachePath = dir.filePath("50.cache").toStdString();
        append(dir.filePath("50.log"), {});
        std::atomic<bool> writing{true};
        std::thread writer([&] {
            QFile file(dir.filePath("50.log"));
            if (file.open(QIODevice::Append | QIODevice::Unbuffered)) {
                for (int k = 0; k < 3000; ++k) {
                    const QByteArray r = record(10 * (k % 500), "05:00`00", 30, 3, "w" + QByteArray::number(k));
                    file.write(r.first(20)); // a line is seen half written now and then
                    file.write(r.mid(20));
                }
            }
            writing = false;
        });
        std::vector<std::thread> readers;
        std::atomic<int> failures{0};
        for (int r = 0; r < 4; ++r)
            readers.emplace_back([&] {
                while (writing) {
                    if (evaluateLog(logPath, Judging{50}, cachePath).state != Board::State::Ok)
                        ++failures;
                }
            });
        writer.join();
        for (std::thread &t : readers)
            t.join();
        QCOMPARE(failures.load(), 0);
        QFile file(dir.filePath("50.log"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray all = file.readAll();
        TopTen whole;
        evaluate(all, 50, whole);
        QCOMPARE(handles(evaluateLog(logPath, Judging{50}, cachePath).entries), handles(whole.entries()));
    }
};

QTEST_GUILESS_MAIN(TestRankingBoard)
#include "tst_rankingboard.moc"
