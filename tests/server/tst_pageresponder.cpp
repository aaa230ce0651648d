/*
 * Checks that the responder made with true answers each query after a log change exactly as a
 * fresh responder made with false does. Each data row names one change to a site/logs folder
 * holding 50.log, with a data folder beside the site for links. The persistent responder is asked
 * twice for each query, so pages are first built and then served again. The row's change is then
 * made, and for each query the fresh responder's page must differ from the old one and match what
 * the persistent responder now gives.
 */
#include "server/PageResponder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <cstdio>

using ranking::PageResponder;

namespace {

// One log line in the record format with a fixed time, 48 right and combo 12, for example
// record(1200, "ume") gives 1200*01:23`45, TAB 48, TAB 12, TAB ume, TAB 0, TAB 0, TAB, CR LF.
QByteArray record(int score, const QByteArray &handle)
{
    return QByteArray::number(score) + "*01:23`45\t48\t12\t" + handle + "\t0\t0\t\r\n";
}

// True only when the file opens and every byte is written; pass Append to add to the end instead
// of replacing.
bool writeFile(const QString &path, const QByteArray &bytes, QIODevice::OpenMode mode = QIODevice::WriteOnly)
{
    QFile file(path);
    return file.open(mode) && file.write(bytes) == bytes.size();
}

// QFile::rename refuses an existing target, while std::rename on POSIX replaces it, which "replace
// by rename" needs.
bool renamed(const QString &from, const QString &to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace

// The persistent process answers a page it built before only while the logs
// are unchanged: after any change has finished, its answer is the one a fresh
// process gives.
class TestPageResponder : public QObject
{
    Q_OBJECT

private slots:
    // The row names are the very strings followsTheLogs compares, so a name that matches no branch
    // makes no change and the page check at the end fails.
    void followsTheLogs_data()
    {
        QTest::addColumn<QString>("change");
        for (const char *change :
             {"append", "complete the last line", "truncate", "rewrite in place, same size", "replace by rename",
              "remove", "another count's log appears", "folder replaced", "parent folder replaced",
              "written through another name", "a linked log's target folder replaced"})
            QTest::newRow(change) << QString::fromLatin1(change);
    }
    void followsTheLogs()
    {
        QFETCH(QString, change);

        QTemporaryDir root;
        const QString site = root.filePath(QStringLiteral("site"));
        const QString logs = site + QStringLiteral("/logs");
        const QString log = logs + QStringLiteral("/50.log");
        // Kept outside the log folder so that a change made there reaches 50.log only through a
        // link.
        const QString data = root.filePath(QStringLiteral("data")); // outside the log folder
        QVERIFY(QDir().mkpath(logs) && QDir().mkpath(site + QStringLiteral("/cache")) && QDir().mkpath(data));
        const QByteArray first = record(1200, "ume");
        // Here 50.log is a symbolic link to a file in the data folder, so replacing that folder
        // changes the log without touching the log folder.
        if (change == u"a linked log's target folder replaced") {
            QVERIFY(writeFile(data + QStringLiteral("/50.log"), first));
            QVERIFY(QFile::link(data + QStringLiteral("/50.log"), log));
        } else {
            // "complete the last line" starts with a second record that lacks its CR LF, so only
            // ume counts until the line end arrives.
            QVERIFY(
                writeFile(log, first + (change == u"complete the last line" ? record(1500, "sakura").chopped(2) : "")));
        }
        // A hard link: both names are one file, so appending through the data name changes the log
        // while the log folder's entries stay the same.
        if (change == u"written through another name")
            QVERIFY(::link(QFile::encodeName(log).constData(), QFile::encodeName(data + "/50.log").constData()) == 0);

        const std::string logFolder = logs.toStdString(), cacheFolder = (site + QStringLiteral("/cache")).toStdString();
        // A same-size rewrite within one timestamp tick leaves size and modification time alike,
        // so the row is only run where the folder can be watched.
        if (change == u"rewrite in place, same size" && !ranking::LogWatch().watchFolder(logFolder))
            QSKIP("without inotify here, a rewrite within one timestamp tick is not seen");
        PageResponder responder(true);
        const auto answer = [&](PageResponder &r, const char *query) {
            return std::string(r.answer(logFolder, cacheFolder, query));
        };
        // The empty query asks for every count.
        const char *queries[] = {"count=50", ""};
        std::string before[2];
        for (int twice = 0; twice < 2; ++twice) { // built, then remembered
            for (int q = 0; q < 2; ++q) {
                before[q] = answer(responder, queries[q]);
                QVERIFY(before[q].find("<td class=\"handle\">ume</td>") != std::string::npos);
            }
        }

        if (change == u"append") {
            QVERIFY(writeFile(log, record(1500, "sakura"), QIODevice::Append));
        } else if (change == u"complete the last line") {
            QVERIFY(writeFile(log, "\r\n", QIODevice::Append));
        } else if (change == u"truncate") {
            QVERIFY(QFile::resize(log, 0));
        } else if (change == u"rewrite in place, same size") {
            // Overwrites the three bytes of "ume" with "sai", so the file keeps its size.
            QFile file(log);
            QVERIFY(file.open(QIODevice::ReadWrite) && file.seek(first.indexOf("ume")) && file.write("sai") == 3);
        } else if (change == u"replace by rename") {
            QVERIFY(writeFile(log + QStringLiteral(".new"), record(1200, "sai")));
            QVERIFY(renamed(log + QStringLiteral(".new"), log));
        } else if (change == u"remove") {
            QVERIFY(QFile::remove(log));
        } else if (change == u"another count's log appears") {
            QVERIFY(writeFile(logs + QStringLiteral("/30.log"), record(900, "mika")));
        } else if (change == u"folder replaced") {
            // The old folder keeps the old file under its new name while a new folder takes the
            // old path.
            QVERIFY(renamed(logs, logs + QStringLiteral(".old")));
            QVERIFY(QDir().mkpath(logs) && writeFile(log, record(1200, "sai")));
        } else if (change == u"parent folder replaced") {
            QVERIFY(renamed(site, site + QStringLiteral(".old")));
            QVERIFY(QDir().mkpath(logs) && writeFile(log, record(1200, "sai")));
        } else if (change == u"written through another name") {
            QVERIFY(writeFile(data + QStringLiteral("/50.log"), record(1500, "sakura"), QIODevice::Append));
        } else if (change == u"a linked log's target folder replaced") {
            QVERIFY(renamed(data, data + QStringLiteral(".old")));
            QVERIFY(QDir().mkpath(data) && writeFile(data + QStringLiteral("/50.log"), record(1200, "sai")));
        }

        for (int q = 0; q < 2; ++q) {
            // A responder made after the change gives the reference; the QVERIFY2 first makes sure
            // the change shows, so that matching the old answer cannot pass by accident.
            PageResponder fresh(false);
            const std::string expected = answer(fresh, queries[q]);
            QVERIFY2(expected != before[q], queries[q]); // the change shows on the page
            QCOMPARE(answer(responder, queries[q]), expected);
        }
    }
};

QTEST_GUILESS_MAIN(TestPageResponder)
#include "tst_pageresponder.moc"
