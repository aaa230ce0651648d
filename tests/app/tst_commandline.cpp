/*
 * Runs copies of the built program as child processes and checks their exit status and printed
 * text for each command-line case and each ranking environment variable. copyProgram builds a
 * portable or installed folder tree with a one-picture catalogue under a fresh temporary root. run
 * copies the program there, gives it a controlled environment and waits for it to end. The two
 * test functions compare its exit code and combined output with their data rows, and rows that
 * pass --smoke-test also name where setting.dat must exist afterwards.
 */
#include "platform/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The program's command line, run as a real process: a copy of the binary in
// a portable folder or in an installed layout (usr/bin + usr/share/nirvelle).
class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void answers_data();
    void answers();
    void rankingServerVariable_data();
    void rankingServerVariable();

private:
    // Portable layouts put the program, a marker file and the catalogue in one folder; installed
    // layouts put the program in usr/bin and the catalogue in usr/share/nirvelle. The
    // odd-settings, no-data-folder and no-home variants each add one obstacle on top of these.
    enum class Layout {
        Portable,
        PortableWithOddSettings,
        Installed,
        InstalledWithoutDataFolder,
        InstalledWithoutHome
    };

    // Paths below are built by plain concatenation, so the root always ends in a slash.
    QString root() const { return m_root->path() + QLatin1Char('/'); }
    // Returns the copied program's path, or an empty string when a folder, a required file or the
    // copy itself cannot be made.
    QString copyProgram(Layout layout) const;
    // Runs a copy of the program; the exit status, and stdout + stderr.
    std::pair<int, QString> run(Layout layout, const QStringList &arguments, const QString &platform,
                                const QMap<QString, QString> &variables = {});

    // Replaced in init before each row; the previous directory goes away with the previous object.
    std::unique_ptr<QTemporaryDir> m_root;
};

