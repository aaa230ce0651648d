/*
 * Builds an installed-style tree inside a new temporary directory for each test: usr/bin as the
 * program folder, and usr/share/nirvelle holding ten pictures and perfume.hlp. XDG_DATA_HOME is
 * pointed at root/data. One test checks that the form loads the catalogue from share, saves player
 * files under the data folder, and opens help from share. The other puts a plain file where the
 * data folder belongs and expects the game to stay playable and to quit without any box. cleanup
 * resets the program folder, the help viewer and the environment variable.
 */
#include "TestSupport.h"
#include "app/Unit1.h"
#include "platform/ErrorDisplay.h"
#include "platform/HelpViewer.h"
#include "platform/ProgramFolder.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The main window of an installed copy (prefix/bin, prefix/share/nirvelle):
// the player's files go to the user's data folder, the catalogue and the help
// file come from the installed share folder.
class TestInstalled : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void playerFilesGoToTheDataFolder();
    void gameIsPlayableWithoutADataFolder();

private:
    // root ends with '/' so the other helpers can append relative paths directly.
    QString root() const { return m_root->path() + QLatin1Char('/'); }
    QString program() const { return root() + QStringLiteral("usr/bin/"); }
    QString shared() const { return root() + QStringLiteral("usr/share/nirvelle/"); }
    // The last part matches the application name set in initTestCase under the XDG_DATA_HOME set
    // in init.
    QString userData() const { return root() + QStringLiteral("data/nirvelle/"); }

    std::unique_ptr<QTemporaryDir> m_root;
};

void TestInstalled::initTestCase()
{
    // Set before any form is built, since userData() expects this name as its last folder.
    QCoreApplication::setApplicationName(QStringLiteral("nirvelle"));
    installErrorDisplay();
}

void TestInstalled::init()
{
    // Replacing the pointer deletes the previous test's directory and creates a new one.
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir().mkpath(program()));
    QVERIFY(QDir().mkpath(shared() + QStringLiteral("perfume")));
    QImage picture(32, 32, QImage::Format_RGB32);
    picture.fill(Qt::darkMagenta);
    // Ten pictures, P0 to P9, which is the PerfumeList size both tests expect.
    for (int i = 0; i < 10; ++i)
        QVERIFY(picture.save(shared() + QStringLiteral("perfume/P%1.bmp").arg(i), "BMP"));
    QFile help(shared() + QStringLiteral("perfume.hlp"));
    QVERIFY(help.open(QIODevice::WriteOnly));
    help.write("@topic 5 x\ny\n");
    qputenv("XDG_DATA_HOME", (root() + QStringLiteral("data")).toLocal8Bit());
    // The program folder is usr/bin inside the tree, not the folder the test binary runs from.
    setProgramFolder(program());
}

void TestInstalled::cleanup()
{
    setProgramFolder({});
    setHelpViewer({});
    qunsetenv("XDG_DATA_HOME");
}

void TestInstalled::playerFilesGoToTheDataFolder()
{
    MessageBoxRecorder boxes;
    QList<std::pair<QString, int>> shown;
    setHelpViewer([&shown](const QString &file, int context) { shown.append({file, context}); });

    TMainForm form;
    form.startUp();
    QCOMPARE(form.PerfumeList().size(), 10);
    QVERIFY(form.findChild<QAction *>(QStringLiteral("mnu10"))->isEnabled());
    // AppDir is the user data folder, not the program folder.
    QCOMPARE(form.AppDir(), userData());

    form.SaveData();
    QVERIFY(QFileInfo::exists(userData() + QStringLiteral("setting.dat")));
    // SaveData writes into the data folder and leaves usr/bin untouched.
    QVERIFY(!QFileInfo::exists(program() + QStringLiteral("setting.dat")));

    form.Helper(5);
    // The help path comes from share even though the program folder is usr/bin.
    QCOMPARE(shown, (QList<std::pair<QString, int>>{{shared() + QStringLiteral("perfume.hlp"), 5}}));
    // On failure, the texts of any recorded boxes are printed.
    QVERIFY2(boxes.requests().isEmpty(), qPrintable(boxes.texts().join('\n')));
}

void TestInstalled::gameIsPlayableWithoutADataFolder()
{
    // A plain file named data means data/nirvelle cannot be created. The QFile stays open until
    // the test ends.
    QFile blocker(root() + QStringLiteral("data"));
    QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the data folder would go
    MessageBoxRecorder boxes;

    TMainForm form;
    form.startUp();
    QCOMPARE(form.PerfumeList().size(), 10);
    form.show();

    // Selects the game length through the mnu10 action before starting.
    form.mnu50Click(form.findChild<QAction *>(QStringLiteral("mnu10")));
    form.mnuStartClick();
    QVERIFY(form.Playing());
    form.mnuStopClick();

    // The start-up warning said that nothing is saved: quitting does not
    // try again, nor wait for a folder the player cannot mend from here.
    control<QAction>(form, "mnuEnd")->trigger();
    // No box is recorded at any point, from construction through quitting.
    QVERIFY2(boxes.requests().isEmpty(), qPrintable(boxes.texts().join('\n')));
    QVERIFY(!form.isVisible());
    // Quitting left the blocking file in place.
    QVERIFY(QFileInfo(root() + QStringLiteral("data")).isFile());
}

QTEST_MAIN(TestInstalled)
#include "tst_installed.moc"
