/*
 * Checks the score log: Checksum, the checksummed line that scoreLogLine builds from a
 * ScoreLogEntry, which lines acceptedScoreLogEntries keeps for one question count, the counts
 * scoreLogQuestionCounts offers, and how appendScoreLogEntry and readScoreLogLines handle real
 * files. All tests share one temporary folder, m_dir, and each uses its own file name, so they do
 * not see each other's files. Tests whose data rows reuse one path remove the file at the end of
 * each row.
 */
#include "core/Errors.h"
#include "core/ScoreLog.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <limits>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// A line is the five fields, each followed by a comma, then the decimal checksum of everything up
// to and including the last comma.
const ScoreLogEntry Example{"10", "1230", "00:42`15", "9", "3"};
const QByteArray ExampleLine = "10,1230,00:42`15,9,3,2154";

// A line whose checksum holds for the given text (which ends in a comma).
QByteArray signedLine(const QByteArray &checked)
{
    return checked + QByteArray::number(Checksum(checked));
}

QByteArray fileContent(const QString &path)
{
    QFile file(path);
    // An unreadable file yields a marker text rather than an empty array, so a comparison against
    // expected empty content still fails.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

} // namespace

class TestScoreLog : public QObject
{
    Q_OBJECT

private slots:
    void checksum_data();
    void checksum();
    void line_data();
    void line();
    void accepted_data();
    void accepted();
    void questionCounts_data();
    void questionCounts();
    void appendCreatesTheFile();
    void appendKeepsEarlierLines();
    void appendAfterACutLine_data();
    void appendAfterACutLine();
    void overLongLineFailsTheCheck();
    void notARegularFile_data();
    void notARegularFile();
    void missingAndEmptyDiffer();
    void appendFailureNamesTheFile_data();
    void appendFailureNamesTheFile();
    void failedAppendLeavesNoPartialLine();
    void unreadableLogThrows();

private:
    QTemporaryDir m_dir;
};

void TestScoreLog::checksum_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("sum");
    // Checksum is twice the sum of the bytes read as unsigned, so "abc" gives 2 × (97 + 98 + 99) =
    // 588. It stops at the first NUL and returns a 64-bit value that does not wrap: 5,000,000
    // bytes of 0xFF give 2 × 255 × 5,000,000 = 2,550,000,000, which is past the 32-bit maximum.
    QTest::newRow("empty") << QByteArray() << qint64(0);
    QTest::newRow("abc") << QByteArray("abc") << qint64(588);
    QTest::newRow("example line") << QByteArray("10,1230,00:42`15,9,3,") << qint64(2154);
    QTest::newRow("bytes are unsigned") << QByteArray("\x83\x4A") << qint64(2 * (0x83 + 0x4A));
    QTest::newRow("ends at NUL") << QByteArray("ab\0cd", 5) << qint64(2 * (97 + 98));
    QTest::newRow("255 bytes of 0xFF, no modulus") << QByteArray(255, '\xFF') << qint64(130050);
    QTest::newRow("5 MB of 0xFF, no overflow") << QByteArray(5'000'000, '\xFF') << qint64(2'550'000'000);
}

void TestScoreLog::checksum()
{
    QFETCH(QByteArray, text);
    QFETCH(qint64, sum);
    QCOMPARE(Checksum(text), sum);
}

void TestScoreLog::line_data()
{
    QTest::addColumn<ScoreLogEntry>("entry");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("example") << Example << ExampleLine;
    QTest::newRow("nothing scored") << ScoreLogEntry{"50", "0", "08:20`00", "0", "0"}
                                    << QByteArray("50,0,08:20`00,0,0,")
            + QByteArray::number(Checksum("50,0,08:20`00,0,0,"));
}

void TestScoreLog::line()
{
    QFETCH(ScoreLogEntry, entry);
    QFETCH(QByteArray, line);
    QCOMPARE(scoreLogLine(entry), line);
}

