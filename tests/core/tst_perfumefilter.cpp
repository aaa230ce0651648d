/*
 * Checks PerfumeFilter, which decides for one file name whether the database browser lists it, and
 * the free function listedEntries, which applies one filter to a whole catalogue. Each test is a
 * pair of slots: the _data slot builds named rows of filter settings, names and expected verdicts,
 * and its partner fetches a row, builds the filter and compares. The rows cover three modes:
 * contained text folded for case, kana and width; "ALL"; and first-character grouping, where a
 * double-byte filter wants that exact first character and anything else stands for names starting
 * with a single-byte character. One test runs a whole list of names through a single const filter
 * in order.
 */
#include "core/Catalogue.h"
#include "core/PerfumeFilter.h"

#include <QTest>

using Names = QStringList;

// Which names the database browser lists for a filter, judged on the
// code-page-932 form of the names.
class TestPerfumeFilter : public QObject
{
    Q_OBJECT

private slots:
    void matches_data();
    void matches();
    void oneFilterForACatalogue_data();
    void oneFilterForACatalogue();
    void listedEntries_data();
    void listedEntries();
};

// The first three columns are the PerfumeFilter constructor arguments in order (filter text,
// contained-text flag, all flag), then the name judged and whether it is expected to be listed.
void TestPerfumeFilter::matches_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("containedText");
    QTest::addColumn<bool>("all");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("listed");

    // Contained text: the lower-cased name, extension included.
    QTest::newRow("ico finds icons") << "ico" << true << false << "Amber.ico" << true;
    QTest::newRow("ico skips bitmaps") << "ico" << true << false << "ROSE.BMP" << false;
    QTest::newRow("upper-case name found") << "rose" << true << false << "ROSE.BMP" << true;
    QTest::newRow("upper-case filter") << "ROSE" << true << false << "rose.bmp" << true;
    // With containedText true the all flag does not list everything, and "ALL" is searched as
    // plain text: lower-cased "ball.ico" contains "all", while "amber.ico" does not.
    QTest::newRow("ALL as text is a text") << "ALL" << true << true << "Ball.ico" << true;
    QTest::newRow("ALL as text skips others") << "ALL" << true << true << "Amber.ico" << false;
    QTest::newRow("katakana anywhere") << "ア" << true << false << "ガーデニア.bmp" << true;
    // The dot in the filter is a literal character, not a wildcard: "bloom.2.ico" contains "m.2".
    QTest::newRow("inner dot") << "m.2" << true << false << "Bloom.2.ico" << true;
    // ヂ is 83 61 and ソ is 83 5C: "a" and "\" never match a second byte.
    QTest::newRow("no match on a trail byte a") << "a" << true << false << "ヂ.ico" << false;
    QTest::newRow("no match on a trail byte \\") << "\\" << true << false << "ソ.ico" << false;

    // Contained text without minding kana or width.
    QTest::newRow("hiragana finds katakana") << "ろーず" << true << false << "ローズウッド.ico" << true;
    QTest::newRow("katakana finds hiragana") << "バラ" << true << false << "ばらの庭.bmp" << true;
    QTest::newRow("full-width finds half-width") << "ローズ" << true << false << "ｵｰﾙﾄﾞﾛｰｽﾞ.ico" << true;
    QTest::newRow("half-width finds full-width") << "ﾛｰｽﾞ" << true << false << "ローズ.ico" << true;
    // ド must meet the half-width pair ﾄ and ﾞ as one character, so a half-width voiced mark is
    // expected to join the kana before it.
    QTest::newRow("half-width voiced mark joins") << "ド" << true << false << "ｵｰﾙﾄﾞ.ico" << true;
    QTest::newRow("half-width semi-voiced mark") << "ぺ" << true << false << "ﾍﾟﾊﾟｰﾐﾝﾄ.bmp" << true;
    QTest::newRow("hiragana finds half-width") << "みんと" << true << false << "ﾍﾟﾊﾟｰﾐﾝﾄ.bmp" << true;
    QTest::newRow("ヴ from hiragana") << "ゔぃ" << true << false << "ヴィオレ.ico" << true;
    QTest::newRow("full-width Latin finds ASCII") << "ＲＯＳＥ" << true << false << "Rose.ico" << true;
    QTest::newRow("ASCII finds full-width Latin") << "rose" << true << false << "ＲＯＳＥ.ico" << true;
    QTest::newRow("full-width digits") << "４７" << true << false << "4711.ico" << true;
    QTest::newRow("decomposed voiced mark") << "ガ" << true << false << "カ\u3099ーデニア.ico" << true;
    // Folding must keep voiced and semi-voiced marks in every script and width, so ガ, カ, パ, バ and
    // ハ stay distinct.
    QTest::newRow("ガ does not find カ") << "ガ" << true << false << "カメリア.bmp" << false;
    QTest::newRow("カ does not find ガ") << "カ" << true << false << "ガーデニア.bmp" << false;
    QTest::newRow("が does not find カ") << "が" << true << false << "カメリア.bmp" << false;
    QTest::newRow("ｶ does not find ガ") << "ｶ" << true << false << "ガーデニア.bmp" << false;
    QTest::newRow("ｶﾞ does not find カ") << "ｶﾞ" << true << false << "カメリア.bmp" << false;
    QTest::newRow("ハ does not find パ") << "ハ" << true << false << "パチュリ.ico" << false;
    QTest::newRow("バ does not find パ") << "バ" << true << false << "パチュリ.ico" << false;
    // The long vowel mark is a character of its own and is not dropped, so "ロズ" is not contained
    // in "ローズ".
    QTest::newRow("long vowel mark kept") << "ロズ" << true << false << "ローズ.ico" << false;
    QTest::newRow("ー is not a hyphen") << "ー" << true << false << "Eau-de.ico" << false;
    // Small ッ is not folded to full-size ツ.
    QTest::newRow("small kana kept") << "ツ" << true << false << "ムッシュ.ico" << false;

    // "ALL" lists everything when no search condition is applied.
    QTest::newRow("all lists any name") << "カ" << false << true << "Amber.ico" << true;

    // A filter starting with a double-byte character: the same first character.
    QTest::newRow("カ lists カ") << "カ" << false << false << "カメリア.bmp" << true;
    QTest::newRow("カ skips キ") << "カ" << false << false << "キンモクセイ.ico" << false;
    QTest::newRow("カ skips ガ") << "カ" << false << false << "ガーデニア.bmp" << false;
    QTest::newRow("カ skips か") << "カ" << false << false << "かすみ草.ico" << false;
    // Unlike contained text, first-character mode compares exact characters, so half-width ｶ,
    // hiragana か and voiced ガ each form a group apart from カ.
    QTest::newRow("カ skips half-width ｶ") << "カ" << false << false << "ｶﾒﾘｱ.bmp" << false;
    QTest::newRow("か filter keeps its own first character") << "か" << false << false << "カメリア.bmp" << false;
    QTest::newRow("カ skips Latin") << "カ" << false << false << "Amber.ico" << false;
    QTest::newRow("first character of a text") << "シトラス" << false << false << "シプレ.ico" << true;
    // The row name places 薔 at a lead byte of E0 or above; such characters must still be treated
    // as double-byte.
    QTest::newRow("lead byte E0 and above") << "薔" << false << false << "薔薇.bmp" << true;
    // The row name has 薔 and 薇 share a lead byte, so the whole two-byte character is compared, not
    // its first byte alone.
    QTest::newRow("same lead, other trail") << "薔" << false << false << "薇.bmp" << false;

    // Otherwise: names starting with a single-byte character.
    QTest::newRow("# lists Latin") << "#" << false << false << "Amber.ico" << true;
    QTest::newRow("# lists digits") << "#" << false << false << "4711.ico" << true;
    QTest::newRow("# lists half-width katakana") << "#" << false << false << "ｼﾄﾗｽ.bmp" << true;
    QTest::newRow("# skips katakana") << "#" << false << false << "カメリア.bmp" << false;
    QTest::newRow("# skips kanji from E0") << "#" << false << false << "漾.ico" << false;
    // é has no code-page-932 form; the row expects its first byte to become "?", a single-byte
    // character, so the name lands in "#".
    QTest::newRow("unmappable first is ?") << "#" << false << false << "\u00E9t\u00E9.ico" << true;
    // A filter whose first character is single-byte acts like "#" rather than as text: "rose"
    // lists Amber.ico and skips kana names.
    QTest::newRow("Latin text as #") << "rose" << false << false << "Amber.ico" << true;
    QTest::newRow("Latin text skips kana") << "rose" << false << false << "アイリス.ico" << false;
    QTest::newRow("unmappable filter as #") << "\u00E9" << false << false << "Amber.ico" << true;
}

