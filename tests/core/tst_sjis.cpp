/*
 * Checks the Shift-JIS helpers: encode and encodeField turning text into code page 932 bytes,
 * decode reading them back, splitLines cutting bytes into lines, decodeFileName reading file
 * names, and isLeadByte. encode falls back to '?' for what the code page cannot hold, while
 * encodeField refuses such text with an Exception naming the field and the character.
 */
#include "core/Errors.h"
#include "core/Sjis.h"

#include <QStringDecoder>
#include <QTest>

class TestSjis : public QObject
{
    Q_OBJECT

private slots:
    void encode_data();
    void encode();
    void encodeFieldRefuses_data();
    void encodeFieldRefuses();
    void decodeMatchesTheConverter();
    void splitLines_data();
    void splitLines();
    void decodeFileName_data();
    void decodeFileName();
    void leadBytes();
};

void TestSjis::encode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("ascii keeps backslash") << QStringLiteral("a\\b") << QByteArray("a\\b");
    QTest::newRow("katakana") << QStringLiteral("カ") << QByteArray("\x83\x4A");
    QTest::newRow("half-width katakana") << QStringLiteral("ｱ") << QByteArray("\xB1");
    QTest::newRow("full-width asterisk") << QStringLiteral("＊") << QByteArray("\x81\x96");
    // The é and the emoji each become one '?', even though the emoji is two UTF-16 units.
    QTest::newRow("unmappable becomes ?") << QStringLiteral("a\u00E9b\U0001F600c") << QByteArray("a?b?c");
    // What Linux input methods type where code page 932 has its own code point.
    QTest::newRow("wave dash") << QStringLiteral("はな\u301C") << QByteArray("\x82\xCD\x82\xC8\x81\x60");
    QTest::newRow("double vertical line") << QStringLiteral("\u2016") << QByteArray("\x81\x61");
    QTest::newRow("minus sign") << QStringLiteral("\u2212") << QByteArray("\x81\x7C");
    QTest::newRow("cent sign") << QStringLiteral("\u00A2") << QByteArray("\x81\x91");
    QTest::newRow("pound sign") << QStringLiteral("\u00A3") << QByteArray("\x81\x92");
    QTest::newRow("not sign") << QStringLiteral("\u00AC") << QByteArray("\x81\xCA");
}

void TestSjis::encode()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(sjis::encode(text), bytes);
    // Only rows that map fully check encodeField and the round trip; decoding gives back the code
    // page's own forms of the characters, as toCodePage932Forms reports them, which are not always
    // the typed ones.
    if (!bytes.contains('?')) {
        QCOMPARE(sjis::encodeField(text, QStringLiteral("ﾊﾝﾄﾞﾙﾈｰﾑ")), bytes);
        QCOMPARE(sjis::decode(bytes), sjis::toCodePage932Forms(text));
    }
}

void TestSjis::encodeFieldRefuses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("named");
    QTest::newRow("accented letter") << QStringLiteral("caf\u00E9") << QStringLiteral("「\u00E9」(U+00E9)");
    QTest::newRow("emoji") << QStringLiteral("a\U0001F600") << QStringLiteral("「\U0001F600」(U+1F600)");
    // Placeholders such as %1 in the text and %2 in the field name must reach the message
    // unchanged, neither filled in nor removed.
    QTest::newRow("percent sign stays as written") << QStringLiteral("%1\u00E9") << QStringLiteral("「\u00E9」");
}

// Text the player wrote is never silently saved or sent with "?".
void TestSjis::encodeFieldRefuses()
{
    QFETCH(QString, text);
    QFETCH(QString, named);
    try {
        sjis::encodeField(text, QStringLiteral("%2ﾊﾝﾄﾞﾙﾈｰﾑ"));
        QFAIL("no refusal");
    } catch (const Exception &refusal) {
        QVERIFY2(refusal.message().startsWith(QStringLiteral("%2ﾊﾝﾄﾞﾙﾈｰﾑの文字")), qPrintable(refusal.message()));
        QVERIFY2(refusal.message().contains(named), qPrintable(refusal.message()));
    }
}

// Printable ASCII skips the converter; every other byte must still read as
// the converter reads it (it swaps some control codes).
void TestSjis::decodeMatchesTheConverter()
{
    // A fresh stateless decoder for each byte keeps one case's leftover bytes out of the next.
    for (int b = 0; b < 0x100; ++b) {
        const QByteArray bytes = QByteArray("a") + char(b) + "z";
        QStringDecoder converter("CP932", QStringConverter::Flag::Stateless);
        QCOMPARE(sjis::decode(bytes), QString(converter.decode(bytes)));
    }
}

void TestSjis::splitLines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<QByteArray>>("lines");
    using L = QList<QByteArray>;
    // CR, LF and CR LF each end a line, LF followed by CR is two breaks, a final break adds no
    // empty line, and empty input gives no lines at all.
    QTest::newRow("empty") << QByteArray() << L{};
    QTest::newRow("crlf") << QByteArray("a\r\nb\r\n") << L{"a", "b"};
    QTest::newRow("no final break") << QByteArray("a\r\nb") << L{"a", "b"};
    QTest::newRow("lone cr and lf") << QByteArray("a\rb\nc") << L{"a", "b", "c"};
    QTest::newRow("lf cr is two breaks") << QByteArray("a\n\rb") << L{"a", "", "b"};
    QTest::newRow("empty lines kept") << QByteArray("\r\n\r\nx\r\n") << L{"", "", "x"};
    // The explicit length keeps the NUL in the array; everything from it on is dropped, including
    // the break and the line after it.
    QTest::newRow("nul ends the text") << QByteArray("a\r\nb\0c\r\nd", 10) << L{"a", "b"};
}

void TestSjis::splitLines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<QByteArray>, lines);
    QCOMPARE(sjis::splitLines(bytes), lines);
}

void TestSjis::decodeFileName_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("name");
    // The same name arrives as UTF-8 in one row and as code page 932 in the other, and both must
    // give the same text.
    QTest::newRow("utf-8") << QByteArray("\xE3\x82\xAB.ico") << QStringLiteral("カ.ico");
    QTest::newRow("code page 932") << QByteArray("\x83\x4A.ico") << QStringLiteral("カ.ico");
    QTest::newRow("ascii") << QByteArray("Rose.bmp") << QStringLiteral("Rose.bmp");
}

void TestSjis::decodeFileName()
{
    QFETCH(QByteArray, raw);
    QFETCH(QString, name);
    QCOMPARE(sjis::decodeFileName(raw), name);
}

void TestSjis::leadBytes()
{
    int leads = 0;
    for (int b = 0; b < 256; ++b)
        leads += sjis::isLeadByte(static_cast<unsigned char>(b));
    // Lead bytes are exactly 0x81–0x9F and 0xE0–0xFC, 31 + 29 = 60 values; the bytes just outside
    // those ranges are then checked one by one.
    QCOMPARE(leads, (0x9F - 0x81 + 1) + (0xFC - 0xE0 + 1));
    QVERIFY(!sjis::isLeadByte(0xA0));
    QVERIFY(!sjis::isLeadByte(0xDF));
    QVERIFY(!sjis::isLeadByte(0xFD));
}

QTEST_GUILESS_MAIN(TestSjis)
#include "tst_sjis.moc"
