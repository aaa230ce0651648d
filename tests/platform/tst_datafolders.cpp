/*
 * Checks how dataFolders() chooses the player, catalogue and help-file paths inside a fresh
 * temporary tree laid out like usr/bin and usr/share, and which problem messages it collects.
 * Before each test, init makes a new root, points XDG_DATA_HOME into it and registers usr/bin/ as
 * the program folder through setProgramFolder. After each test, cleanup undoes those steps and
 * puts back HOME and the working folder captured when the test object was built. Data rows
 * describe a layout as a list of setup steps. Each row then compares the resulting paths and at
 * most one expected message, and checks that reportDataFolderProblems shows each problem as one
 * warning box.
 */
#include "TestSupport.h"
#include "platform/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

// Where the player's files, the catalogue and the help file are found, for a
// portable folder and for an installed copy (prefix/bin + prefix/share).
class TestDataFolders : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void foldersOfEachLayout_data();
    void foldersOfEachLayout();
    void unwritableDataFolderIsReported();
    void userDataFolderFollowsXdg_data();
    void userDataFolderFollowsXdg();

private:
    // Every path below the root ends in a slash, so the helpers and the rows append names
    // directly.
    QString root() const { return m_root->path() + QLatin1Char('/'); }
    QString program() const { return root() + QStringLiteral("usr/bin/"); }
    QString shared() const { return root() + QStringLiteral("usr/share/nirvelle/"); }
    QString userData() const { return root() + QStringLiteral("home/data/nirvelle/"); }

    // On failure, QVERIFY2 returns from this helper only, so the calling test goes on after a
    // failed touch.
    static void touch(const QString &path)
    {
        QFile file(path);
        QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    }

    std::unique_ptr<QTemporaryDir> m_root;
    // Captured when the object is built, before any test changes HOME, so cleanup can restore the
    // value the run started with.
    const QByteArray m_home = qgetenv("HOME");
    const QString m_current = QDir::currentPath();
};

void TestDataFolders::initTestCase()
{
    // The expected user data paths in the rows below end in this same name.
    QCoreApplication::setApplicationName(QStringLiteral("nirvelle"));
}

void TestDataFolders::init()
{
    // A new QTemporaryDir for every test, so no file from an earlier row can change the layout;
    // replacing it removes the previous tree.
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir().mkpath(program()));
    // Every row starts with an installed catalogue folder in place; the "no installed catalogue"
    // step removes it.
    QVERIFY(QDir().mkpath(shared() + QStringLiteral("perfume")));
    // The XDG data home is root/home/data, which is why installed rows expect their player folder
    // under home/data/.
    qputenv("XDG_DATA_HOME", (root() + QStringLiteral("home/data")).toLocal8Bit());
    setProgramFolder(program());
}

void TestDataFolders::cleanup()
{
    // An empty program folder clears the one set in init.
    setProgramFolder({});
    qunsetenv("XDG_DATA_HOME");
    qputenv("HOME", m_home);
    QDir::setCurrent(m_current);
}

void TestDataFolders::foldersOfEachLayout_data()
{
    QTest::addColumn<QStringList>("setup"); // steps, see below
    QTest::addColumn<QString>("player"); // relative to the temporary root
    QTest::addColumn<QString>("catalogue");
    QTest::addColumn<QString>("helpFile");
    // A non-empty problem value is checked as a substring of the single message expected for that
    // row.
    QTest::addColumn<QString>("problem"); // a part of the one message, or empty

    const QString installedCatalogue = QStringLiteral("usr/share/nirvelle/perfume");
    const QString installedHelp = QStringLiteral("usr/share/nirvelle/perfume.hlp");
    // The marker step writes kPortableMarker beside the program, making the copy portable, so
    // player folder, catalogue and help file all sit in usr/bin/.
    QTest::newRow("portable folder keeps everything beside the program")
        << QStringList{"marker", "perfume dir beside program"} << "usr/bin/"
        << "usr/bin/perfume"
        << "usr/bin/perfume.hlp"
        << "";
    // A portable copy without its perfume/ folder reports no problem, and the catalogue path still
    // points beside the program.
    QTest::newRow("portable folder without perfume/ stays quiet") << QStringList{"marker"} << "usr/bin/"
                                                                  << "usr/bin/perfume"
                                                                  << "usr/bin/perfume.hlp"
                                                                  << "";
    // A plain file where the perfume/ folder should be yields one problem, while the paths stay
    // the portable ones.
    QTest::newRow("portable perfume/ that is a file")
        << QStringList{"marker", "perfume file beside program"} << "usr/bin/"
        << "usr/bin/perfume"
        << "usr/bin/perfume.hlp"
        << "はフォルダではありません";
    // With no setup step there is no marker, so the copy counts as installed: the player folder is
    // under the XDG data home, and the catalogue and help file come from usr/share.
    QTest::newRow("installed, first start: data folder made, installed catalogue")
        << QStringList{} << "home/data/nirvelle/" << installedCatalogue << installedHelp << "";
    // A perfume/ folder in the user's data folder is chosen over the installed catalogue; the help
    // file still comes from share.
    QTest::newRow("installed, the user's own perfume/ wins") << QStringList{"own perfume dir"} << "home/data/nirvelle/"
                                                             << "home/data/nirvelle/perfume" << installedHelp << "";
    // A user perfume that is a file is passed over for the installed catalogue, and this is
    // reported once.
    QTest::newRow("installed, the user's perfume/ is a file")
        << QStringList{"own perfume file"} << "home/data/nirvelle/" << installedCatalogue << installedHelp
        << "はフォルダではないため";
    QTest::newRow("installed catalogue missing") << QStringList{"no installed catalogue"} << "home/data/nirvelle/"
                                                 << installedCatalogue << installedHelp << "が見つかりません";
    // When home/data is a file, no data folder can be made below it; the expected paths stay the
    // same and only the message differs.
    QTest::newRow("data folder cannot be created") << QStringList{"data home is a file"} << "home/data/nirvelle/"
                                                   << installedCatalogue << installedHelp << "を作成できません";
}

