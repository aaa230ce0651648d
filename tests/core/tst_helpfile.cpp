/*
 * Checks parseHelpFile on small byte inputs and on the shipped help file. Lines from "@topic
 * <number> <title>" up to the next such line become one HelpTopic. Lines before the first topic
 * line are dropped. The data rows pin how titles are trimmed, how blank lines are handled and
 * which lines do not start a topic. shippedFileHasTheTopics then checks the shipped file for its
 * contexts, its order and key phrases.
 */
#include "core/HelpFile.h"

#include <QFile>
#include <QTest>

// perfume.hlp: the topic lines and the shipped file.
class TestHelpFile : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void shippedFileHasTheTopics();
};

void TestHelpFile::parse_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QList<HelpTopic>>("topics");

    using T = QList<HelpTopic>;
    // Empty input and a file with no topic line both give no topics, because every line before the
    // first topic line counts as header.
    QTest::newRow("empty") << QByteArray() << T{};
    QTest::newRow("header only") << QByteArray("notes\r\nmore notes\r\n") << T{};
    // Topics keep file order, not context order: 5 comes before 4. A topic's text lines are joined
    // with a single LF.
    QTest::newRow("header skipped, topics in file order")
        << QByteArray("notes\n@topic 5 B\nline 1\nline 2\n@topic 4 A\ntext\n")
        << T{{5, "B", "line 1\nline 2"}, {4, "A", "text"}};
    // CR LF ends read as plain line ends. Empty or space-only lines at either end of a topic's
    // text are dropped, while the empty line between the paragraphs stays.
    QTest::newRow("blank lines around the text dropped, inner ones kept")
        << QByteArray("@topic 1 T\r\n\r\n  \r\npara 1\r\n\r\npara 2\r\n\r\n") << T{{1, "T", "para 1\n\npara 2"}};
    // The context is read past several spaces. The title is trimmed at both ends but keeps its
    // inner space.
    QTest::newRow("title with spaces, Japanese") << QByteArray("@topic 12   \xE9\x81\x8A\xE3\x81\xB3 \xE6\x96\xB9  \nx")
                                                 << T{{12, QString::fromUtf8("遊び 方"), "x"}};
    // A bare topic line at the end of the input still makes a topic, with an empty title and empty
    // text.
    QTest::newRow("no title, no text") << QByteArray("@topic 7") << T{{7, "", ""}};
    // Only a line that starts exactly with "@topic", a space and a number opens a topic. A
    // non-number, a leading space or "@topics" stay as text lines of topic 3.
    QTest::newRow("not a topic line") << QByteArray("@topic 3 A\n@topic x\n @topic 4 B\n@topics 5\n")
                                      << T{{3, "A", "@topic x\n @topic 4 B\n@topics 5"}};
}

void TestHelpFile::parse()
{
    QFETCH(QByteArray, file);
    QFETCH(QList<HelpTopic>, topics);
    QCOMPARE(parseHelpFile(file), topics);
}

void TestHelpFile::shippedFileHasTheTopics()
{
    QFile file(QStringLiteral(NIRVELLE_HELP_FILE));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file is named by NIRVELLE_HELP_FILE. Every topic must have a title and more than 200
    // characters of text.
    const QList<HelpTopic> topics = parseHelpFile(file.readAll());
    QList<int> contexts;
    for (const HelpTopic &topic : topics) {
        contexts << topic.context;
        QVERIFY(!topic.title.isEmpty());
        QVERIFY(topic.text.size() > 200);
    }
    // How to play, the ranking dialog, the settings dialog, review and practice.
    QCOMPARE(contexts, (QList<int>{helptopic::kPlaying, helptopic::kRanking, helptopic::kGameSettings, 6}));
    // The contexts comparison above pins exactly four topics, and a failed QCOMPARE returns, so
    // indexing 0 to 3 below stays in range. Each keyboard key string is also its own failure
    // message.
    QVERIFY(topics[1].text.contains(QStringLiteral("ランキング")));
    QVERIFY(topics[2].text.contains(QStringLiteral("正解時の表示時間")));
    // The keys of keyboard play, and review and practice.
    for (const char *key : {"1 ～ 4 キー", "テンキー", "Q、W、E キー", "R キー", "Alt+S"})
        QVERIFY2(topics[0].text.contains(QString::fromUtf8(key)), key);
    QVERIFY(topics[3].text.contains(QStringLiteral("練習開始")));
    QVERIFY(topics[3].text.contains(QStringLiteral("箱")));
}

QTEST_APPLESS_MAIN(TestHelpFile)
#include "tst_helpfile.moc"