void TestScoreLog::accepted_data()
{
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QList<ScoreLogEntry>>("entries");
    using L = QList<QByteArray>;
    using E = QList<ScoreLogEntry>;
    const ScoreLogEntry second{"10", "500", "01:40`00", "2", "0"};
    const QByteArray secondLine = signedLine("10,500,01:40`00,2,0,");
    const QByteArray longCount(300, '7');

    // Acceptance needs the first field to equal the count as text, and the last field to equal, as
    // text, the checksum of the rest; so 050 is not 50, and the leading zero in 02154 fails.
    QTest::newRow("example for 10") << L{ExampleLine} << "10" << E{Example};
    QTest::newRow("example not for 100") << L{ExampleLine} << "100" << E{};
    QTest::newRow("050 is not 50") << L{signedLine("050,1,00:00`00,1,1,")} << "50" << E{};
    QTest::newRow("hand-edited digit") << L{"10,1330,00:42`15,9,3,2154"} << "10" << E{};
    // Raising one digit from 2 to 3 adds 1 to the byte sum and 2 to the checksum, so 2154 becomes
    // 2156 and the edited line passes.
    QTest::newRow("edit with a matching checksum")
        << L{"10,1330,00:42`15,9,3,2156"} << "10" << E{{"10", "1330", "00:42`15", "9", "3"}};
    QTest::newRow("checksum compared as text") << L{"10,1230,00:42`15,9,3,02154"} << "10" << E{};
    QTest::newRow("identical games both listed") << L{ExampleLine, ExampleLine} << "10" << E{Example, Example};
    QTest::newRow("file order, other counts skipped")
        << L{ExampleLine, signedLine("50,9,00:01`00,1,1,"), secondLine} << "10" << E{Example, second};
    QTest::newRow("bad line hidden among good ones")
        << L{ExampleLine, "10,1,00:00`00,1,1,0", secondLine} << "10" << E{Example, second};
    // Only the first five fields are read: missing ones come back empty, further ones are dropped,
    // and the checksum is never taken as one of the fields.
    QTest::newRow("missing fields empty") << L{signedLine("10,5,")} << "10" << E{{"10", "5", "", "", ""}};
    QTest::newRow("count only") << L{signedLine("10,")} << "10" << E{{"10", "", "", "", ""}};
    QTest::newRow("further fields ignored")
        << L{signedLine("10,1,2,3,4,5,6,")} << "10" << E{{"10", "1", "2", "3", "4"}};
    // A line with no comma has no checked part, so it is never a row, even for an empty count and
    // an empty line.
    QTest::newRow("a line without comma is never a row") << L{"0", ""} << "" << E{};
    // A first field of 300 bytes is compared and returned whole, with no length cap on the count.
    QTest::newRow("first field beyond 255 bytes")
        << L{signedLine(longCount + ",1,00:00`01,1,1,")} << QString::fromLatin1(longCount)
        << E{{QString::fromLatin1(longCount), "1", "00:00`01", "1", "1"}};
}

void TestScoreLog::accepted()
{
    QFETCH(QList<QByteArray>, lines);
    QFETCH(QString, count);
    QFETCH(QList<ScoreLogEntry>, entries);
    QCOMPARE(acceptedScoreLogEntries(lines, count), entries);
}

void TestScoreLog::questionCounts_data()
{
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<QStringList>("counts");
    using L = QList<QByteArray>;
    QTest::newRow("none") << L{} << QStringList{};
    // Counts come from every line, whether its checksum holds or not, once each in order of first
    // appearance and compared as text; a line with no comma contributes an empty count.
    QTest::newRow("first appearance order")
        << L{signedLine("50,1,"), ExampleLine, signedLine("50,2,")} << QStringList{"50", "10"};
    QTest::newRow("bad checksum still offered") << L{"20,1,00:00`00,1,1,999"} << QStringList{"20"};
    QTest::newRow("texts, not numbers") << L{signedLine("050,1,"), signedLine("50,1,")} << QStringList{"050", "50"};
    QTest::newRow("no comma gives an empty count") << L{"junk"} << QStringList{""};
}

void TestScoreLog::questionCounts()
{
    QFETCH(QList<QByteArray>, lines);
    QFETCH(QStringList, counts);
    QCOMPARE(scoreLogQuestionCounts(lines), counts);
}

void TestScoreLog::appendCreatesTheFile()
{
    const QString path = m_dir.filePath("log-fresh.dat");
    QVERIFY(!QFile::exists(path));
    appendScoreLogEntry(path, Example);
    QCOMPARE(fileContent(path), ExampleLine + "\r\n");
}

void TestScoreLog::appendKeepsEarlierLines()
{
    const QString path = m_dir.filePath("log-existing.dat");
    // The hand-written note has no comma, so it is never a row, but the append must keep it byte
    // for byte.
    const QByteArray earlier = signedLine("50,2,00:20`00,2,2,") + "\r\nhand-written note\r\n";
    writeFile(path, earlier);
    appendScoreLogEntry(path, Example);
    appendScoreLogEntry(path, Example);
    QCOMPARE(fileContent(path), earlier + ExampleLine + "\r\n" + ExampleLine + "\r\n");
    const auto lines = readScoreLogLines(path);
    QVERIFY(lines.has_value());
    QCOMPARE(acceptedScoreLogEntries(*lines, "10"), (QList<ScoreLogEntry>{Example, Example}));
}

void TestScoreLog::appendAfterACutLine_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    // Before appending, a log whose last byte is neither CR nor LF gets CR LF, so the new line
    // starts on its own; a final lone CR or LF already ends a line and gets nothing added.
    QTest::newRow("cut inside a line") << QByteArray("10,1230,00:4")
                                       << QByteArray("10,1230,00:4\r\n" + ExampleLine + "\r\n");
    QTest::newRow("whole line without its break") << ExampleLine << ExampleLine + "\r\n" + ExampleLine + "\r\n";
    QTest::newRow("cut between CR and LF") << ExampleLine + "\r" << ExampleLine + "\r" + ExampleLine + "\r\n";
    QTest::newRow("edited with LF breaks") << ExampleLine + "\n" << ExampleLine + "\n" + ExampleLine + "\r\n";
}

