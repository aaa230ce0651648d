/*
 * Drives fastcgi::Connection with hand-built byte streams and checks the records it writes back
 * and whether it keeps the connection open. rec, begin, pair and request build the input.
 * records() turns the output back into one line per record, or "bad record" when framing or
 * padding is wrong. Each row is fed in chunks, and the output is drained after every receive. The
 * answer callback turns QUERY_STRING into the response body.
 */
#include "server/FastCgi.h"

#include <QTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace fastcgi;

namespace {

// Records built by hand here, so that a fault in the responder's own writer
// does not hide one in its reader.
QByteArray rec(int type, int id, const QByteArray &content, int padding = 0, int version = 1)
{
    QByteArray out;
    // The header holds the version, the type, the request id and content length each as high then
    // low byte, the padding length and a reserved zero; ids and lengths keep only their low 16
    // bits.
    out += char(version);
    out += char(type);
    out += char(id >> 8);
    out += char(id);
    out += char(content.size() >> 8);
    out += char(content.size());
    out += char(padding);
    out += char(0);
    return out + content + QByteArray(padding, 'p');
}

QByteArray begin(int id, int role = 1, bool keep = false)
{
    // The body is the role as a big-endian 16-bit value, a flags byte whose bit 0 keeps the
    // connection, and five reserved bytes, 8 bytes in all.
    return rec(BeginRequest, id, QByteArray("\0", 1) + char(role) + char(keep ? 1 : 0) + QByteArray(5, '\0'));
}

QByteArray pair(const QByteArray &name, const QByteArray &value)
{
    // Lengths below 128 take one byte; longer ones take four big-endian bytes with the top bit
    // set, so 300 becomes 80 00 01 2c.
    const auto length = [](qsizetype n) {
        if (n < 128)
            return QByteArray(1, char(n));
        const char four[4] = {char(0x80 | (n >> 24)), char(n >> 16), char(n >> 8), char(n)};
        return QByteArray(four, 4);
    };
    return length(name.size()) + length(value.size()) + name + value;
}

// A whole request for `query` on id 1, as the web server sends it.
QByteArray request(const QByteArray &query, bool keep = false)
{
    // The first Params record carries 3 padding bytes, so the reader has to skip them. The empty
    // Params and Stdin records end their streams.
    return begin(1, 1, keep) + rec(Params, 1, pair("QUERY_STRING", query) + pair("SERVER_NAME", "x"), 3)
        + rec(Params, 1, {}) + rec(Stdin, 1, {});
}

// The records sent, one line each: type, id, and the content (or its size when long).
QStringList records(const std::string &bytes)
{
    QStringList out;
    std::size_t at = 0;
    while (bytes.size() - at >= 8) {
        const auto byte = [&](std::size_t i) { return int(static_cast<unsigned char>(bytes[at + i])); };
        const int length = byte(4) << 8 | byte(5);
        // Expected padding rounds a record up to a multiple of 8: 5 content bytes need 3, 8 need
        // 0. Other padding, a version other than 1, or a record that runs past the end stops the
        // scan.
        if (bytes[at] != 1 || byte(6) != int((8 - length % 8) % 8)
            || bytes.size() - at < std::size_t(8 + length + byte(6)))
            return out << QStringLiteral("bad record");
        const std::string content = bytes.substr(at + 8, std::size_t(length));
        QString shown = length > 100 ? QStringLiteral("<%1 bytes>").arg(length)
                                     : QString::fromLatin1(QByteArray::fromStdString(content).toHex(' '));
        // Short Stdout content is shown as text, giving lines like "6 1 Q=a". trimmed() leaves an
        // empty record as just "6 1".
        if (byte(1) == Stdout && length <= 100)
            shown = QString::fromStdString(content);
        out << QStringLiteral("%1 %2 %3").arg(byte(1)).arg(byte(2) << 8 | byte(3)).arg(shown).trimmed();
        at += std::size_t(8 + length + byte(6));
    }
    if (at != bytes.size())
        out << QStringLiteral("bad record");
    return out;
}

std::string_view answer(const RequestParams &params)
{
    // The returned view points into this static string, so it stays valid until the next call.
    static std::string last;
    const std::string query(params.find("QUERY_STRING").value_or("(none)"));
    // "big" yields 100000 bytes, which the responder must split into records of at most 65535:
    // 65535 + 34465.
    return last = query == "big" ? std::string(100000, 'x') : "Q=" + query;
}

} // namespace

