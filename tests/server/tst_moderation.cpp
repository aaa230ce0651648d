/*
 * Checks that ranking::PageResponder obeys a moderation file in the logs folder. The file hides
 * handles in one count or in every count, and single records by their line number. It also checks
 * the ranking_admin.py script that edits that file. Site builds a temporary root with logs and
 * cache folders and two score logs, and handlesOn reads the handle cells of the returned HTML in
 * order. One responder answers across edits of the file, and each check expects the next answer to
 * follow the current contents.
 */
#include "server/PageResponder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using ranking::PageResponder;

namespace {

// A record of the 50 or the 30 question log.
QByteArray record(int score, const QByteArray &handle)
{
    // Only the score and the handle vary between records. The remaining tab-separated fields are
    // fixed, and the line ends in CRLF.
    return QByteArray::number(score) + "*04:00`00\t28\t12\t" + handle + "\t0\t0\t\r\n";
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // True only when the file opened and every byte was written; Site's constructor ignores the
    // result.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The handle names in the table of a page, in order.
QStringList handlesOn(std::string_view page)
{
    QStringList names;
    const QString text = QString::fromUtf8(page.data(), qsizetype(page.size()));
    // 19 is the length of the opening cell tag, so at lands on the first character of the name.
    for (qsizetype at = 0; (at = text.indexOf(u"<td class=\"handle\">", at)) >= 0;) {
        at += 19;
        names << text.mid(at, text.indexOf(u"</td>", at) - at);
    }
    return names;
}

// The logs of 50 and 30 questions, with twelve handles in the 50 one.
struct Site
{
    QTemporaryDir root;
    // logs and caches are built from root, so root must stay declared before them.
    std::string logs = (root.path() + QStringLiteral("/logs")).toStdString();
    std::string caches = (root.path() + QStringLiteral("/cache")).toStdString();

    Site()
    {
        QDir(root.path()).mkpath(QStringLiteral("logs"));
        QDir(root.path()).mkpath(QStringLiteral("cache"));
        QByteArray fifty;
        for (int k = 1; k <= 12; ++k) // p12 is the best, on line 12
            fifty += record(k * 100, "p" + QByteArray::number(k));
        fifty += record(50, "\x82\xCD\x82\xC8\x1B"); // はな and an ESC
        writeFile(log(50), fifty);
        // p12 is in both logs, so a rule for one count can be told apart from a rule for every
        // count.
        writeFile(log(30), record(700, "p12") + record(600, "mika"));
    }
    QString log(int count) const { return root.filePath(QStringLiteral("logs/%1.log").arg(count)); }
    QString moderation() const { return root.filePath(QStringLiteral("logs/moderation.txt")); }
};

// Ten names: the page lists ten of the thirteen records in the 50 log, ordered by score.
const QStringList Best50{"p12", "p11", "p10", "p9", "p8", "p7", "p6", "p5", "p4", "p3"};

} // namespace

// The moderation file hides handle names and single records; the page follows
// a change of it on the next request and says that entries may be hidden.
class TestModeration : public QObject
{
    Q_OBJECT
private slots:
    void hides_data()
    {
        QTest::addColumn<QByteArray>("rules");
        QTest::addColumn<QStringList>("fifty");
        QTest::addColumn<QStringList>("thirty");
        QTest::newRow("nothing") << QByteArray() << Best50 << QStringList{"p12", "mika"};
        // Hiding p12 in every count lets p2, eleventh by score, into the top ten.
        QTest::newRow("a handle everywhere; the eleventh moves up")
            << QByteArray("handle * p12\n") << QStringList{"p11", "p10", "p9", "p8", "p7", "p6", "p5", "p4", "p3", "p2"}
            << QStringList{"mika"};
        // Count 30 hides p12 only in that list; count 10 has no log and hides nothing.
        QTest::newRow("a handle in one count") << QByteArray("handle 30 p12\n") << Best50 << QStringList{"mika"};
        QTest::newRow("a handle in another count")
            << QByteArray("handle 10 p12\n") << Best50 << QStringList{"p12", "mika"};
        QTest::newRow("one record, by its line")
            << QByteArray("record 50 11\r\n")
            << QStringList{"p12", "p10", "p9", "p8", "p7", "p6", "p5", "p4", "p3", "p2"} << QStringList{"p12", "mika"};
        QTest::newRow("a decoded name with its control character")
            << QByteArray("record 50 1\nrecord 50 2\n# a comment\n\nhandle 50 \xE3\x81\xAF\xE3\x81\xAA\xEF\xBF\xBD\n"
                          "handle 50 p3 \n")
            << QStringList{"p12", "p11", "p10", "p9", "p8", "p7", "p6", "p5", "p4", "p3"} << QStringList{"p12", "mika"};
        // Names are compared whole and by case, so p1 and P11 hide neither p11 nor p12.
        QTest::newRow("names are whole") << QByteArray("handle * p1\nhandle * P11\n") << Best50
                                         << QStringList{"p12", "mika"};
        // Unknown verbs, missing fields, a line that is not a number, and a record rule for every
        // count are all skipped.
        QTest::newRow("rules not understood are ignored")
            << QByteArray("hide p12\nhandle\nhandle *\nrecord 50 x\nrecord 50\nrecord * 12\n") << Best50
            << QStringList{"p12", "mika"};
    }
    void hides()
    {
        QFETCH(QByteArray, rules);
        QFETCH(QStringList, fifty);
        QFETCH(QStringList, thirty);
        Site site;
        PageResponder responder(true);
        // Built once without the rules, remembered and cached...
        QCOMPARE(handlesOn(responder.answer(site.logs, site.caches, "count=50")), Best50);
        // An empty query gives the combined page: the 30 list, then the 50 list.
        QCOMPARE(handlesOn(responder.answer(site.logs, site.caches, "")), QStringList({"p12", "mika"}) << Best50);
        // ...then the file is written: the next request follows it.
        QVERIFY(writeFile(site.moderation(), rules));
        QCOMPARE(handlesOn(responder.answer(site.logs, site.caches, "count=50")), fifty);
        QCOMPARE(handlesOn(responder.answer(site.logs, site.caches, "count=30")), thirty);
        QCOMPARE(handlesOn(responder.answer(site.logs, site.caches, "")), QStringList(thirty) << fifty);
        const std::string page(responder.answer(site.logs, site.caches, "count=50"));
        // Every row expects the notice on the page, including the row whose file is empty.
        QVERIFY(page.find("管理者が非表示にした") != std::string::npos);
        // And back.
        QVERIFY(QFile::remove(site.moderation()));
        QCOMPARE(handlesOn(responder.answer(site.logs, site.caches, "count=50")), Best50);
    }