void TestPerfumeFilter::matches()
{
    QFETCH(QString, filter);
    QFETCH(bool, containedText);
    QFETCH(bool, all);
    QFETCH(QString, entry);
    QFETCH(bool, listed);
    // Each row builds a fresh filter, so nothing carries over between rows.
    QCOMPARE(PerfumeFilter(filter, containedText, all).matches(entry), listed);
}

// One filter judges a whole catalogue, remembering each first character it
// has judged: the same first character gets the same answer, another one
// its own, a surrogate pair as one character.
void TestPerfumeFilter::oneFilterForACatalogue_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QList<bool>>("listed");
    // Names whose first character has no code-page-932 form (🌹, 🌸, é) are expected in "#", as in
    // the row "unmappable first is ?"; カシス.ico appears twice so a first character is met again.
    const QStringList catalogue{"カメリア.bmp", "キンモクセイ.ico", "カシス.ico", "Amber.ico", "ｶﾒﾘｱ.bmp", "🌹Rose.ico",
                                "🌸Bloom.ico",   "Bloom.ico",        "カシス.ico", "",          "été.ico"};
    // The two verdict lists line up with the catalogue by index and are complementary except at
    // キンモクセイ.ico and the empty name, which neither filter lists.
    QTest::newRow("カ") << "カ" << catalogue
                        << QList<bool>{true, false, true, false, false, false, false, false, true, false, false};
    QTest::newRow("#") << "#" << catalogue
                       << QList<bool>{false, false, false, true, true, true, true, true, false, false, true};
}