class TestFastCgi : public QObject
{
    Q_OBJECT

private slots:
    void connection_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("chunk"); // bytes per receive(); 0 = all at once
        QTest::addColumn<bool>("open");
        QTest::addColumn<QStringList>("sent");

        // EndRequest (type 3) for id 1 with application status 0 and protocol status 0, request
        // complete.
        const QString end1 = QStringLiteral("3 1 00 00 00 00 00 00 00 00");
        // One Stdout record with the body, an empty Stdout record ending the stream, then
        // EndRequest. Without the keep flag the connection then closes.
        QTest::newRow("request") << request("count=50") << 0 << false << QStringList{"6 1 Q=count=50", "6 1", end1};
        QTest::newRow("byte by byte") << request("count=50") << 1 << false
                                      << QStringList{"6 1 Q=count=50", "6 1", end1};
        // Chunks of 7 bytes split headers and bodies across receive calls.
        QTest::newRow("keep connection, two requests") << request("a", true) + request("b", true) << 7 << true
                                                       << QStringList{"6 1 Q=a", "6 1", end1, "6 1 Q=b", "6 1", end1};
        const QByteArray longValue(300, 'v');
        QTest::newRow("4-byte lengths") << begin(1) + rec(Params, 1, pair("QUERY_STRING", longValue))
                + rec(Params, 1, {}) + rec(Stdin, 1, {})
                                        << 0 << false << QStringList{"6 1 <302 bytes>", "6 1", end1};
        // The first 10 bytes of the pair end inside the name, so the pair must be joined across
        // records; the Stdin content is read but not echoed.
        QTest::newRow("params in pieces, body dropped") << begin(1)
                + rec(Params, 1, pair("QUERY_STRING", "ab").left(10))
                + rec(Params, 1, pair("QUERY_STRING", "ab").mid(10)) + rec(Params, 1, {}) + rec(Stdin, 1, "body")
                + rec(Stdin, 1, {}) << 3 << false << QStringList{"6 1 Q=ab", "6 1", end1};
        QTest::newRow("long answer in records of 65535")
            << request("big") << 0 << false << QStringList{"6 1 <65535 bytes>", "6 1 <34465 bytes>", "6 1", end1};
        // Names are matched whole, so QUERY_STRING_X and QUERY are passed over.
        QTest::newRow("names that only begin alike") << begin(1)
                + rec(Params, 1, pair("QUERY_STRING_X", "no") + pair("QUERY", "no") + pair("QUERY_STRING", "yes"))
                + rec(Params, 1, {})
                + rec(Stdin, 1, {}) << 0 << false << QStringList{"6 1 Q=yes", "6 1", end1};
        QTest::newRow("no query") << begin(1) + rec(Params, 1, {}) + rec(Stdin, 1, {}) << 0 << false
                                  << QStringList{"6 1 Q=(none)", "6 1", end1};
        // Role 2 gets protocol status 3, unknown role, and the connection closes.
        QTest::newRow("other role refused") << begin(1, 2) << 0 << false << QStringList{"3 1 00 00 00 00 03 00 00 00"};
        // A begin for id 2 while request 1 is open gets protocol status 1, no multiplexing;
        // request 1 stays open.
        QTest::newRow("second request refused while one is open")
            << begin(1, 1, true) + begin(2) << 0 << true << QStringList{"3 2 00 00 00 00 01 00 00 00"};
        QTest::newRow("records of another request ignored") << begin(1) + rec(Params, 5, pair("QUERY_STRING", "no"))
                + rec(Params, 1, pair("QUERY_STRING", "yes")) + rec(Params, 1, {})
                + rec(Stdin, 1, {}) << 0 << false << QStringList{"6 1 Q=yes", "6 1", end1};
        QTest::newRow("abort") << begin(1, 1, true) + rec(AbortRequest, 1, {}) << 0 << true << QStringList{end1};
        // GetValues is answered with type 10, which lists only known names: FCGI_MPXS_CONNS with
        // value 0. OTHER is left out.
        QTest::newRow("values asked") << rec(GetValues, 0, pair("FCGI_MPXS_CONNS", {}) + pair("OTHER", {})) << 0 << true
                                      << QStringList{QStringLiteral("10 0 ")
                                                     + QString::fromLatin1(pair("FCGI_MPXS_CONNS", "0").toHex(' '))};
        // Type 42 (0x2a) gets UnknownType (11), which names the type in its first body byte.
        QTest::newRow("unknown management record")
            << rec(42, 0, "x") << 0 << true << QStringList{"11 0 2a 00 00 00 00 00 00 00"};
        // 20 bytes is a 16-byte begin record plus 4 header bytes. Nothing is sent, and the
        // connection waits for more.
        QTest::newRow("incomplete record waits") << request("a").left(20) << 0 << true << QStringList{};

