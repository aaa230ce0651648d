/*
 * Tests the demo catalogue generator by running it as a separate process and inspecting the
 * folders it writes. initTestCase runs it twice. The first run goes into a folder seeded with
 * stale pictures and a stray text file. The second goes into a perfume subfolder that does not
 * exist yet. The first result is then scanned into m_entries and m_names. Most tests only read
 * those lists. replacesEarlierPicturesOnly reruns the generator over the first folder, and
 * makesAnyNumberOfPerfumes and the command-line tests use fresh or invalid targets. keyedBitmap
 * and bottleStyles are called directly, without the process.
 */
#include "tools/demo_catalogue/DemoPictures.h"
#include "tools/demo_catalogue/Prng.h"

#include "core/Catalogue.h"
#include "core/Sjis.h"
#include "platform/Picture.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QSet>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdlib>

namespace {

// The outcome of one generator run.
struct Run
{
    // Stays -1 when the run crashed or timed out, a value no test expects.
    int exitCode = -1;
    QByteArray errors;
};

Run runGenerator(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(GEN_DEMO_CATALOGUE), arguments);
    // A crash or a run longer than 60 seconds yields the default Run, with exit code -1 and no
    // error text.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), process.readAllStandardError()};
}

QByteArray readEntry(const QString &folder, const QString &entry)
{
    // Resolves the entry through catalogue::nativePath, as the program does, rather than joining
    // the strings. An unreadable entry gives empty bytes.
    QFile file(QString::fromUtf8(catalogue::nativePath(folder, entry)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString displayName(const QString &entry)
{
    // Drops only the last extension: "A.B.ico" gives "A.B". A name with no dot comes back whole,
    // since left(-1) returns the whole string.
    return entry.left(entry.lastIndexOf(QLatin1Char('.')));
}

bool isIcon(const QString &entry)
{
    return entry.endsWith(QLatin1String(".ico"), Qt::CaseInsensitive);
}

quint16 le16(const QByteArray &bytes, int at)
{
    // Little-endian 16-bit value at byte offset `at`. Bytes 0x20 0x00 give 32.
    return quint16(quint8(bytes.at(at)) | quint8(bytes.at(at + 1)) << 8);
}

} // namespace

class TestDemoCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fillsTheLargestQuestionCount();
    void picturesAreBottlesOnAClearBackground();
    void bitmapsKeepTheKeyForTheBackground();
    void neighboursLookDifferent();
    void everyKanaFilterHasNames_data();
    void everyKanaFilterHasNames();
    void namesCoverEveryKind();
    void namesFitCodePage932AndAreUnique();
    void replacesEarlierPicturesOnly();
    void runsAreIdentical();
    void makesAnyNumberOfPerfumes_data();
    void makesAnyNumberOfPerfumes();
    void refusesABadCommandLine_data();
    void refusesABadCommandLine();

private:
    // Holds the stale files before the first run and the generated catalogue after it.
    QTemporaryDir m_first;
    QTemporaryDir m_second;
    // Display names in the same order as m_entries.
    QStringList m_entries;
    QStringList m_names;
};

void TestDemoCatalogue::initTestCase()
{
    QVERIFY(m_first.isValid() && m_second.isValid());
    // The first folder holds an earlier catalogue and a file that is not one.
    for (const char *name : {"Stale Perfume.ico", "OLD.BMP", "notes.txt"}) {
        QFile file(m_first.filePath(QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("left over");
    }
    // Only a folder and no count argument, so the generator's default count applies.
    QCOMPARE(runGenerator({m_first.path()}).exitCode, 0);
    // This target does not exist yet, so the generator must create it.
    QCOMPARE(runGenerator({m_second.filePath(QStringLiteral("perfume"))}).exitCode, 0);

    // Scanned after the run, so this is exactly what the generator left behind.
    m_entries = catalogue::scan(m_first.path());
    for (const QString &entry : std::as_const(m_entries))
        m_names << displayName(entry);
}

void TestDemoCatalogue::fillsTheLargestQuestionCount()
{
    // 300 questions, each with three wrong names from later deck positions.
    QVERIFY2(m_entries.size() >= 320, qPrintable(QString::number(m_entries.size())));
    const auto icons = std::count_if(m_entries.begin(), m_entries.end(), isIcon);
    const auto bitmaps = m_entries.size() - icons;
    // Integer form of "each kind is at least 45%". With 320 entries, each kind needs 144 or more.
    QVERIFY2(icons * 100 >= m_entries.size() * 45 && bitmaps * 100 >= m_entries.size() * 45,
             qPrintable(QStringLiteral("%1 icons, %2 bitmaps").arg(icons).arg(bitmaps)));
}

void TestDemoCatalogue::picturesAreBottlesOnAClearBackground()
{
    for (const QString &entry : std::as_const(m_entries)) {
        QByteArray bytes = readEntry(m_first.path(), entry);
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer, isIcon(entry) ? "ico" : "bmp");
        // Both formats must decode through Qt's own readers to 32 x 32.
        QCOMPARE(reader.read().size(), QSize(32, 32));
        if (isIcon(entry)) {
            // One 32-bit image: real transparency, not a colour key.
            QCOMPARE(le16(bytes, 2), quint16(1));
            QCOMPARE(le16(bytes, 4), quint16(1));
            QCOMPARE(le16(bytes, 12), quint16(32));
        } else {
            QVERIFY(bytes.startsWith("BM"));
            // Offset 28 of a BMP is the bits per pixel, so the bitmap must be 24-bit with no alpha
            // channel.
            QCOMPARE(le16(bytes, 28), quint16(24));
        }

        // As the program shows it: clear all round, a solid bottle inside.
        const QImage picture = loadPerfumePicture(m_first.path(), entry);
        int clear = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                clear += qAlpha(picture.pixel(x, y)) == 0;
        for (const QPoint corner : {QPoint(0, 0), QPoint(31, 0), QPoint(0, 31), QPoint(31, 31)})
            QVERIFY2(qAlpha(picture.pixel(corner)) == 0, qPrintable(entry));
        // Between 300 and 874 of the 1024 pixels must be clear, leaving at least 150 pixels of
        // bottle.
        QVERIFY2(clear >= 300 && clear <= 32 * 32 - 150, qPrintable(entry));
    }
}

void TestDemoCatalogue::bitmapsKeepTheKeyForTheBackground()
{
    QImage picture(4, 1, QImage::Format_ARGB32);
    picture.setPixel(0, 0, qRgba(0, 0, 0, 0)); // background
    picture.setPixel(1, 0, qRgba(255, 0, 255, 255)); // a bottle in the key's own colour
    picture.setPixel(2, 0, qRgba(255, 255, 255, 40)); // a faint fringe
    picture.setPixel(3, 0, qRgba(200, 100, 50, 128)); // half covered: laid over black

    // A half-covered pixel becomes its colour scaled by alpha over black: 200 × 128 / 255 ≈ 100,
    // 100 gives 50, and 50 gives 25.
    const QImage bitmap = demo::keyedBitmap(picture);
    QCOMPARE(bitmap.pixel(0, 0), demo::bitmapKey);
    QVERIFY(bitmap.pixel(1, 0) != demo::bitmapKey);
    QCOMPARE(bitmap.pixel(2, 0), demo::bitmapKey);
    QCOMPARE(bitmap.pixel(3, 0), qRgb(100, 50, 25));
}

void TestDemoCatalogue::neighboursLookDifferent()
{
    // A fixed seed, so the 500 styles are the same on every run.
    demo::Prng rng(7);
    const QList<bottles::Style> styles = demo::bottleStyles(rng, 500);
    for (qsizetype i = 1; i < styles.size(); ++i) {
        const bottles::Style &a = styles.at(i - 1);
        const bottles::Style &b = styles.at(i);
        QVERIFY(a.body != b.body);
        QVERIFY(a.cap != b.cap);
        const int turn = std::abs(a.glass.hsvHue() - b.glass.hsvHue());
        // Measured round the colour wheel. Hues 350 and 20 differ by 330 raw, min(330, 30) = 30,
        // and that fails.
        QVERIFY2(std::min(turn, 360 - turn) >= 60, qPrintable(QString::number(i)));
    }
}

// One row per filter: the head kana and the rest of its row, voiced and semi-voiced forms
// included.
void TestDemoCatalogue::everyKanaFilterHasNames_data()
{
    QTest::addColumn<QString>("head");
    QTest::addColumn<QString>("others");
    QTest::newRow("a") << QStringLiteral("ア") << QStringLiteral("イウエオ");
    QTest::newRow("ka") << QStringLiteral("カ") << QStringLiteral("キクケコガギグゲゴ");
    QTest::newRow("sa") << QStringLiteral("サ") << QStringLiteral("シスセソザジズゼゾ");
    QTest::newRow("ta") << QStringLiteral("タ") << QStringLiteral("チツテトダヂヅデド");
    QTest::newRow("na") << QStringLiteral("ナ") << QStringLiteral("ニヌネノ");
    QTest::newRow("ha") << QStringLiteral("ハ") << QStringLiteral("ヒフヘホバビブベボパピプペポ");
    QTest::newRow("ma") << QStringLiteral("マ") << QStringLiteral("ミムメモ");
    QTest::newRow("ya") << QStringLiteral("ヤ") << QStringLiteral("ユヨ");
    QTest::newRow("ra") << QStringLiteral("ラ") << QStringLiteral("リルレロ");
    QTest::newRow("wa") << QStringLiteral("ワ") << QStringLiteral("ヰヱヲ");
}

void TestDemoCatalogue::everyKanaFilterHasNames()
{
    QFETCH(QString, head);
    QFETCH(QString, others);
    // The browser's filter matches the very first character only.
    const auto led = std::count_if(m_names.begin(), m_names.end(),
                                   [&](const QString &name) { return name.startsWith(head); });
    // At least three names must lead with the head kana, and at least one must lead with another
    // kana of the same row.
    QVERIFY2(led >= 3, qPrintable(QString::number(led)));
    QVERIFY(std::any_of(m_names.begin(), m_names.end(),
                        [&](const QString &name) { return others.contains(name.front()); }));
}

void TestDemoCatalogue::namesCoverEveryKind()
{
    const auto any = [this](auto predicate) { return std::any_of(m_names.begin(), m_names.end(), predicate); };
    // One name of each kind is enough: a dot inside, half-width katakana first (U+FF66 to U+FF9D),
    // hiragana first (U+3041 to U+3096), a digit first, or an ASCII letter first.
    QVERIFY(any([](const QString &n) { return n.contains(QLatin1Char('.')); }));
    QVERIFY(any([](const QString &n) { return n.front() >= QChar(0xFF66) && n.front() <= QChar(0xFF9D); }));
    QVERIFY(any([](const QString &n) { return n.front() >= QChar(0x3041) && n.front() <= QChar(0x3096); }));
    QVERIFY(any([](const QString &n) { return n.front().isDigit(); }));
    QVERIFY(any([](const QString &n) { return n.front().isLetter() && n.front().unicode() < 0x80; }));
}

void TestDemoCatalogue::namesFitCodePage932AndAreUnique()
{
    QSet<QString> seen;
    for (const QString &name : std::as_const(m_names)) {
        // A fresh encoder per name, because an encoder's error state stays set once raised.
        QStringEncoder encoder("CP932");
        const QByteArray bytes = encoder.encode(name);
        QVERIFY2(!encoder.hasError(), qPrintable(name));
        // Decoding the CP932 bytes with the program's own decoder must give the name back
        // unchanged.
        QCOMPARE(sjis::decode(bytes), name);
        seen.insert(name.toCaseFolded());
    }
    // Case too, so the catalogue survives a copy to a case-blind disk.
    QCOMPARE(seen.size(), m_names.size());
}

void TestDemoCatalogue::replacesEarlierPicturesOnly()
{
    // The stale .ico and the upper-case .BMP are gone, while the unrelated notes.txt survives.
    QVERIFY(!m_entries.contains(QStringLiteral("Stale Perfume.ico")));
    QVERIFY(!m_entries.contains(QStringLiteral("OLD.BMP")));
    QVERIFY(QFile::exists(m_first.filePath(QStringLiteral("notes.txt"))));

    // A second run over its own output leaves the same catalogue.
    QCOMPARE(runGenerator({m_first.path()}).exitCode, 0);
    QStringList again = catalogue::scan(m_first.path());
    QStringList before = m_entries;
    // Both lists are sorted, so the comparison ignores the order scan returns.
    again.sort();
    before.sort();
    QCOMPARE(again, before);
}

void TestDemoCatalogue::runsAreIdentical()
{
    const QString second = m_second.filePath(QStringLiteral("perfume"));
    QStringList secondEntries = catalogue::scan(second);
    QStringList firstEntries = m_entries;
    secondEntries.sort();
    firstEntries.sort();
    // The same entry names and byte-identical files from two separate runs.
    QCOMPARE(secondEntries, firstEntries);
    for (const QString &entry : std::as_const(firstEntries))
        QVERIFY2(readEntry(m_first.path(), entry) == readEntry(second, entry), qPrintable(entry));
}

void TestDemoCatalogue::makesAnyNumberOfPerfumes_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("fewer than the set") << 7;
    // m_names is already filled here, since initTestCase runs before the data functions. With 320
    // names this row asks for 645.
    QTest::newRow("more than twice the set") << 2 * int(m_names.size()) + 5;
}

void TestDemoCatalogue::makesAnyNumberOfPerfumes()
{
    QFETCH(int, count);
    QTemporaryDir folder;
    QCOMPARE(runGenerator({folder.path(), QString::number(count)}).exitCode, 0);
    const QStringList entries = catalogue::scan(folder.path());
    QCOMPARE(entries.size(), count);
    QSet<QString> names;
    for (const QString &entry : entries)
        names.insert(displayName(entry).toLower());
    QCOMPARE(names.size(), count);
    // Past the base set, names repeat with a suffix. Each base name appears with " no.2", and only
    // what is left after two full sets gets " no.3". For example, 320 names and a count of 645
    // leave 5 such names.
    if (count > m_names.size()) {
        for (const QString &name : std::as_const(m_names))
            QVERIFY2(names.contains(name.toLower() + QStringLiteral(" no.2")), qPrintable(name));
        const auto third = std::count_if(names.begin(), names.end(),
                                         [](const QString &name) { return name.endsWith(QLatin1String(" no.3")); });
        QCOMPARE(third, count - 2 * m_names.size());
    }
}

void TestDemoCatalogue::refusesABadCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    // Usage errors exit with 2. A target that cannot be created exits with 1.
    QTest::newRow("no folder") << QStringList() << 2;
    QTest::newRow("count not a number") << QStringList{QStringLiteral("a"), QStringLiteral("b")} << 2;
    QTest::newRow("count zero") << QStringList{QStringLiteral("a"), QStringLiteral("0")} << 2;
    QTest::newRow("three arguments") << QStringList{QStringLiteral("a"), QStringLiteral("5"), QStringLiteral("c")} << 2;
    // notes.txt is a plain file in m_first, so no folder can be made below it.
    QTest::newRow("folder below a file") << QStringList{m_first.filePath(QStringLiteral("notes.txt/perfume"))} << 1;
}

void TestDemoCatalogue::refusesABadCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    const Run run = runGenerator(arguments);
    QCOMPARE(run.exitCode, exitCode);
    // Every refusal must also explain itself on standard error.
    QVERIFY(!run.errors.isEmpty());
}

QTEST_GUILESS_MAIN(TestDemoCatalogue)
#include "tst_demo_catalogue.moc"
