#include "app/Unit1.h"
#include "core/Sjis.h"
#include "dialogs/frmDB.h"
#include "dialogs/frmSetting.h"
#include "platform/Controls.h"
#include "platform/ErrorDisplay.h"
#include "TestSupport.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include <memory>

// Start-up, the question-count menu, setting.dat and quitting.
class TestMainForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { installErrorDisplay(); }

    void layout();
    void countItemsFollowCatalogue_data();
    void countItemsFollowCatalogue();
    void countItemClick();

    void loadSettings_data();
    void loadSettings();
    void settingsRoundTripByteForByte();
    void unreadableSettingsKeepDefaults();

    void quitOutsideGameSaves();
    void quitDuringGameAsks_data();
    void quitDuringGameAsks();
    void failedSaveKeepsWindowOpen();
    void closeBoxNeitherAsksNorSaves();

private:
    struct Program {
        ProgramFolderFixture folder;
        MessageBoxRecorder boxes;
        std::unique_ptr<TMainForm> form;

        explicit Program(int pictures = 0, const QByteArray &settings = {})
        {
            folder.addPictures(pictures);
            if (!settings.isNull())
                writeFile(folder.path() + QStringLiteral("setting.dat"), settings);
            form = std::make_unique<TMainForm>();
            form->createStartupWindows();
        }
        QString settingsPath() const { return folder.path() + QStringLiteral("setting.dat"); }
        QAction *item(int count) const
        {
            return form->findChild<QAction *>(QStringLiteral("mnu%1").arg(count));
        }
        QStringList fields() const
        {
            return {control<QComboBox>(*control<TSetting>(*form, "Setting"), "cmbError")->currentText(),
                    control<QComboBox>(*control<TSetting>(*form, "Setting"), "cmbCorrect")->currentText(),
                    control<QLineEdit>(*control<TSetting>(*form, "Setting"), "txtHN")->text(),
                    control<QLineEdit>(*control<TSetting>(*form, "Setting"), "txtMail")->text(),
                    control<QLineEdit>(*control<TSetting>(*form, "Setting"), "txtURL")->text()};
        }
        // A game of ten questions under way.
        void startGame() const
        {
            form->mnu50Click(item(10));
            form->mnuStartClick();
            QVERIFY(form->Playing());
        }
        QString checkedItem() const
        {
            const QAction *checked = control<QActionGroup>(*form, "QuestionCountGroup")->checkedAction();
            return checked ? checked->objectName() : QString();
        }
    };

    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QByteArray readFile(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
};

void TestMainForm::layout()
{
    Program program;
    TMainForm &form = *program.form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.windowTitle(), QStringLiteral("Nirvelle"));
    QCOMPARE(form.width() + TMainForm::kFrameWidth, TMainForm::kNarrowWidth);
    QCOMPARE(form.centralWidget()->height() + form.statusBar()->height(), TMainForm::kClientHeight);
    QVERIFY(!control<QFrame>(form, "pnlQ")->isVisibleTo(&form));
    // The lifeline column lies beyond the narrow width.
    QVERIFY(control<TImage>(form, "imgSaving1")->mapTo(&form, QPoint(0, 0)).x() > form.width());
    for (int k = 1; k <= 4; ++k)
        QVERIFY(form.findChild<QPushButton *>(QStringLiteral("spdAnswer%1").arg(k)));
    QCOMPARE(control<TImage>(form, "imgCover")->geometry(), QRect(24, 120, 305, 137));
    QCOMPARE(control<QAction>(form, "mnuGameSetting")->text(), QStringLiteral("ｹﾞｰﾑｾｯﾃｨﾝｸﾞ(S)"));
    QCOMPARE(control<QActionGroup>(form, "QuestionCountGroup")->actions().size(), 14);
    QCOMPARE(program.checkedItem(), QStringLiteral("mnu50"));
    QCOMPARE(form.QuestionCount(), 0);
}

void TestMainForm::countItemsFollowCatalogue_data()
{
    QTest::addColumn<int>("pictures");
    QTest::addColumn<int>("largestEnabled");
    QTest::newRow("empty") << 0 << 0;
    QTest::newRow("49") << 49 << 40;
    QTest::newRow("50") << 50 << 50;
    QTest::newRow("300") << 300 << 300;
}

