/*
 * Checks that TMainForm::Helper passes the help viewer the path of perfume.hlp in the program
 * folder, together with the requested context, and that a missing file gives one message box
 * instead. init installs a viewer that appends each (path, context) pair to m_shown. cleanup
 * removes that viewer and empties the list, so every test starts with nothing recorded. Program
 * builds a fresh program folder, can write a small help file into it, and starts a main form while
 * its MessageBoxRecorder captures boxes. The dialog tests click each dialog's btnHelp and check
 * which context reaches the viewer.
 */
#include "TestSupport.h"
#include "app/Unit1.h"
#include "dialogs/frmRanking.h"
#include "dialogs/frmSetting.h"
#include "platform/ErrorDisplay.h"
#include "platform/HelpViewer.h"

#include <QFile>
#include <QPushButton>
#include <QTest>

#include <memory>

// The help launcher: perfume.hlp beside the program, looked for at every call.
class TestHelp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { installErrorDisplay(); }
    void init()
    {
        // Recording the pairs lets each test compare the exact path and context without opening a
        // real viewer.
        setHelpViewer([this](const QString &path, int context) { m_shown.append({path, context}); });
    }
    void cleanup()
    {
        // An empty function takes the recorder out, so no later call can append to m_shown.
        setHelpViewer({});
        m_shown.clear();
    }

    void opensTheTopic_data();
    void opensTheTopic();
    void missingFileIsSaidAndLookedForAgain();
    void settingsHelpButtonOpensTopic5();
    void rankingHelpButtonOpensTopic4();

private:
    QList<std::pair<QString, int>> m_shown;

    // Members are built in declaration order, so the folder and the recorder exist before the form
    // starts up, and the form is destroyed first.
    struct Program
    {
        ProgramFolderFixture folder;
        MessageBoxRecorder boxes;
        std::unique_ptr<TMainForm> form;
        explicit Program(bool withHelpFile)
        {
            // The file is written before startUp, so it exists from the first call; the
            // missing-file test adds it later instead.
            if (withHelpFile)
                addHelpFile();
            form = std::make_unique<TMainForm>();
            form->startUp();
        }
        QString helpPath() const { return folder.path() + QStringLiteral("perfume.hlp"); }
        void addHelpFile() const
        {
            QFile f(helpPath());
            // A failed QVERIFY here only returns from addHelpFile, but the test is already marked
            // failed.
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("@topic 5 x\ny\n");
        }
    };
};

void TestHelp::opensTheTopic_data()
{
    QTest::addColumn<int>("context");
    // Contexts 4 and 5 are the ones the ranking and settings help buttons are expected to pass in
    // the tests below.
    QTest::newRow("ranking dialog") << 4;
    QTest::newRow("settings dialog") << 5;
}

void TestHelp::opensTheTopic()
{
    QFETCH(int, context);
    Program program(true);
    program.form->Helper(context);
    // Exactly one viewer call, with the full path built from the fixture's folder.
    QCOMPARE(m_shown, (QList<std::pair<QString, int>>{{program.helpPath(), context}}));
    QVERIFY(program.boxes.requests().isEmpty());
}

void TestHelp::missingFileIsSaidAndLookedForAgain()
{
    Program program(false);
    program.form->Helper(5);
    QVERIFY(m_shown.isEmpty());
    // The viewer is never reached when the file is absent; only the box is recorded.
    QCOMPARE(program.boxes.requests().size(), 1);
    const MessageRequest &box = program.boxes.requests().first();
    QCOMPARE(box.text, QStringLiteral("ヘルプファイル『perfume.hlp』が見つかりません。"));
    QCOMPARE(box.caption, QStringLiteral("Nirvelle"));
    QCOMPARE(box.icon, MsgIcon::None);
    QCOMPARE(box.buttons, MsgButtons::Ok);

    // A help file added while the program runs is found on the next call.
    program.addHelpFile();
    // Context 4 shows that this second call went through, and the box count stays at 1, so the
    // file is looked for again instead of being remembered from start-up.
    program.form->Helper(4);
    QCOMPARE(m_shown, (QList<std::pair<QString, int>>{{program.helpPath(), 4}}));
    QCOMPARE(program.boxes.requests().size(), 1);
}

void TestHelp::settingsHelpButtonOpensTopic5()
{
    // m_shown is kept across both iterations. Only the iteration with the file adds a pair, which
    // is why exactly one pair is expected after the loop. Each Program, with its own folder, is
    // destroyed at the end of its iteration.
    for (bool withHelpFile : {true, false}) {
        Program program(withHelpFile);
        TSetting &setting = *(&program.form->settingDialog());
        setting.show();
        QTest::mouseClick(control<QPushButton>(setting, "btnHelp"), Qt::LeftButton);
        QVERIFY(setting.isVisible()); // the dialog stays open either way
        QCOMPARE(program.boxes.requests().size(), withHelpFile ? 0 : 1);
    }
    QCOMPARE(m_shown.size(), 1);
    QCOMPARE(m_shown.first().second, 5);
}

void TestHelp::rankingHelpButtonOpensTopic4()
{
    Program program(true);
    // A one-line score log is written before the menu item opens the ranking dialog.
    QFile log(program.folder.path() + QStringLiteral("log.dat"));
    QVERIFY(log.open(QIODevice::WriteOnly));
    log.write("10,1230,00:42`15,9,3,2154\r\n");
    log.close();
    bool stayedOpen = false;
    // The action runs on the modal dialog once it opens. Visibility is read right after the click,
    // before reject closes the dialog.
    ModalDialogAction pressHelp([&](QDialog &dialog) {
        auto *ranking = qobject_cast<TRanking *>(&dialog);
        QVERIFY(ranking);
        QTest::mouseClick(control<QPushButton>(*ranking, "btnHelp"), Qt::LeftButton);
        stayedOpen = ranking->isVisible();
        // reject ends the modal loop, so mnuRankingClick can return.
        ranking->reject();
    });
    program.form->mnuRankingClick();
    // done() confirms that the dialog actually appeared and the action ran.
    QVERIFY(pressHelp.done());
    QVERIFY(stayedOpen);
    QCOMPARE(m_shown, (QList<std::pair<QString, int>>{{program.helpPath(), 4}}));
}

QTEST_MAIN(TestHelp)
#include "tst_help.moc"