        // Broken input: the connection closes, nothing is answered.
        QTest::newRow("wrong version") << rec(BeginRequest, 1, QByteArray(8, '\0'), 0, 2) << 0 << false
                                       << QStringList{};
        QTest::newRow("short begin") << rec(BeginRequest, 1, QByteArray(4, '\0')) << 0 << false << QStringList{};
        // A name length of 5 and a value length of 127 need 132 bytes, but the record holds 9.
        QTest::newRow("pair longer than its record") << begin(1)
                + rec(Params, 1,
                      QByteArray("\x05\x7f"
                                 "abcdefg"))
                + rec(Params, 1, {})
                + rec(Stdin, 1, {}) << 0 << false << QStringList{};
        // The value length begins with 0x80, but only two of its four bytes are present.
        QTest::newRow("4-byte length cut off")
            << begin(1) + rec(Params, 1, QByteArray("\x01\x80\x00", 3)) + rec(Params, 1, {}) + rec(Stdin, 1, {}) << 0
            << false << QStringList{};
        // With the top bit masked off, ff ff ff ff is 2147483647, far beyond the record.
        QTest::newRow("huge 4-byte length") << begin(1)
                + rec(Params, 1,
                      QByteArray("\xff\xff\xff\xff\x01"
                                 "a",
                                 6))
                + rec(Params, 1, {}) + rec(Stdin, 1, {})
                                            << 0 << false << QStringList{};
        QTest::newRow("stdin before the params end") << begin(1) + rec(Stdin, 1, {}) << 0 << false << QStringList{};
        QTest::newRow("params after their end")
            << begin(1) + rec(Params, 1, {}) + rec(Params, 1, "x") << 0 << false << QStringList{};
        QTest::newRow("stdout from the peer") << begin(1) + rec(Stdout, 1, "x") << 0 << false << QStringList{};
        // pair("N", 30000 bytes) is 30006 bytes, so two records total 60012 and the third brings
        // 90018, past 64 KiB.
        QByteArray flood = begin(1);
        for (int i = 0; i < 3; ++i)
            flood += rec(Params, 1, pair("N", QByteArray(30000, 'v')));
        QTest::newRow("params beyond 64 KiB") << flood << 0 << false << QStringList{};
        // The single byte announces a 9-byte name that is absent.
        QTest::newRow("broken values asked") << rec(GetValues, 0, "\x09") << 0 << false << QStringList{};
    }

    void connection()
    {
        QFETCH(QByteArray, input);
        QFETCH(int, chunk);
        QFETCH(bool, open);
        QFETCH(QStringList, sent);

        Connection c(answer);
        bool stillOpen = true;
        std::string output;
        // With chunk 0 the whole input goes in one step; qMax keeps the step positive.
        const qsizetype step = chunk ? chunk : qMax<qsizetype>(1, input.size());
        // Feeding stops at the first receive that returns false, so bytes after a close are never
        // delivered.
        for (qsizetype at = 0; at < input.size() && stillOpen; at += step) {
            stillOpen = c.receive(std::string_view(input.constData() + at, std::size_t(qMin(step, input.size() - at))));
            // Output is taken and cleared after every call, so records are concatenated in order
            // and none is counted twice.
            output += c.output();
            c.clearOutput();
        }
        QCOMPARE(stillOpen, open);
        QCOMPARE(records(output), sent);
    }

    // The program is a FastCGI responder only when started on a listening socket.
    void listener()
    {
        const int listening = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QCOMPARE(::bind(listening, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        // After bind to port 0 the socket is bound but not listening yet.
        QVERIFY(!isListener(listening));
        QCOMPARE(::listen(listening, 1), 0);
        QVERIFY(isListener(listening));
        int pair[2];
        QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        // A connected socket and both pipe ends are not listeners either.
        QVERIFY(!isListener(pair[0]));
        int pipeEnds[2];
        QCOMPARE(::pipe(pipeEnds), 0);
        QVERIFY(!isListener(pipeEnds[0]));
        for (const int fd : {listening, pair[0], pair[1], pipeEnds[0], pipeEnds[1]})
            ::close(fd);
    }
};

QTEST_GUILESS_MAIN(TestFastCgi)
#include "tst_fastcgi.moc"
