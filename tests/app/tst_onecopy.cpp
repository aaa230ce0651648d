/*
 * Runs the built program as a real process in a fresh portable folder, and checks what it does
 * when another process already holds that folder. Before each row, init copies the binary and an
 * empty marker file into a new temporary folder. secondCopy then plants leftover save files,
 * arranges who holds the lock, runs the program with --smoke-test, and checks the exit code, the
 * output, the saved settings and which leftovers remain. The test executable also serves as the
 * holding process: started with --hold and a folder, main takes a FolderLock, reports on stdout
 * and waits to be killed.
 */
#include "core/FolderLock.h"
#include "platform/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstring>

#include <unistd.h>

// One copy per data folder, with real processes: a copy of the program in a
// portable folder, started while the folder is held by another process.
class TestOneCopy : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void secondCopy_data();
    void secondCopy();

private:
    // Who has the folder when the program starts: nobody, this test through its own FolderLock, or
    // a helper process that took the lock and was then killed.
    enum class Holder { None, ThisTest, KilledProcess };

    QString folder() const { return m_root->path() + QStringLiteral("/portable/"); }
    QString program() const { return folder() + QStringLiteral("nirvelle"); }
    void write(const QString &name, const QByteArray &bytes) const
    {
        QFile f(folder() + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Replaced in init, so each row gets its own folder and the previous one is deleted along with
    // its QTemporaryDir.
    std::unique_ptr<QTemporaryDir> m_root;
};

void TestOneCopy::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir().mkpath(folder()));
    write(kPortableMarker, {});
    QVERIFY(QFile::copy(QStringLiteral(NIRVELLE_BINARY), program()));
}

void TestOneCopy::secondCopy_data()
{
    QTest::addColumn<Holder>("holder");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("settingsSaved");

    // An empty expected output passes any text, since every string contains the empty string.
    QTest::newRow("folder free: starts, tidies up and saves") << Holder::None << 0 << "" << true;
    QTest::newRow("held by a running copy: says so and ends untouched")
        << Holder::ThisTest << 1 << "すでに起動している別の Nirvelle が使っています" << false;
    QTest::newRow("held by a copy that was killed: starts") << Holder::KilledProcess << 0 << "" << true;
}

void TestOneCopy::secondCopy()
{
    QFETCH(Holder, holder);
    QFETCH(int, status);
    QFETCH(QString, output);
    QFETCH(bool, settingsSaved);

    // What saves of a killed copy leave, beside a file that is not ours.
    write(QStringLiteral("setting.dat.tmp-Ab12Cd"), "half");
    write(QStringLiteral("learning.txt.tmp"), "half");
    write(QStringLiteral("notes.tmp-Ab12Cd"), "mine");

    // Declared at function scope so the lock stays held until the program under test has finished.
    std::unique_ptr<FolderLock> held;
    QProcess helper;
    if (holder == Holder::ThisTest) {
        held = std::make_unique<FolderLock>(folder());
        QCOMPARE(held->state(), FolderLock::State::Held);
    } else if (holder == Holder::KilledProcess) {
        helper.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold"), folder()});
        // Waiting for the helper's line ensures the kill comes only after the lock was taken.
        QVERIFY(helper.waitForReadyRead(60000));
        QCOMPARE(helper.readAllStandardOutput(), QByteArray("held\n"));
        // On Unix this is SIGKILL, so the helper ends with no chance to release the folder itself.
        helper.kill();
        QVERIFY(helper.waitForFinished(60000));
    }

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.start(program(), {QStringLiteral("--smoke-test")});
    QVERIFY(process.waitForFinished(120000));
    // Both streams are joined, so the message is found on either one, and the whole text is
    // printed if a check fails.
    const QString all = QString::fromLocal8Bit(process.readAllStandardOutput() + process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == status, qPrintable(all));
    QVERIFY2(all.contains(output), qPrintable(all));
    QCOMPARE(QFileInfo::exists(folder() + QStringLiteral("setting.dat")), settingsSaved);
    // Siblings are removed only by the copy that holds the folder: a
    // running copy's may be a save in progress.
    QCOMPARE(QFileInfo::exists(folder() + QStringLiteral("setting.dat.tmp-Ab12Cd")), !settingsSaved);
    QCOMPARE(QFileInfo::exists(folder() + QStringLiteral("learning.txt.tmp")), !settingsSaved);
    // This name does not match the program's leftover patterns, so it survives in every row.
    QVERIFY(QFileInfo::exists(folder() + QStringLiteral("notes.tmp-Ab12Cd")));
}

// "--hold FOLDER": a helper that holds the folder until it is killed.
int main(int argc, char *argv[])
{
    // Checked before QCoreApplication and qExec are reached, so the helper never runs the tests.
    if (argc == 3 && std::strcmp(argv[1], "--hold") == 0) {
        const FolderLock lock(QString::fromLocal8Bit(argv[2]));
        std::puts(lock.state() == FolderLock::State::Held ? "held" : "refused");
        // Standard output is a pipe here, so without the flush the line stays buffered and
        // waitForReadyRead times out.
        std::fflush(stdout);
        // pause returns after each handled signal, so the loop keeps the lock until the process is
        // killed.
        for (;;)
            ::pause();
    }
    QCoreApplication app(argc, argv);
    TestOneCopy test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_onecopy.moc"
