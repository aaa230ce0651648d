/*
 * Checks how a ranking entry becomes the bytes of one ranking-log record, and what is refused.
 * Expected records are code-page-932 bytes: score and time joined by "*", then tab-separated
 * fields ending in CR LF. Mail and home page show "0" when empty, identity fields are cut to 255
 * bytes even inside a character, and tab, CR and LF become spaces. The comment goes through
 * rankingComment, tested alone and as the last field of a full record, and a question count is
 * checked before it enters the remote log path.
 */
#include "core/Errors.h"
#include "core/RankingRecord.h"

#include <QTest>

namespace {

const QByteArray FullWidthAsterisk = "\x81\x96";
const QString Ka = QStringLiteral("カ"); // code page 932: 83 4A
const QByteArray KaBytes = "\x83\x4A";

// Mail, home page and comment are empty; the record shows empty mail and home page as "0" and the
// empty comment as nothing.
RankingEntry exampleEntry()
{
    return {"1200", "05:31`42", "48", "12", "hana", "", "", ""};
}

} // namespace

class TestRankingRecord : public QObject
{
    Q_OBJECT

private slots:
    void record_data();
    void record();
    void unencodableTextRefused_data();
    void unencodableTextRefused();
    void comment_data();
    void comment();
    void safeQuestionCount_data();
    void safeQuestionCount();
};

void TestRankingRecord::record_data()
{
    QTest::addColumn<RankingEntry>("entry");
    QTest::addColumn<QByteArray>("record");
    const auto identity = [](const QString &handleName, const QString &mail, const QString &homePage) {
        RankingEntry entry = exampleEntry();
        entry.handleName = handleName;
        entry.mailAddress = mail;
        entry.homePageAddress = homePage;
        return entry;
    };
    // Fixed start of every record built from exampleEntry, up to the handle name.
    const QByteArray row = "1200*05:31`42\t48\t12\t";

    QTest::newRow("example") << exampleEntry() << QByteArray("1200*05:31`42\t48\t12\thana\t0\t0\t\r\n");
    QTest::newRow("identity given") << identity("hana", "hana@example.org", "http://example.org/")
                                    << row + "hana\thana@example.org\thttp://example.org/\t\r\n";
    QTest::newRow("asterisks in identity unchanged") << identity("*ha*", "a*b", "*") << row + "*ha*\ta*b\t*\t\r\n";
    // CR and LF each become their own space, so the CR LF ending "c\nd\r\n" becomes two spaces.
    QTest::newRow("tab, CR, LF in identity become spaces")
        << identity("ha\tna", "a\rb", "c\nd\r\n") << row + "ha na\ta b\tc d  \t\r\n";
    QTest::newRow("blank handle name kept") << identity("  ", "", "") << row + "  \t0\t0\t\r\n";
    // 128 カ are 256 bytes; the 255-byte cut keeps 127 whole characters and the lead byte of the
    // last.
    QTest::newRow("double-byte handle cut inside a character")
        << identity(Ka.repeated(128), "", "") << row + KaBytes.repeated(127) + "\x83\t0\t0\t\r\n";
    // 300 and 256 single-byte characters are each cut to 255 bytes; the short handle is left
    // alone.
    QTest::newRow("fields cut to 255 bytes")
        << identity("hana", QString(300, u'm'), QString(256, u'u'))
        << row + "hana\t" + QByteArray(255, 'm') + "\t" + QByteArray(255, 'u') + "\t\r\n";
    // Wave dash, minus sign, pound and not sign, as an input method produces them, are expected in
    // their code-page-932 encoding rather than refused.
    QTest::newRow("input-method characters in their code-page-932 form")
        << identity(QStringLiteral("はな\u301C"), QStringLiteral("a\u2212b"), QStringLiteral("\u00A3\u00AC"))
        << row
            + "\x82\xCD\x82\xC8\x81\x60\ta\x81\x7C"
              "b\t\x81\x92\x81\xCA\t\r\n";

    RankingEntry forgedRow = exampleEntry();
    forgedRow.time = "05:31\t42";
    // Tab is replaced in log fields too, so no field can add a column.
    QTest::newRow("tab in a log field becomes a space")
        << forgedRow << QByteArray("1200*05:31 42\t48\t12\thana\t0\t0\t\r\n");
}

void TestRankingRecord::record()
{
    QFETCH(RankingEntry, entry);
    QFETCH(QByteArray, record);
    QCOMPARE(rankingRecord(entry), record);
}

void TestRankingRecord::unencodableTextRefused_data()
{
    QTest::addColumn<RankingEntry>("entry");
    QTest::addColumn<QString>("refusal");
    RankingEntry handle = exampleEntry();
    handle.handleName = QStringLiteral("h\u00E9");
    QTest::newRow("handle name") << handle << QStringLiteral("ﾊﾝﾄﾞﾙﾈｰﾑの文字「\u00E9」(U+00E9)");
    RankingEntry mail = exampleEntry();
    mail.mailAddress = QStringLiteral("\u00E0@example.org");
    QTest::newRow("mail address") << mail << QStringLiteral("ﾒｰﾙｱﾄﾞﾚｽの文字「\u00E0」(U+00E0)");
    RankingEntry page = exampleEntry();
    page.homePageAddress = QStringLiteral("http://\u00FC.example/");
    QTest::newRow("home page") << page << QStringLiteral("ﾎｰﾑﾍﾟｰｼﾞｱﾄﾞﾚｽの文字「\u00FC」(U+00FC)");
    RankingEntry comment = exampleEntry();
    comment.comment = QStringLiteral("good \U0001F338");
    // A character outside the Basic Multilingual Plane is reported as one code point, U+1F338, not
    // as two surrogates.
    QTest::newRow("comment") << comment << QStringLiteral("ｺﾒﾝﾄの文字「\U0001F338」(U+1F338)");
}

