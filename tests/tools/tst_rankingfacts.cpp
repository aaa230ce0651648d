// The ranking facts the upload service reads (ranking_facts.py, written by the
// build) are those of core/, as Python itself reads them.
#include "core/RankingFacts.h"
#include "core/Scoring.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

class TestRankingFacts : public QObject
{
    Q_OBJECT

private slots:
    void pythonModuleAgreesWithCore()
    {
        QProcess python;
        // Runs the build-written module the way Python runs a script, then prints its upper-case
        // globals as JSON. The comparison therefore sees exactly what Python sees. The interpreter
        // path is fixed.
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import json, runpy, sys; m = runpy.run_path(sys.argv[1]); "
                                     "print(json.dumps({k: v for k, v in m.items() if k.isupper()}))"),
                      QStringLiteral(NIRVELLE_RANKING_FACTS_DIR "/ranking_facts.py")});
        // A 30-second limit. A missing interpreter or a broken module fails here or at the
        // exit-code check.
        QVERIFY(python.waitForFinished(30000));
        QCOMPARE(python.exitCode(), 0);
        const QJsonObject facts = QJsonDocument::fromJson(python.readAllStandardOutput()).object();

        // Built in core's order, so a reordered list fails as well as a changed one.
        QJsonArray counts;
        for (const int count : QuestionCounts)
            counts.append(count);
        QCOMPARE(facts.value(u"QUESTION_COUNTS").toArray(), counts);
        QCOMPARE(facts.value(u"REMOTE_FOLDER").toString(), QString::fromLatin1(ranking::RemoteFolder));
        QCOMPARE(facts.value(u"MAX_RECORD_BYTES").toInteger(), ranking::MaxRecordBytes);
        QCOMPARE(facts.value(u"LOGIN_USER").toString(), QString::fromLatin1(ranking::LoginUser));
        QCOMPARE(facts.value(u"LOGIN_PASSWORD").toString(), QString::fromLatin1(ranking::LoginPassword));
        QCOMPARE(facts.size(), 5); // a fact added on one side only is noticed
    }
};

QTEST_MAIN(TestRankingFacts)
#include "tst_rankingfacts.moc"