QString TestCommandLine::copyProgram(Layout layout) const
{
    const bool portable = layout == Layout::Portable || layout == Layout::PortableWithOddSettings;
    // Example: with root /tmp/x/, a portable copy lands at /tmp/x/portable/nirvelle with pictures
    // in /tmp/x/portable/perfume, and an installed one at /tmp/x/usr/bin/nirvelle with pictures in
    // /tmp/x/usr/share/nirvelle/perfume.
    const QString folder = root() + (portable ? QStringLiteral("portable/") : QStringLiteral("usr/bin/"));
    const QString catalogue = portable ? folder + QStringLiteral("perfume")
                                       : root() + QStringLiteral("usr/share/nirvelle/perfume");
    if (!QDir().mkpath(folder) || !QDir().mkpath(catalogue))
        return {};
    // One 32x32 bitmap gives the catalogue a single picture, Rose.bmp; the result of saving it is
    // not checked.
    QImage picture(32, 32, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    picture.save(catalogue + QStringLiteral("/Rose.bmp"), "BMP");
    if (portable) {
        // Opened for writing only to create it empty; the file closes when it leaves scope.
        QFile marker(folder + kPortableMarker);
        if (!marker.open(QIODevice::WriteOnly))
            return {};
    }
    if (layout == Layout::PortableWithOddSettings) {
        // A handle name holding two bytes code page 932 does not define.
        QFile settings(folder + QStringLiteral("setting.dat"));
        // The lines end in CRLF and the odd bytes sit on the third line, between numeric lines;
        // write returns -1 on failure, which the check catches.
        if (!settings.open(QIODevice::WriteOnly) || settings.write("3000\r\n1000\r\n\x85\x40\r\n\r\n\r\n50\r\n") < 0)
            return {};
    }
    if (layout == Layout::InstalledWithoutDataFolder) {
        // run points XDG_DATA_HOME at root()+data, so this file makes the folder data/nirvelle
        // impossible to create.
        QFile blocker(root() + QStringLiteral("data")); // a file where the data folder would go
        if (!blocker.open(QIODevice::WriteOnly))
            return {};
    }
    const QString program = folder + QStringLiteral("nirvelle");
    // QFile::copy refuses an existing target, which the fresh root from init rules out.
    return QFile::copy(QStringLiteral(NIRVELLE_BINARY), program) ? program : QString();
}

void TestCommandLine::init()
{
    // Qt calls init before every data row, so each run starts in an empty root and copyProgram
    // never meets files from an earlier row.
    m_root = std::make_unique<QTemporaryDir>();
}

void TestCommandLine::answers_data()
{
    QTest::addColumn<Layout>("layout");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("platform"); // QT_QPA_PLATFORM of the run
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("output"); // a part of stdout + stderr
    // Empty means the row checks no file.
    QTest::addColumn<QString>("settingsFile"); // where setting.dat must be afterwards, or empty

    const QString offscreen = QStringLiteral("offscreen");
    // "xcb" with no display: what a terminal without a desktop gives.
    const QString noDisplay = QStringLiteral("xcb");
    // The version row needs the exact text ending in a newline; the other rows only need their
    // text to appear somewhere in the output.
    QTest::newRow("version") << Layout::Portable << QStringList{"--version"} << noDisplay << 0
                             << "nirvelle " NIRVELLE_VERSION "\n"
                             << "";
    QTest::newRow("help") << Layout::Portable << QStringList{"--help"} << noDisplay << 0 << "Usage: nirvelle [options]"
                          << "";
    QTest::newRow("help lists the smoke test")
        << Layout::Portable << QStringList{"-h"} << noDisplay << 0 << "--smoke-test"
        << "";
    // Status 2 marks a usage error; status 1, further down, marks a failure after the arguments
    // were accepted.
    QTest::newRow("unknown option, no display")
        << Layout::Portable << QStringList{"--bogus"} << noDisplay << 2 << "nirvelle: Unknown option 'bogus'."
        << "";
    // A toolkit option such as -style is accepted beside the program's own, and the unknown one is
    // still reported with no display to open.
    QTest::newRow("unknown option beside a toolkit option")
        << Layout::Portable << QStringList{"-style", "fusion", "--bogus"} << noDisplay << 2
        << "nirvelle: Unknown option 'bogus'."
        << "";
    // The program's option is misspelt on purpose, so -platform offscreen must take only its own
    // value and leave the next argument to be reported.
    QTest::newRow("unknown option after a toolkit option")
        << Layout::Portable << QStringList{"-platform", "offscreen", "--smoke-tset"} << noDisplay << 2
        << "nirvelle: Unknown option 'smoke-tset'."
        << "";
    QTest::newRow("stray argument") << Layout::Portable << QStringList{"perfume"} << offscreen << 2
                                    << "unexpected argument 'perfume'"
                                    << "";
    QTest::newRow("ranking server without its value") << Layout::Portable << QStringList{"--ranking-server"}
                                                      << noDisplay << 2 << "Missing value after '--ranking-server'."
                                                      << "";
    QTest::newRow("ranking server that is no host")
        << Layout::Portable << QStringList{"--ranking-server", "ftp.example/x:21"} << offscreen << 2
        << "nirvelle: --ranking-server: "
        << "";
    // Values with more than one colon outside brackets are refused, while the bracketed and bare
    // IPv6 rows below are taken.
    QTest::newRow("ranking server, two ports")
        << Layout::Portable << QStringList{"--ranking-server", "127.0.0.1:21:21"} << offscreen << 2
        << "nirvelle: --ranking-server: 「127.0.0.1:21:21」はホスト名として使えません。"
        << "";
    QTest::newRow("ranking server, colons") << Layout::Portable << QStringList{"--ranking-server", "a:b:c"} << offscreen
                                            << 2 << "nirvelle: --ranking-server: "
                                            << "";
    // An accepted server value lets the smoke test run, and the settings file it leaves is the
    // proof.
    QTest::newRow("ranking server, IPv6 and port")
        << Layout::Portable << QStringList{"--ranking-server", "[::1]:2121", "--smoke-test"} << offscreen << 0 << ""
        << "portable/setting.dat";
    QTest::newRow("ranking server, bare IPv6")
        << Layout::Portable << QStringList{"--ranking-server", "::1", "--smoke-test"} << offscreen << 0 << ""
        << "portable/setting.dat";
    // 70000 is above the largest port, 65535, so the value is refused.
    QTest::newRow("ranking server with port out of range")
        << Layout::Portable << QStringList{"--ranking-server", "127.0.0.1:70000"} << offscreen << 2
        << "nirvelle: --ranking-server: "
        << "";
    // Only the scheme differs from the accepted http page in the row after next.
    QTest::newRow("ranking page that is no web address")
        << Layout::Portable << QStringList{"--ranking-page", "ftp://127.0.0.1/x"} << offscreen << 2
        << "nirvelle: --ranking-page: "
        << "";
    QTest::newRow("ranking server and page taken")
        << Layout::Portable
        << QStringList{"--ranking-server", "127.0.0.1:2121", "--ranking-page", "http://127.0.0.1/r.cgi", "--smoke-test"}
        << offscreen << 0 << ""
        << "portable/setting.dat";
    QTest::newRow("smoke test, portable") << Layout::Portable << QStringList{"--smoke-test"} << offscreen << 0 << ""
                                          << "portable/setting.dat";
    // The environment asks for xcb with no display, so this passes only when the -platform
    // argument wins over QT_QPA_PLATFORM.
    QTest::newRow("smoke test, toolkit option too")
        << Layout::Portable << QStringList{"-platform", "offscreen", "--smoke-test"} << noDisplay << 0 << ""
        << "portable/setting.dat";
    // The unreadable handle name is reported, but the run still succeeds and setting.dat is still
    // there afterwards.
    QTest::newRow("smoke test, a setting it cannot read is kept")
        << Layout::PortableWithOddSettings << QStringList{"--smoke-test"} << offscreen << 0 << "3 行目（ﾊﾝﾄﾞﾙﾈｰﾑ）"
        << "portable/setting.dat";
    // With XDG_DATA_HOME set to root()+data, an installed copy keeps its settings under
    // data/nirvelle rather than beside the program.
    QTest::newRow("smoke test, installed first start")
        << Layout::Installed << QStringList{"--smoke-test"} << offscreen << 0 << ""
        << "data/nirvelle/setting.dat";
    // HOME and XDG_DATA_HOME are both removed for this layout, so the program has no place for its
    // data and exits with status 1.
    QTest::newRow("no home: says so, saves nothing, quits")
        << Layout::InstalledWithoutHome << QStringList{"--smoke-test"} << offscreen << 1
        << "nirvelle: 環境変数 HOME "
           "が設定されていないため、データフォルダ（$HOME/.local/share/nirvelle/）を作成できません。"
           "設定と成績は保存されません。\n"
        << "";
    // The blocker file from copyProgram makes creating the data folder fail, and the smoke test
    // turns that message into status 1.
    QTest::newRow("smoke test fails on a message")
        << Layout::InstalledWithoutDataFolder << QStringList{"--smoke-test"} << offscreen << 1 << "を作成できません"
        << "";
}

void TestCommandLine::answers()
{
    QFETCH(Layout, layout);
    QFETCH(QStringList, arguments);
    QFETCH(QString, platform);
    QFETCH(int, status);
    QFETCH(QString, output);
    QFETCH(QString, settingsFile);

    // A copy or run failure comes back as status -1, which no row expects, so the first check
    // fails and prints its reason.
    const auto [exitCode, all] = run(layout, arguments, platform);
    QVERIFY2(exitCode == status, qPrintable(all));
    // An empty expected output is contained in any output, so such rows check only the status.
    QVERIFY2(all.contains(output), qPrintable(all));
    if (!settingsFile.isEmpty())
        QVERIFY2(QFileInfo::exists(root() + settingsFile), qPrintable(all));
}

std::pair<int, QString> TestCommandLine::run(Layout layout, const QStringList &arguments, const QString &platform,
                                             const QMap<QString, QString> &variables)
{
    // Each call copies into the current root, and QFile::copy will not overwrite, so a second call
    // within one row would fail.
    const QString program = copyProgram(layout);
    if (program.isEmpty())
        return {-1, QStringLiteral("no copy of the program")};
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    // Without DISPLAY or WAYLAND_DISPLAY the xcb rows see a terminal with no desktop, and no row
    // depends on the tester's session.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // Values set in the tester's shell must not reach the program; rankingServerVariable sets them
    // explicitly through variables.
    env.remove(QStringLiteral("NIRVELLE_RANKING_SERVER"));
    env.remove(QStringLiteral("NIRVELLE_RANKING_PAGE"));
    if (layout == Layout::InstalledWithoutHome) {
        env.remove(QStringLiteral("HOME"));
        env.remove(QStringLiteral("XDG_DATA_HOME"));
    } else {
        // Every other layout keeps its data inside the temporary root.
        env.insert(QStringLiteral("XDG_DATA_HOME"), root() + QStringLiteral("data"));
    }
    // Inserted last, these override anything set above.
    for (auto i = variables.begin(); i != variables.end(); ++i)
        env.insert(i.key(), i.value());
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    // Two minutes bound a hung program; a crash ends abnormally and, like a time-out, is returned
    // as -1.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return {-1, QStringLiteral("the program did not end normally")};
    // stdout comes first and stderr after it, so their interleaving is lost; the checks only test
    // containment.
    return {process.exitCode(),
            QString::fromLocal8Bit(process.readAllStandardOutput() + process.readAllStandardError())};
}

// The variables take the same forms as the options, and a value that is
// none of them ends the program before any window, as a bad option does.
void TestCommandLine::rankingServerVariable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("output");
    const QString server = QStringLiteral("NIRVELLE_RANKING_SERVER");
    // These four values are taken, so the smoke test returns 0 and prints no message.
    QTest::newRow("IPv6 and port") << server << "[::1]:2121" << 0 << "";
    QTest::newRow("bare IPv6") << server << "::1" << 0 << "";
    QTest::newRow("host name") << server << "localhost" << 0 << "";
    QTest::newRow("IPv4 and port") << server << "127.0.0.1:2121" << 0 << "";
    QTest::newRow("two ports") << server << "127.0.0.1:21:21" << 2
                               << "nirvelle: NIRVELLE_RANKING_SERVER: 「127.0.0.1:21:21」はホスト名として使えません。";
    QTest::newRow("colons") << server << "a:b:c" << 2 << "nirvelle: NIRVELLE_RANKING_SERVER: 「a:b:c」";
    // Port 0 is refused here, as 70000 is through the option.
    QTest::newRow("bad port") << server << "[::1]:0" << 2 << "nirvelle: NIRVELLE_RANKING_SERVER: 「[::1]:0」";
    QTest::newRow("page that is no web address") << "NIRVELLE_RANKING_PAGE"
                                                 << "ftp://127.0.0.1/x" << 2 << "nirvelle: NIRVELLE_RANKING_PAGE: ";
}

void TestCommandLine::rankingServerVariable()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(int, status);
    QFETCH(QString, output);
    // Every row runs the portable layout with the smoke test under offscreen, so the variable
    // alone decides the status.
    const auto [exitCode, all] = run(Layout::Portable, {QStringLiteral("--smoke-test")}, QStringLiteral("offscreen"),
                                     {{name, value}});
    QVERIFY2(exitCode == status, qPrintable(all));
    QVERIFY2(all.contains(output), qPrintable(all));
}

QTEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