// Never sent with "?" in the player's text: the refusal names the field.
void TestRankingRecord::unencodableTextRefused()
{
    QFETCH(RankingEntry, entry);
    QFETCH(QString, refusal);
    // QFAIL marks a record built without refusal; only Exception is caught, so any other exception
    // fails the test.
    try {
        rankingRecord(entry);
        QFAIL("no refusal");
    } catch (const Exception &e) {
        // startsWith lets the message go on after the field name, the character and its code
        // point.
        QVERIFY2(e.message().startsWith(refusal), qPrintable(e.message()));
    }
}

void TestRankingRecord::comment_data()
{
    QTest::addColumn<QString>("comment");
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("empty") << QString() << QByteArray();
    // "*" becomes the full-width asterisk, LF becomes "<br />" and tab a space.
    QTest::newRow("asterisk and tab") << QStringLiteral("a*b\nc\td") << "a" + FullWidthAsterisk + "b<br />c d";
    // A CR LF pair yields one break, not a CR plus a break.
    QTest::newRow("CR LF from the platform") << QStringLiteral("a*b\r\nc\td") << "a" + FullWidthAsterisk + "b<br />c d";
    QTest::newRow("final break kept, none added") << QStringLiteral("x\n") << QByteArray("x<br />");
    QTest::newRow("lone CR stays") << QStringLiteral("a\rb") << QByteArray("a\rb");
    QTest::newRow("tab before a break") << QStringLiteral("a\t\nb") << QByteArray("a <br />b");
    QTest::newRow("double-byte text") << Ka + QStringLiteral("*") << KaBytes + FullWidthAsterisk;
    // 300 letters with nothing to widen are cut to exactly 255 bytes.
    QTest::newRow("cut to 255 first") << QString(300, u'x') << QByteArray(255, 'x');

    // 247 letters and four breaks fill 255 bytes; each break grows by four.
    const QString filled = QString(61, u'x') + u'\n' + QString(62, u'x') + u'\n' + QString(62, u'x') + u'\n'
        + QString(31, u'x') + u'\n' + QString(31, u'y');
    // After widening, 231 letters plus four breaks of six bytes make 255, so the last run of 31 y
    // keeps only 15.
    QTest::newRow("breaks grow, end lost") << filled
                                           << QByteArray(61, 'x') + "<br />" + QByteArray(62, 'x') + "<br />"
            + QByteArray(62, 'x') + "<br />" + QByteArray(31, 'x') + "<br />" + QByteArray(15, 'y');
    // 256 characters are cut to 255 before breaks become "<br />"; the expected lone "\r" shows
    // the break has turned into CR LF by then and keeps only its CR, which then passes as in "lone
    // CR stays".
    QTest::newRow("first cut splits a break")
        << QString(254, u'x') + QStringLiteral("\ny") << QByteArray(254, 'x') + "\r";
    QTest::newRow("asterisks cut inside a character")
        << QString(255, u'*') << FullWidthAsterisk.repeated(127) + FullWidthAsterisk.left(1);
}

void TestRankingRecord::comment()
{
    QFETCH(QString, comment);
    QFETCH(QByteArray, sent);
    QCOMPARE(rankingComment(comment), sent);
    RankingEntry entry = exampleEntry();
    entry.comment = comment;
    // The comment must be the last field of the full record, right before CR LF.
    QVERIFY(rankingRecord(entry).endsWith("\t" + sent + "\r\n"));
}

void TestRankingRecord::safeQuestionCount_data()
{
    QTest::addColumn<QString>("count");
    QTest::addColumn<bool>("safe");
    QTest::newRow("50") << QStringLiteral("50") << true;
    // A leading zero is accepted and kept in the path unchanged.
    QTest::newRow("leading zero") << QStringLiteral("050") << true;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("letter") << QStringLiteral("5a") << false;
    QTest::newRow("path") << QStringLiteral("../../etc/x") << false;
    QTest::newRow("slash") << QStringLiteral("5/0") << false;
    QTest::newRow("space") << QStringLiteral(" 50") << false;
    // Only ASCII digits pass: full-width digits, spaces, slashes, letters and line breaks are
    // refused.
    QTest::newRow("full-width digits") << QStringLiteral("５０") << false;
    QTest::newRow("command break") << QStringLiteral("50\r\nDELE x") << false;
}

void TestRankingRecord::safeQuestionCount()
{
    QFETCH(QString, count);
    QFETCH(bool, safe);
    QCOMPARE(isSafeQuestionCount(count), safe);
    // A safe count goes unchanged into the remote log file name; an unsafe one makes
    // rankingRemotePath throw instead of building a path.
    if (safe)
        QCOMPARE(rankingRemotePath(count), "/home/master/public_html/ranking/" + count + ".log");
    else
        QVERIFY_THROWS_EXCEPTION(Exception, rankingRemotePath(count));
}

QTEST_GUILESS_MAIN(TestRankingRecord)
#include "tst_rankingrecord.moc"
