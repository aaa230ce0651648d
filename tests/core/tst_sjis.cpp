#include "core/Sjis.h"

#include <QStringDecoder>
#include <QTest>

class TestSjis : public QObject
{
    Q_OBJECT

private slots:
    void encode_data();
    void encode();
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
    QTest::newRow("unmappable becomes ?") << QStringLiteral("a\u00E9b\U0001F600c") << QByteArray("a?b?c");
}

void TestSjis::encode()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(sjis::encode(text), bytes);
    if (!bytes.contains('?'))
        QCOMPARE(sjis::decode(bytes), text);
}

// Printable ASCII skips the converter; every other byte must still read as
// the converter reads it (it swaps some control codes).
void TestSjis::decodeMatchesTheConverter()
{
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
    QTest::newRow("empty") << QByteArray() << L{};
    QTest::newRow("crlf") << QByteArray("a\r\nb\r\n") << L{"a", "b"};
    QTest::newRow("no final break") << QByteArray("a\r\nb") << L{"a", "b"};
    QTest::newRow("lone cr and lf") << QByteArray("a\rb\nc") << L{"a", "b", "c"};
    QTest::newRow("lf cr is two breaks") << QByteArray("a\n\rb") << L{"a", "", "b"};
    QTest::newRow("empty lines kept") << QByteArray("\r\n\r\nx\r\n") << L{"", "", "x"};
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
    QCOMPARE(leads, (0x9F - 0x81 + 1) + (0xFC - 0xE0 + 1));
    QVERIFY(!sjis::isLeadByte(0xA0));
    QVERIFY(!sjis::isLeadByte(0xDF));
    QVERIFY(!sjis::isLeadByte(0xFD));
}

QTEST_GUILESS_MAIN(TestSjis)
#include "tst_sjis.moc"