// A log that does not end in a line break (cut off, edited by hand): the new
// result still starts on a line of its own and keeps its checksum.
void TestScoreLog::appendAfterACutLine()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    const QString path = m_dir.filePath("log-cut.dat");
    writeFile(path, before);
    appendScoreLogEntry(path, Example);
    QCOMPARE(fileContent(path), after);
    // readScoreLogLines is dereferenced without a check because the append above has just created
    // or extended the file.
    QVERIFY(!acceptedScoreLogEntries(*readScoreLogLines(path), "10").isEmpty());
    QFile::remove(path);
}

// The sum of an over-long line does not fit the stored 32-bit number: the
// line fails, whether it carries the true sum or the one wrapped to 32 bits.
void TestScoreLog::overLongLineFailsTheCheck()
{
    // The 4,300,000 bytes of 0xFF alone sum to 2 × 255 × 4,300,000 = 2,193,000,000, which is above
    // 2,147,483,647.
    const QByteArray checked = "10," + QByteArray(4'300'000, '\xFF') + ",";
    const qint64 sum = Checksum(checked);
    QVERIFY(sum > std::numeric_limits<qint32>::max());
    // The first line carries the true 64-bit sum and the second carries the sum cut to its low 32
    // bits as a signed number; only ExampleLine may come through.
    const QList<QByteArray> lines{checked + QByteArray::number(sum), checked + QByteArray::number(qint32(quint32(sum))),
                                  ExampleLine};
    QCOMPARE(acceptedScoreLogEntries(lines, "10"), QList<ScoreLogEntry>{Example});
}

void TestScoreLog::notARegularFile_data()
{
    QTest::addColumn<bool>("append");
    QTest::newRow("read") << false;
    QTest::newRow("append") << true;
}

// A FIFO named log.dat would block a plain open for ever: it is refused at once.
void TestScoreLog::notARegularFile()
{
    QFETCH(bool, append);
    const QString path = m_dir.filePath("log-fifo.dat");
    // Each row makes the FIFO afresh, and it is removed at the end so the next row's mkfifo does
    // not find it there.
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    try {
        if (append)
            appendScoreLogEntry(path, Example);
        else
            readScoreLogLines(path);
        QFAIL("no error");
    } catch (const EInOutError &error) {
        // The message must name the path and carry the not-a-regular-file wording.
        QVERIFY2(error.message().contains(path)
                     && error.message().contains(QStringLiteral("通常のファイルではありません")),
                 qPrintable(error.message()));
    }
    QFile::remove(path);
}

void TestScoreLog::missingAndEmptyDiffer()
{
    const QString path = m_dir.filePath("log-empty.dat");
    // A missing log reads as no value at all, while an empty file reads as an empty list, so
    // callers can tell the two apart.
    QVERIFY(!readScoreLogLines(path).has_value());
    writeFile(path, {});
    const auto lines = readScoreLogLines(path);
    QVERIFY(lines.has_value());
    QVERIFY(lines->isEmpty());
}

void TestScoreLog::appendFailureNamesTheFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("missing folder") << m_dir.filePath("no-such-folder/log.dat");
    // Appending to a path that is a folder must fail just as a path under a missing folder does,
    // with an EInOutError naming the path.
    QTest::newRow("a folder") << m_dir.path();
}

void TestScoreLog::appendFailureNamesTheFile()
{
    QFETCH(QString, path);
    try {
        appendScoreLogEntry(path, Example);
        QFAIL("no error");
    } catch (const EInOutError &error) {
        QVERIFY2(error.message().contains(path), qPrintable(error.message()));
    }
}

// A write cut short (here by the file size limit) must not leave half a line
// that the next entry would be joined to.
void TestScoreLog::failedAppendLeavesNoPartialLine()
{
    const QString path = m_dir.filePath("log-limited.dat");
    const QByteArray earlier = ExampleLine + "\r\n";
    writeFile(path, earlier);

    // The current file size limit is saved so it can be put back; ignoring SIGXFSZ makes a write
    // past the limit fail with an error instead of ending the process.
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // The limit leaves room for only 5 bytes beyond the existing line, far short of a whole new
    // line.
    limited.rlim_cur = static_cast<rlim_t>(earlier.size() + 5);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
    bool threw = false;
    try {
        appendScoreLogEntry(path, Example);
    } catch (const EInOutError &) {
        threw = true;
    }
    // The limit and the signal handler are restored before any check, so a failing check cannot
    // leave them in force for the following tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(threw);
    QCOMPARE(fileContent(path), earlier);
    // With the limit lifted, the next append must add a second whole, accepted line after the
    // first.
    appendScoreLogEntry(path, Example);
    QCOMPARE(acceptedScoreLogEntries(*readScoreLogLines(path), "10").size(), 2);
}

void TestScoreLog::unreadableLogThrows()
{
    // The temporary folder itself is passed as the log: a directory exists but cannot be read as a
    // file, so it must throw rather than read as missing.
    QVERIFY_THROWS_EXCEPTION(EInOutError, readScoreLogLines(m_dir.path()));
}

QTEST_GUILESS_MAIN(TestScoreLog)
#include "tst_scorelog.moc"