void TestDataFolders::foldersOfEachLayout()
{
    QFETCH(QStringList, setup);
    QFETCH(QString, player);
    QFETCH(QString, catalogue);
    QFETCH(QString, helpFile);
    QFETCH(QString, problem);

    // An unknown step name fails the row, so a misspelt step in the table cannot pass silently.
    for (const QString &step : setup) {
        if (step == QLatin1String("marker"))
            touch(program() + kPortableMarker);
        else if (step == QLatin1String("perfume dir beside program"))
            QVERIFY(QDir().mkpath(program() + QStringLiteral("perfume")));
        else if (step == QLatin1String("perfume file beside program"))
            touch(program() + QStringLiteral("perfume"));
        else if (step == QLatin1String("own perfume dir"))
            QVERIFY(QDir().mkpath(userData() + QStringLiteral("perfume")));
        else if (step == QLatin1String("own perfume file")) {
            // The data folder is made first so that the file can be placed inside it.
            QVERIFY(QDir().mkpath(userData()));
            touch(userData() + QStringLiteral("perfume"));
        } else if (step == QLatin1String("no installed catalogue"))
            QVERIFY(QDir(shared() + QStringLiteral("perfume")).removeRecursively());
        else if (step == QLatin1String("data home is a file")) {
            QVERIFY(QDir().mkpath(root() + QStringLiteral("home")));
            // A file stands where the XDG data home should be, so no folder can be created below
            // it.
            touch(root() + QStringLiteral("home/data"));
        } else
            QFAIL(qPrintable(step));
    }

    // The recorder catches message boxes; the final comparison expects only those shown by
    // reportDataFolderProblems, so dataFolders() itself must show none.
    MessageBoxRecorder boxes;
    const DataFolders &folders = dataFolders();
    // Portable exactly when the marker step ran.
    QCOMPARE(folders.portable, setup.contains(QStringLiteral("marker")));
    QCOMPARE(folders.player, root() + player);
    // playerFolder() must agree with the player field of the same result.
    QCOMPARE(playerFolder(), root() + player);
    QCOMPARE(catalogueFolder(), root() + catalogue);
    QCOMPARE(helpFilePath(), root() + helpFile);
    if (problem.isEmpty()) {
        QVERIFY2(folders.problems.isEmpty(), qPrintable(folders.problems.join('\n')));
        // The first start of an installed copy leaves its data folder ready.
        QVERIFY(QFileInfo(folders.player).isDir());
    } else {
        // A problem row expects exactly one message, not a chain of follow-on errors.
        QCOMPARE(folders.problems.size(), 1);
        QVERIFY2(folders.problems.first().contains(problem), qPrintable(folders.problems.first()));
    }

    // Each problem is told once as a warning, and nothing else is.
    reportDataFolderProblems(nullptr);
    // The recorded texts must equal the problems in order, which also means no box appears for a
    // row without problems.
    QCOMPARE(boxes.texts(), folders.problems);
    for (const MessageRequest &request : boxes.requests())
        QCOMPARE(request.icon, MsgIcon::Warning);
}