    // A moderation file that cannot be read hides the ranking rather than
    // showing what it may hide; a FIFO does not hold the page.
    void unreadable()
    {
        Site site;
        QVERIFY(::mkfifo(QFile::encodeName(site.moderation()).constData(), 0644) == 0);
        PageResponder responder(false);
        for (const char *query : {"count=50", ""}) {
            const std::string page(responder.answer(site.logs, site.caches, query));
            // No handles are shown and the page names the moderation file, both for one count and
            // for the combined page.
            QVERIFY(handlesOn(page).isEmpty());
            QVERIFY2(page.find("moderation.txt") != std::string::npos, query);
        }
    }

    // The admin command: edits under a lock, nothing lost between admins, and
    // the page follows.
    void adminCommand()
    {
        Site site;
        const QString pages = site.root.filePath(QStringLiteral("pages"));
        // Stale pages for 50, all and 30 show which pages an edit deletes.
        QVERIFY(QDir().mkpath(pages) && writeFile(pages + "/50.html", "old") && writeFile(pages + "/all.html", "old")
                && writeFile(pages + "/30.html", "old"));
        // admin starts the script without waiting for it; the caller owns the returned QProcess.
        const auto admin = [&](const QStringList &arguments) {
            auto *process = new QProcess;
            process->start(QStringLiteral("/usr/bin/python3"),
                           QStringList{QStringLiteral(NIRVELLE_SOURCE_DIR "/server/ranking_admin.py"), "--logs",
                                       QString::fromStdString(site.logs), "--pages", pages, "--cache",
                                       QString::fromStdString(site.caches)}
                               + arguments);
            return process;
        };
        const auto run = [&](const QStringList &arguments) {
            std::unique_ptr<QProcess> process(admin(arguments));
            process->waitForFinished(30000);
            // A nonzero exit gives an empty string, so isEmpty() below means the command failed.
            return process->exitCode() == 0 ? QString::fromUtf8(process->readAllStandardOutput()) : QString();
        };
        const QString listed = run({"list", "50", "--top", "3"});
        QVERIFY2(listed.contains(u"\n12\t1200\t04:00`00\t28\t12\tp12\t\n"), qPrintable(listed));

        // Several admins at once: every edit is kept.
        std::vector<std::unique_ptr<QProcess>> admins;
        // Six edits run at once. If one overwrote another, a hidden name would reappear in the
        // list checked below.
        for (int k = 7; k <= 11; ++k)
            admins.emplace_back(admin({"hide-handle", "p" + QString::number(k), "--count", "50"}));
        admins.emplace_back(admin({"hide-record", "50", "12"}));
        for (auto &process : admins) {
            QVERIFY(process->waitForFinished(30000));
            QCOMPARE(process->exitCode(), 0);
        }
        // Edits to count 50 delete the 50 and combined pages and leave the 30 page.
        QVERIFY(!QFile::exists(pages + "/50.html") && !QFile::exists(pages + "/all.html"));
        QVERIFY(QFile::exists(pages + "/30.html"));
        PageResponder responder(true);
        // With p7 to p12 hidden, seven entries remain: p6 to p1 and the decoded name, whose ESC
        // shows as U+FFFD.
        QCOMPARE(handlesOn(responder.answer(site.logs, site.caches, "count=50")),
                 (QStringList{"p6", "p5", "p4", "p3", "p2", "p1", QStringLiteral("はな\uFFFD")}));
        // list still shows a hidden record, marked as hidden.
        QVERIFY(run({"list", "50", "--top", "1"}).contains(u"p12\thidden record"));

        QVERIFY(!run({"unhide-record", "50", "12"}).isEmpty());
        // The same responder shows p12 again after the unhide.
        QCOMPARE(handlesOn(responder.answer(site.logs, site.caches, "count=50")).first(), QStringLiteral("p12"));
        QVERIFY(run({"hide-handle", "p1", "--count", "55"}).isEmpty()); // no such count: refused

        // A rebuild drops the caches and pages and the page process reads again.
        QVERIFY(writeFile(pages + "/all.html", "old"));
        // rebuild succeeds, deletes the pages and leaves no .cache files behind.
        QVERIFY(!run({"rebuild"}).isEmpty());
        QVERIFY(!QFile::exists(pages + "/all.html"));
        QVERIFY(QDir(QString::fromStdString(site.caches)).entryList({"*.cache"}).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestModeration)
#include "tst_moderation.moc"