void TestMainForm::countItemsFollowCatalogue()
{
    QFETCH(int, pictures);
    QFETCH(int, largestEnabled);
    Program program(pictures);
    QCOMPARE(program.form->PerfumeList().size(), pictures);
    for (QAction *item : control<QActionGroup>(*program.form, "QuestionCountGroup")->actions())
        QCOMPARE(item->isEnabled(), item->text().toInt() <= largestEnabled);
    // The check mark is not touched: a disabled "50" stays checked.
    QCOMPARE(program.checkedItem(), QStringLiteral("mnu50"));
    QVERIFY(program.boxes.requests().isEmpty());
}

void TestMainForm::countItemClick()
{
    Program program(300);
    program.form->mnu50Click(program.item(150));
    QCOMPARE(program.form->QuestionCount(), 150);
    QCOMPARE(program.checkedItem(), QStringLiteral("mnu150"));
    program.form->mnu50Click(program.form.get()); // not a menu item: nothing
    QCOMPARE(program.form->QuestionCount(), 150);
}

void TestMainForm::loadSettings_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("checked");
    QTest::addColumn<QString>("message");

    const QStringList defaults = {"3000", "1000", "", "", ""};
    QTest::newRow("no file") << QByteArray() << defaults << "mnu50" << "";
    QTest::newRow("full file")
        << QByteArray("2000\r\n500\r\n" "\x82\xCD\x82\xC8\r\n" "a@b.example\r\nhttp://x.example/\r\n100\r\n")
        << QStringList{"2000", "500", "はな", "a@b.example", "http://x.example/"} << "mnu100" << "";
    QTest::newRow("line 6 is 0") << QByteArray("1\r\n2\r\n\r\n\r\n\r\n0\r\n")
                                 << QStringList{"1", "2", "", "", ""} << "mnu50" << "";
    QTest::newRow("300 on a small catalogue") << QByteArray("3000\r\n1000\r\n\r\n\r\n\r\n300\r\n")
                                              << defaults << "mnu300" << "";
    QTest::newRow("no item for 35") << QByteArray("3000\r\n1000\r\n\r\n\r\n\r\n35\r\n") << defaults
                                    << "mnu50" << "";
    QTest::newRow("abc loaded as is, lone LF and CR")
        << QByteArray("abc\n1000\r\r\n\r\n\n10") << QStringList{"abc", "1000", "", "", ""} << "mnu10" << "";
    QTest::newRow("lines after the sixth ignored")
        << QByteArray("1\r\n2\r\n3\r\n4\r\n5\r\n20\r\nextra\r\n") << QStringList{"1", "2", "3", "4", "5"}
        << "mnu20" << "";
    QTest::newRow("three lines") << QByteArray("250\r\n750\r\nhana\r\n")
                                 << QStringList{"250", "750", "hana", "", ""} << "mnu50"
                                 << "setting.dat の 4 行目がありません。残りの設定は既定値のままです。";
    QTest::newRow("five lines") << QByteArray("1\r\n2\r\n3\r\n4\r\n5\r\n")
                                << QStringList{"1", "2", "3", "4", "5"} << "mnu50"
                                << "setting.dat の 6 行目がありません。残りの設定は既定値のままです。";
    QTest::newRow("empty file") << QByteArray("") << defaults << "mnu50"
                                << "setting.dat の 1 行目がありません。残りの設定は既定値のままです。";
}

void TestMainForm::loadSettings()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, fields);
    QFETCH(QString, checked);
    QFETCH(QString, message);
    Program program(10, file);
    QCOMPARE(program.fields(), fields);
    QCOMPARE(program.checkedItem(), checked);
    QCOMPARE(program.form->QuestionCount(), 0); // only the check mark is set
    if (message.isEmpty()) {
        QVERIFY(program.boxes.requests().isEmpty());
    } else {
        QCOMPARE(program.boxes.requests().size(), 1);
        QVERIFY(program.boxes.texts().first().endsWith(message));
        QCOMPARE(program.boxes.requests().first().icon, MsgIcon::Error);
    }
}