void TestDataFolders::unwritableDataFolderIsReported()
{
    // File permissions do not stop root from writing, so the check could not fail as expected
    // under euid 0.
    if (geteuid() == 0)
        QSKIP("root writes into read-only folders");
    QVERIFY(QDir().mkpath(userData()));
    // The owner keeps read and search rights but loses write, so the folder exists yet cannot be
    // written.
    QVERIFY(QFile::setPermissions(userData(), QFile::ReadOwner | QFile::ExeOwner));
    const QStringList problems = dataFolders().problems;
    // Write permission comes back before the checks, so the temporary tree can still be removed if
    // a check fails.
    QFile::setPermissions(userData(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(problems.size(), 1);
    QVERIFY2(problems.first().contains(QStringLiteral("に書き込めません")), qPrintable(problems.first()));
}

void TestDataFolders::userDataFolderFollowsXdg_data()
{
    QTest::addColumn<QByteArray>("dataHome"); // null: unset
    // The placeholder is replaced with the encoded root path before the variable is set.
    QTest::addColumn<QByteArray>("home"); // null: unset; "<root>" stands for the temporary root
    QTest::addColumn<QString>("player"); // relative to the root, or empty: none
    QTest::addColumn<QString>("problem");

    const QByteArray none;
    QTest::newRow("absolute XDG_DATA_HOME") << QByteArray("<root>/xdg") << QByteArray("<root>/home") << "xdg/nirvelle/"
                                            << "";
    QTest::newRow("unset XDG_DATA_HOME: HOME/.local/share")
        << none << QByteArray("<root>/home") << "home/.local/share/nirvelle/"
        << "";
    QTest::newRow("empty XDG_DATA_HOME: HOME/.local/share")
        << QByteArray("") << QByteArray("<root>/home") << "home/.local/share/nirvelle/"
        << "";
    QTest::newRow("relative XDG_DATA_HOME is ignored")
        << QByteArray("xdg") << QByteArray("<root>/home") << "home/.local/share/nirvelle/"
        << "";
    QTest::newRow("no HOME needed beside an absolute XDG_DATA_HOME")
        << QByteArray("<root>/xdg") << none << "xdg/nirvelle/"
        << "";
    // With neither XDG_DATA_HOME nor HOME there is no data folder, so no player path is given and
    // only the message is checked.
    QTest::newRow("HOME unset") << none << none << ""
                                << "環境変数 HOME が設定されていないため";
    QTest::newRow("HOME empty") << none << QByteArray("") << ""
                                << "環境変数 HOME が空のため";
    // The relative XDG_DATA_HOME is ignored here as well, leaving the relative HOME as the thing
    // reported.
    QTest::newRow("HOME relative") << QByteArray("xdg") << QByteArray("home") << ""
                                   << "環境変数 HOME「home」が絶対パスではないため";
    // HOME set to "/" is refused rather than used as the base for a data folder at the root.
    QTest::newRow("HOME is the root") << none << QByteArray("/") << ""
                                      << "環境変数 HOME がルートフォルダ「/」のため";
}

// An installed copy's data folder by the XDG rules; without a usable home it
// says where it would save and that it cannot, and makes nothing: not at the
// root, not below the current folder.
void TestDataFolders::userDataFolderFollowsXdg()
{
    QFETCH(QByteArray, dataHome);
    QFETCH(QByteArray, home);
    QFETCH(QString, player);
    QFETCH(QString, problem);

    // encodeName gives the root in the local file name encoding, the same form as the values put
    // into the environment.
    const QByteArray rootPath = QFile::encodeName(m_root->path());
    if (dataHome.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", QByteArray(dataHome).replace("<root>", rootPath));
    if (home.isNull())
        qunsetenv("HOME");
    else
        qputenv("HOME", QByteArray(home).replace("<root>", rootPath));
    QVERIFY(QDir().mkpath(root() + QStringLiteral("cwd")));
    // The working folder is an empty folder of its own, so the final check can see whether
    // anything relative was created in it.
    QDir::setCurrent(root() + QStringLiteral("cwd"));
    // Records whether that path already existed, so the test checks only that dataFolders() did
    // not create it, whatever the machine had before.
    const bool rootHadLocal = QFileInfo::exists(QStringLiteral("/.local/share/nirvelle"));

    const DataFolders &folders = dataFolders();
    if (problem.isEmpty()) {
        QCOMPARE(folders.player, root() + player);
        QVERIFY(QFileInfo(folders.player).isDir());
        QVERIFY(folders.savable);
        QVERIFY2(folders.problems.isEmpty(), qPrintable(folders.problems.join('\n')));
    } else {
        QVERIFY(!folders.savable);
        QCOMPARE(folders.problems.size(), 1);
        QVERIFY2(folders.problems.first().contains(problem)
                     && folders.problems.first().contains(QStringLiteral("$HOME/.local/share/nirvelle/"))
                     && folders.problems.first().contains(QStringLiteral("設定と成績は保存されません")),
                 qPrintable(folders.problems.first()));
        // Nothing there to read, nowhere to write.
        QVERIFY(!QFileInfo(folders.player + QStringLiteral("setting.dat")).exists());
        // The reported player path cannot be created from here either, so nothing can be saved
        // there later.
        QVERIFY(!QDir().mkpath(folders.player));
        // Even without a data folder, the catalogue falls back to the installed one under share.
        QCOMPARE(catalogueFolder(), shared() + QStringLiteral("perfume"));
    }
    QCOMPARE(QFileInfo::exists(QStringLiteral("/.local/share/nirvelle")), rootHadLocal);
    // Nothing was created relative to the current folder, which is where a relative HOME would
    // have led.
    QVERIFY(QDir(root() + QStringLiteral("cwd")).isEmpty());
}

QTEST_MAIN(TestDataFolders)
#include "tst_datafolders.moc"