void TestPerfumeFilter::oneFilterForACatalogue()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, entries);
    QFETCH(QList<bool>, listed);
    // One const filter judges all entries in catalogue order, so カ at indexes 0, 2 and 8 is met
    // after it has already been judged.
    const PerfumeFilter rule(filter, false, false);
    QList<bool> judged;
    for (const QString &entry : entries)
        judged.append(rule.matches(entry));
    QCOMPARE(judged, listed);
}

// The test slot always passes all = true, so an empty filter with containedText false is the "ALL"
// case; "shared" expects the catalogue's own data back when nothing is left out.
void TestPerfumeFilter::listedEntries_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("containedText");
    QTest::addColumn<Names>("catalogue");
    QTest::addColumn<Names>("listed");
    QTest::addColumn<bool>("shared"); // the catalogue itself, not a copy

    const Names pictures{"Rose.ico", "Moss.ico", "Rosa.bmp"};
    QTest::newRow("ALL, pictures only") << "" << false << pictures << pictures << true;
    // notes.txt is dropped by catalogue::onlyPictures, so even "ALL" must build a new list instead
    // of returning the catalogue.
    QTest::newRow("ALL leaves out what is no picture")
        << "" << false << Names{"Rose.ico", "notes.txt", "Rosa.bmp"} << Names{"Rose.ico", "Rosa.bmp"} << false;
    // "o" is in all three lower-cased names, so the catalogue itself is expected back, shared.
    QTest::newRow("every entry matches") << "o" << true << pictures << pictures << true;
    QTest::newRow("left out in the middle") << "ro" << true << pictures << Names{"Rose.ico", "Rosa.bmp"} << false;
    QTest::newRow("first left out") << "mo" << true << Names{"Rose.ico", "Moss.ico"} << Names{"Moss.ico"} << false;
    // No name contains "lily": the result is an empty list, shared with nothing.
    QTest::newRow("none") << "lily" << true << pictures << Names{} << false;
}

void TestPerfumeFilter::listedEntries()
{
    QFETCH(QString, filter);
    QFETCH(bool, containedText);
    QFETCH(Names, catalogue);
    QFETCH(Names, listed);
    QFETCH(bool, shared);
    // The leading :: picks the free function rather than this class's slot of the same name; it
    // receives the filter, the full catalogue and the picture subset from catalogue::onlyPictures.
    const Names got = ::listedEntries(PerfumeFilter(filter, containedText, true), catalogue,
                                      catalogue::onlyPictures(catalogue));
    QCOMPARE(got, listed);
    // isSharedWith tests Qt implicit sharing, telling apart the catalogue returned as is from an
    // equal copy.
    QCOMPARE(got.isSharedWith(catalogue), shared);
}

QTEST_APPLESS_MAIN(TestPerfumeFilter)
#include "tst_perfumefilter.moc"