void TestMainForm::settingsRoundTripByteForByte()
{
    // A handle name with double-byte characters, half-width katakana and a
    // character code page 932 cannot hold (saved as "?").
    const QByteArray file = QByteArray("4500\r\n250\r\n")
                            + sjis::encode(QStringLiteral("香水ﾏﾆｱ")) + "\r\n"
                            + "me@example.org\r\nhttp://example.org/~me\r\n150\r\n";
    Program program(300, file);
    program.form->mnu50Click(program.item(150));
    program.form->SaveData();
    QCOMPARE(readFile(program.settingsPath()), file);

    control<QLineEdit>(*control<TSetting>(*program.form, "Setting"), "txtHN")
            ->setText(QStringLiteral("a\u00E9"));
    program.form->SaveData();
    QVERIFY(readFile(program.settingsPath()).contains("\r\na?\r\n"));
}

void TestMainForm::unreadableSettingsKeepDefaults()
{
    ProgramFolderFixture folder;
    QDir(folder.path()).mkdir(QStringLiteral("setting.dat"));
    MessageBoxRecorder boxes;
    TMainForm form;
    form.createStartupWindows();
    QCOMPARE(boxes.requests().size(), 1);
    QCOMPARE(boxes.requests().first().icon, MsgIcon::Error);
    QCOMPARE(control<QComboBox>(*control<TSetting>(form, "Setting"), "cmbError")->currentText(),
             QStringLiteral("3000"));
    QVERIFY(control<TPDB>(form, "PDB")); // start-up went on
}

void TestMainForm::quitOutsideGameSaves()
{
    Program program(10);
    program.form->show();
    program.form->mnuEndClick();
    QVERIFY(program.boxes.requests().isEmpty());
    QCOMPARE(readFile(program.settingsPath()), QByteArray("3000\r\n1000\r\n\r\n\r\n\r\n0\r\n"));
    QVERIFY(!program.form->isVisible());
}

void TestMainForm::quitDuringGameAsks_data()
{
    QTest::addColumn<MsgResult>("answer");
    QTest::addColumn<bool>("quits");
    QTest::newRow("yes") << MsgResult::Yes << true;
    QTest::newRow("no") << MsgResult::No << false;
}

void TestMainForm::quitDuringGameAsks()
{
    QFETCH(MsgResult, answer);
    QFETCH(bool, quits);
    Program program(10);
    program.form->show();
    program.startGame();
    program.boxes.answerNext(answer);
    program.form->mnuEndClick();
    QCOMPARE(program.boxes.requests().size(), 1);
    const MessageRequest &box = program.boxes.requests().first();
    QCOMPARE(box.text, QStringLiteral("現在はゲームプレイ中ですが、終了しますか？"));
    QCOMPARE(box.icon, MsgIcon::Warning);
    QCOMPARE(box.caption, QStringLiteral("警告"));
    QCOMPARE(box.buttons, MsgButtons::YesNo);
    QCOMPARE(box.helpContext, 1);
    QCOMPARE(QFile::exists(program.settingsPath()), quits);
    QCOMPARE(program.form->isVisible(), !quits);
    QVERIFY(program.form->Playing());
}

void TestMainForm::failedSaveKeepsWindowOpen()
{
    Program program(10);
    program.form->show();
    QDir(program.folder.path()).mkdir(QStringLiteral("setting.dat"));
    control<QAction>(*program.form, "mnuEnd")->trigger();
    QCOMPARE(program.boxes.requests().size(), 1);
    QCOMPARE(program.boxes.requests().first().icon, MsgIcon::Error);
    QVERIFY(program.boxes.texts().first().contains(QStringLiteral("setting.dat")));
    QVERIFY(program.form->isVisible());
}

void TestMainForm::closeBoxNeitherAsksNorSaves()
{
    Program program(10);
    program.form->show();
    program.startGame();
    program.form->close();
    QVERIFY(!program.form->isVisible());
    QVERIFY(program.boxes.requests().isEmpty());
    QVERIFY(!QFile::exists(program.settingsPath()));
}

QTEST_MAIN(TestMainForm)
#include "tst_mainform.moc"
