/*
 * Drives TMainForm through start-up, the question-count menu, loading and saving setting.dat, and
 * quitting, checking widgets found by object name, the message boxes recorded by
 * MessageBoxRecorder and the exact bytes left on disk. Most tests build a Program: a
 * ProgramFolderFixture with pictures and an optional setting.dat, a recorder, then a form whose
 * startUp reads the file and begins the catalogue scan. The scan's result arrives later as
 * catalogueChanged, so tests either wait for that signal or act first and then drain the global
 * thread pool and posted events. The settings dialog and database browser are reached only through
 * their accessors, which make them on first use.
 */
#include "TestSupport.h"
#include "app/Unit1.h"
#include "core/Sjis.h"
#include "dialogs/frmDB.h"
#include "dialogs/frmSetting.h"
#include "platform/Controls.h"
#include "platform/ErrorDisplay.h"
#include "platform/ProgramFolder.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <algorithm>
#include <memory>

// Start-up, the question-count menu, setting.dat and quitting.
class TestMainForm : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before any test, so every form built later reports its errors through what
    // installErrorDisplay sets up.
    void initTestCase() { installErrorDisplay(); }

    void layout();
    void countItemsFollowCatalogue_data();
    void countItemsFollowCatalogue();
    void catalogueNeededBeforeScanIsIn_data();
    void catalogueNeededBeforeScanIsIn();
    void countItemClick();

    void loadSettings_data();
    void loadSettings();
    void settingsRoundTripByteForByte();
    void oddSettingsAlwaysSaveAgain_data();
    void oddSettingsAlwaysSaveAgain();
    void typedTextRoundTrip_data();
    void typedTextRoundTrip();
    void shortFileMessageInAFolderNamedWithPercent();
    void unreadableSettingsKeepDefaults();
    void dialogsMadeWhenFirstNeeded();

    void quitOutsideGameSaves_data();
    void quitOutsideGameSaves();
    void quitDuringGameAsks_data();
    void quitDuringGameAsks();
    void failedSaveKeepsWindowOpen_data();
    void failedSaveKeepsWindowOpen();
    void quitWithoutADataFolder();

private:
    // "menu" triggers mnuEnd; any other string closes the window as the close box would, which is
    // why the _data rows use "menu" and "close box".
    static void quit(TMainForm &form, const QString &how);

    // Members are destroyed in reverse order, so the form goes first, while the recorder and the
    // folder it used still exist.
    struct Program
    {
        ProgramFolderFixture folder;
        // Declared before form, so boxes raised during startUp are already recorded.
        MessageBoxRecorder boxes;
        std::unique_ptr<TMainForm> form;

        // A null settings array writes no file, while a non-null empty one writes a zero-byte
        // file; this is what separates the "no file" and "empty file" rows.
        explicit Program(int pictures = 0, const QByteArray &settings = {})
        {
            folder.addPictures(pictures);
            if (!settings.isNull())
                writeFile(folder.path() + QStringLiteral("setting.dat"), settings);
            // The form is made only after the folder is filled, because startUp reads setting.dat
            // and starts the scan at once.
            form = std::make_unique<TMainForm>();
            form->startUp();
        }
        QString settingsPath() const { return folder.path() + QStringLiteral("setting.dat"); }
        // Looks the item up by the object name "mnu<count>"; findChild gives null when no such
        // item exists.
        QAction *item(int count) const { return form->findChild<QAction *>(QStringLiteral("mnu%1").arg(count)); }
        QStringList fields() const
        {
            // The order matches the first five lines of setting.dat, as the loadSettings rows
            // show; calling settingDialog() makes the dialog if it is not made yet.
            return {control<QComboBox>(*(&form->settingDialog()), "cmbError")->currentText(),
                    control<QComboBox>(*(&form->settingDialog()), "cmbCorrect")->currentText(),
                    control<QLineEdit>(*(&form->settingDialog()), "txtHN")->text(),
                    control<QLineEdit>(*(&form->settingDialog()), "txtMail")->text(),
                    control<QLineEdit>(*(&form->settingDialog()), "txtURL")->text()};
        }
        // A game of ten questions under way.
        void startGame() const
        {
            // Ten questions, so a folder of ten pictures is enough for the game to start.
            form->mnu50Click(item(10));
            form->mnuStartClick();
            QVERIFY(form->Playing());
        }
        QString checkedItem() const
        {
            // A group with nothing checked yields an empty name rather than a crash.
            const QAction *checked = control<QActionGroup>(*form, "QuestionCountGroup")->checkedAction();
            return checked ? checked->objectName() : QString();
        }
    };
};

void TestMainForm::layout()
{
    Program program;
    TMainForm &form = *program.form;
    // Waiting for exposure makes the geometry below the laid-out one, not the size before showing.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.windowTitle(), QStringLiteral("Nirvelle"));
    // The window's width plus the frame width must equal the narrow width.
    QCOMPARE(form.width() + TMainForm::kFrameWidth, TMainForm::kNarrowWidth);
    // The client height is shared by the central widget and the status bar.
    QCOMPARE(form.centralWidget()->height() + form.statusBar()->height(), TMainForm::kClientHeight);
    QVERIFY(!control<QFrame>(form, "pnlQ")->isVisibleTo(&form));
    // The lifeline column lies beyond the narrow width.
    QVERIFY(control<TImage>(form, "imgSaving1")->mapTo(&form, QPoint(0, 0)).x() > form.width());
    // Each of the four answer buttons must exist under its numbered name.
    for (int k = 1; k <= 4; ++k)
        QVERIFY(form.findChild<QPushButton *>(QStringLiteral("spdAnswer%1").arg(k)));
    QCOMPARE(control<TImage>(form, "imgCover")->geometry(), QRect(24, 120, 305, 137));
    QCOMPARE(control<QAction>(form, "mnuGameSetting")->text(), QStringLiteral("ｹﾞｰﾑｾｯﾃｨﾝｸﾞ(S)"));
    QCOMPARE(control<QActionGroup>(form, "QuestionCountGroup")->actions().size(), 14);
    // The check mark starts on 50, yet QuestionCount stays 0 until an item is clicked.
    QCOMPARE(program.checkedItem(), QStringLiteral("mnu50"));
    QCOMPARE(form.QuestionCount(), 0);
}

void TestMainForm::countItemsFollowCatalogue_data()
{
    QTest::addColumn<int>("pictures"); // -1: no perfume folder, -2: a file in its place
    QTest::addColumn<int>("largestEnabled");
    QTest::newRow("empty") << 0 << 0;
    // With 49 pictures every item whose text is 40 or less is expected enabled and each larger one
    // disabled.
    QTest::newRow("49") << 49 << 40;
    QTest::newRow("50") << 50 << 50;
    QTest::newRow("300") << 300 << 300;
    QTest::newRow("no perfume folder") << -1 << 0;
    QTest::newRow("a file named perfume") << -2 << 0;
}

// The window shows before the catalogue is scanned: the count items wait
// for the scan, then follow the catalogue.
void TestMainForm::countItemsFollowCatalogue()
{
    QFETCH(int, pictures);
    QFETCH(int, largestEnabled);
    ProgramFolderFixture folder;
    // Negative markers add no pictures; the folder is then removed, and for -2 a plain file takes
    // its place.
    folder.addPictures(std::max(pictures, 0));
    if (pictures < 0)
        QVERIFY(QDir(folder.perfumeFolder()).removeRecursively());
    if (pictures == -2)
        writeFile(folder.perfumeFolder(), "not a folder");
    MessageBoxRecorder boxes;
    // The spy is connected before startUp so a fast scan cannot emit before it is listening.
    TMainForm form;
    QSignalSpy changed(&form, &TMainForm::catalogueChanged);
    form.startUp();
    const QList<QAction *> items = control<QActionGroup>(form, "QuestionCountGroup")->actions();
    // Straight after startUp nothing is ready and every count item is disabled.
    QVERIFY(!form.catalogueReady());
    for (QAction *item : items)
        QVERIFY(!item->isEnabled());

    // wait() runs the event loop until the signal comes or its default timeout passes.
    QVERIFY(changed.wait());
    QVERIFY(form.catalogueReady());
    QCOMPARE(form.PerfumeList().size(), std::max(pictures, 0));
    // Each item's text is read as its count; enabled exactly when it is at most largestEnabled.
    for (QAction *item : items)
        QCOMPARE(item->isEnabled(), item->text().toInt() <= largestEnabled);
    // The check mark is not touched: a disabled "50" stays checked.
    QCOMPARE(control<QActionGroup>(form, "QuestionCountGroup")->checkedAction()->objectName(), QStringLiteral("mnu50"));
    // Even a missing or non-folder catalogue raises no box.
    QVERIFY(boxes.requests().isEmpty());
    QCOMPARE(changed.count(), 1);
}

void TestMainForm::catalogueNeededBeforeScanIsIn_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("pictures");
    QTest::newRow("start") << "start" << 300;
    QTest::newRow("start refused") << "start" << 49;
    QTest::newRow("browser ALL") << "browser" << 300;
    QTest::newRow("About") << "about" << 1;
    QTest::newRow("count menu opened") << "count menu" << 49;
}

// Whatever needs the catalogue before the scan is in gets all of it, and
// the scan's late notice changes nothing after that.
void TestMainForm::catalogueNeededBeforeScanIsIn()
{
    QFETCH(QString, action);
    QFETCH(int, pictures);
    Program program(pictures);
    TMainForm &form = *program.form;
    QSignalSpy changed(&form, &TMainForm::catalogueChanged);
    // Each action below runs before the scan is in, so it must load the whole catalogue itself.
    QVERIFY(!form.catalogueReady());

    if (action == u"start") {
        // With 300 pictures item 10 is picked and the game starts; with 49, item 50 is picked and
        // must be refused.
        form.mnu50Click(program.item(pictures >= 50 ? 10 : 50));
        form.mnuStartClick();
        if (pictures >= 50) {
            QVERIFY(form.Playing());
            // The question list holds the whole catalogue, 300 entries, not just the ten to be
            // asked.
            QCOMPARE(form.QuestionList()->size(), pictures);
        } else {
            // The refusal is the only box, naming the 49 entries and the count of 50.
            QCOMPARE(program.boxes.texts(),
                     QStringList{QStringLiteral("香水データが49件しかないため、50問のゲームは開始できません。"
                                                "問題数を選び直してください。")});
        }
    } else if (action == u"browser") {
        auto *search = control<QComboBox>(form.databaseBrowser(), "cmbSearch");
        search->setCurrentIndex(search->findText(QStringLiteral("ALL")));
        // Emitting activated stands in for the player choosing ALL from the list.
        emit search->activated(search->currentIndex());
        QCOMPARE(form.databaseBrowser().itemCount(), pictures);
    } else if (action == u"count menu") {
        // Emitting aboutToShow stands in for the player opening the count menu, which must load
        // the catalogue and enable items up to 40.
        emit control<QMenu>(form, "mnuMondai")->aboutToShow();
        for (QAction *item : control<QActionGroup>(form, "QuestionCountGroup")->actions())
            QCOMPARE(item->isEnabled(), item->text().toInt() <= 40);
    } else {
        QImage picture;
        // Runs when the modal About dialog opens: takes its picture and rejects so the modal call
        // returns.
        ModalDialogAction look([&picture](QDialog &about) {
            picture = control<TImage>(about, "imgPerfume")->pixmap().toImage();
            about.reject();
        });
        form.mnuAboutClick();
        QVERIFY(look.done());
        QCOMPARE(picture.size(), QSize(32, 32));
    }
    // The forced load has already sent the one notice.
    QCOMPARE(changed.count(), 1);

    // The worker's notice arrives afterwards: the catalogue (a running
    // game's shuffled deck) stays as it is.
    const QStringList before = form.PerfumeList();
    // Blocks until pool jobs finish, then delivers queued events, so the worker's late notice is
    // handled here.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(form.PerfumeList(), before);
    QCOMPARE(form.PerfumeList().size(), pictures);
}

void TestMainForm::countItemClick()
{
    Program program(300);
    // Clicking sets both the count and the check mark.
    program.form->mnu50Click(program.item(150));
    QCOMPARE(program.form->QuestionCount(), 150);
    QCOMPARE(program.checkedItem(), QStringLiteral("mnu150"));
    // The form itself is passed as the sender; it is not a count item, so the count stays 150.
    program.form->mnu50Click(program.form.get()); // not a menu item: nothing
    QCOMPARE(program.form->QuestionCount(), 150);
}

void TestMainForm::loadSettings_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("checked");
    QTest::addColumn<QString>("message");

    // Defaults: 3000 and 1000 in the combos, and empty handle name, mail and URL.
    const QStringList defaults = {"3000", "1000", "", "", ""};
    QTest::newRow("no file") << QByteArray() << defaults << "mnu50"
                             << "";
    QTest::newRow("full file") << QByteArray("2000\r\n500\r\n"
                                             "\x82\xCD\x82\xC8\r\n"
                                             "a@b.example\r\nhttp://x.example/\r\n100\r\n")
                               << QStringList{"2000", "500", "はな", "a@b.example", "http://x.example/"} << "mnu100"
                               << "";
    QTest::newRow("line 6 is 0") << QByteArray("1\r\n2\r\n\r\n\r\n\r\n0\r\n") << QStringList{"1", "2", "", "", ""}
                                 << "mnu50"
                                 << "";
    // The check follows the file even though ten pictures could not fill 300 questions.
    QTest::newRow("300 on a small catalogue")
        << QByteArray("3000\r\n1000\r\n\r\n\r\n\r\n300\r\n") << defaults << "mnu300"
        << "";
    QTest::newRow("no item for 35") << QByteArray("3000\r\n1000\r\n\r\n\r\n\r\n35\r\n") << defaults << "mnu50"
                                    << "";
    QTest::newRow("abc loaded as is, lone LF and CR")
        << QByteArray("abc\n1000\r\r\n\r\n\n10") << QStringList{"abc", "1000", "", "", ""} << "mnu10"
        << "";
    QTest::newRow("lines after the sixth ignored")
        << QByteArray("1\r\n2\r\n3\r\n4\r\n5\r\n20\r\nextra\r\n") << QStringList{"1", "2", "3", "4", "5"} << "mnu20"
        << "";
    QTest::newRow("three lines") << QByteArray("250\r\n750\r\nhana\r\n") << QStringList{"250", "750", "hana", "", ""}
                                 << "mnu50"
                                 << "setting.dat の 4 行目がありません。残りの設定は既定値のままです。";
    QTest::newRow("five lines") << QByteArray("1\r\n2\r\n3\r\n4\r\n5\r\n") << QStringList{"1", "2", "3", "4", "5"}
                                << "mnu50"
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
    // Ten pictures, so the catalogue size plays no part in which item is checked.
    Program program(10, file);
    QCOMPARE(program.fields(), fields);
    QCOMPARE(program.checkedItem(), checked);
    QCOMPARE(program.form->QuestionCount(), 0); // only the check mark is set
    if (message.isEmpty()) {
        QVERIFY(program.boxes.requests().isEmpty());
    } else {
        QCOMPARE(program.boxes.requests().size(), 1);
        // endsWith because the text begins with the program folder's path.
        QVERIFY(program.boxes.texts().first().endsWith(message));
        QCOMPARE(program.boxes.requests().first().icon, MsgIcon::Error);
    }
}

void TestMainForm::settingsRoundTripByteForByte()
{
    // A handle name with double-byte characters and half-width katakana.
    const QByteArray file = QByteArray("4500\r\n250\r\n") + sjis::encode(QStringLiteral("香水ﾏﾆｱ")) + "\r\n"
        + "me@example.org\r\nhttp://example.org/~me\r\n150\r\n";
    Program program(300, file);
    program.form->mnu50Click(program.item(150));
    program.form->SaveData();
    // Every byte must match, including CR LF after each line and the encoding of the handle name.
    QCOMPARE(readFile(program.settingsPath()), file);
}

void TestMainForm::oddSettingsAlwaysSaveAgain_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("field"); // edited before quitting, or none
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message"); // a part of the one notice at start-up
    QTest::addColumn<QByteArray>("saved");

    // Row 0x85 of code page 932 is empty: these two bytes decode to nothing.
    const QByteArray odd = "3000\r\n1000\r\n\x85\x40hana\r\nm@x.example\r\nhttp://x.example/\r\n50\r\n";
    QTest::newRow("an undefined pair in the handle name") << odd << ""
                                                          << ""
                                                          << "3 行目（ﾊﾝﾄﾞﾙﾈｰﾑ）" << odd;
    // The mail line ends in a lone lead byte right before CR LF.
    const QByteArray cut = "3000\r\n1000\r\nhana\r\nm@x.example\x82\r\nhttp://x.example/\r\n50\r\n";
    QTest::newRow("a lead byte cut off the mail") << cut << ""
                                                  << ""
                                                  << "4 行目（ﾒｰﾙｱﾄﾞﾚｽ）" << cut;
    const QByteArray two = "3000\r\n1000\r\n\x86\x9F\r\n\r\nhttp://\x85\x40/\r\n100\r\n";
    QTest::newRow("two fields, named in one notice") << two << ""
                                                     << ""
                                                     << "3 行目（ﾊﾝﾄﾞﾙﾈｰﾑ）、5 行目（ﾎｰﾑﾍﾟｰｼﾞｱﾄﾞﾚｽ）" << two;
    // ED 40 reads as a character whose own code is FA 5C: written back as read.
    const QByteArray twin = "3000\r\n1000\r\n\xED\x40\r\n\r\n\r\n50\r\n";
    QTest::newRow("a character with two codes") << twin << ""
                                                << ""
                                                << "" << twin;
    // The odd handle name still goes back as read while only the mail changes.
    QTest::newRow("another field edited")
        << odd << "txtMail"
        << "new@x.example"
        << "3 行目（ﾊﾝﾄﾞﾙﾈｰﾑ）"
        << QByteArray("3000\r\n1000\r\n\x85\x40hana\r\nnew@x.example\r\nhttp://x.example/\r\n50\r\n");
    // Once the odd field is retyped, its new text is encoded instead of the bytes read.
    QTest::newRow("the odd field mended")
        << odd << "txtHN"
        << "はな"
        << "3 行目（ﾊﾝﾄﾞﾙﾈｰﾑ）"
        << QByteArray("3000\r\n1000\r\n\x82\xCD\x82\xC8\r\nm@x.example\r\nhttp://x.example/\r\n50\r\n");
}

// Whatever setting.dat held when it was loaded can be saved again: a field
// the player did not touch goes back byte for byte, so quitting is never
// refused for it; one notice at start-up names what could not be read.
void TestMainForm::oddSettingsAlwaysSaveAgain()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(QByteArray, saved);
    Program program(10, file);
    if (message.isEmpty()) {
        QVERIFY(program.boxes.requests().isEmpty());
    } else {
        QCOMPARE(program.boxes.requests().size(), 1);
        // QVERIFY2 prints the actual notice text if the check fails.
        QVERIFY2(program.boxes.texts().first().contains(message), qPrintable(program.boxes.texts().first()));
        QVERIFY(program.boxes.texts().first().contains(QStringLiteral("元のまま保存します")));
        // The notice is informational, not an error, since nothing is lost.
        QCOMPARE(program.boxes.requests().first().icon, MsgIcon::Information);
    }
    if (!field.isEmpty())
        control<QLineEdit>(*(&program.form->settingDialog()), field.toLatin1().constData())->setText(typed);
    program.form->show();
    quit(*program.form, QStringLiteral("menu"));
    QVERIFY(!program.form->isVisible());
    QCOMPARE(program.boxes.requests().size(), message.isEmpty() ? 0 : 1); // nothing more at quit
    QCOMPARE(readFile(program.settingsPath()), saved);
}

void TestMainForm::typedTextRoundTrip_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("saved");
    QTest::addColumn<QString>("reloaded");
    QTest::addColumn<QString>("refusal");
    // What Linux input methods type, saved as the code-page-932 characters.
    QTest::newRow("wave dash") << QStringLiteral("はな\u301C") << QByteArray("\x82\xCD\x82\xC8\x81\x60")
                               << QStringLiteral("はな\uFF5E") << QString();
    QTest::newRow("five more") << QStringLiteral("\u2212\u2016\u00A2\u00A3\u00AC")
                               << QByteArray("\x81\x7C\x81\x61\x81\x91\x81\x92\x81\xCA")
                               << QStringLiteral("\uFF0D\u2225\uFFE0\uFFE1\uFFE2") << QString();
    // Half-width katakana round-trips unchanged.
    QTest::newRow("half-width katakana") << QStringLiteral("ﾊﾅ") << QByteArray("\xCA\xC5") << QStringLiteral("ﾊﾅ")
                                         << QString();
    // Never silently "?": the player is told which field and character.
    QTest::newRow("accented letter") << QStringLiteral("caf\u00E9") << QByteArray() << QString()
                                     << QStringLiteral("ﾊﾝﾄﾞﾙﾈｰﾑの文字「\u00E9」(U+00E9)");
    // A character outside the basic plane is named as one code point, U+1F338, not as two halves.
    QTest::newRow("emoji") << QStringLiteral("\U0001F338") << QByteArray() << QString()
                           << QStringLiteral("ﾊﾝﾄﾞﾙﾈｰﾑの文字「\U0001F338」(U+1F338)");
}

// A handle name typed in the settings dialog, saved by its OK and read by
// the next start.
void TestMainForm::typedTextRoundTrip()
{
    QFETCH(QString, typed);
    QFETCH(QByteArray, saved);
    QFETCH(QString, reloaded);
    QFETCH(QString, refusal);
    const QByteArray before = "3000\r\n1000\r\nold\r\n\r\n\r\n50\r\n";
    Program program(10, before);
    control<QLineEdit>(*(&program.form->settingDialog()), "txtHN")->setText(typed);
    // OK saves to setting.dat at once.
    control<QPushButton>(*(&program.form->settingDialog()), "btnOK")->click();
    if (!refusal.isEmpty()) {
        QCOMPARE(program.boxes.requests().size(), 1);
        QVERIFY2(program.boxes.texts().first().startsWith(refusal), qPrintable(program.boxes.texts().first()));
        // On refusal the file keeps its earlier bytes.
        QCOMPARE(readFile(program.settingsPath()), before);
        return;
    }
    QVERIFY(program.boxes.requests().isEmpty());
    QCOMPARE(readFile(program.settingsPath()), "3000\r\n1000\r\n" + saved + "\r\n\r\n\r\n50\r\n");
    // A second form started on the same folder, which program still holds, must read the saved
    // name.
    TMainForm next;
    next.startUp();
    QCOMPARE(control<QLineEdit>(*(&next.settingDialog()), "txtHN")->text(), reloaded);
}

// A "%1" in the program's folder is part of its name, not a place for the
// line number.
void TestMainForm::shortFileMessageInAFolderNamedWithPercent()
{
    // The template keeps "%1" and "%2" as literal text in the folder's name; only the X's are
    // replaced.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/nirvelle-%1-%2-XXXXXX"));
    const QString folder = dir.path() + QLatin1Char('/');
    QDir(folder).mkdir(QStringLiteral("perfume"));
    // The marker file and the perfume folder make this folder a usable program folder.
    writeFile(folder + kPortableMarker, {});
    writeFile(folder + QStringLiteral("setting.dat"), "250\r\n750\r\nhana\r\n");
    setProgramFolder(folder);
    MessageBoxRecorder boxes;
    TMainForm form;
    form.startUp();
    // Reset after startUp so later tests do not use this folder.
    setProgramFolder({});
    // The message starts with the folder path as written, with no argument substituted into its
    // "%1".
    QCOMPARE(boxes.texts(),
             QStringList{QDir::toNativeSeparators(folder)
                         + QStringLiteral("setting.dat の 4 行目がありません。残りの設定は既定値のままです。")});
}

void TestMainForm::dialogsMadeWhenFirstNeeded()
{
    const QByteArray saved = "250\r\n750\r\nhana\r\nhana@example.org\r\nhttp://example.org/\r\n10\r\n";
    Program program(10, saved);
    TMainForm &form = *program.form;
    // Neither dialog exists right after start-up.
    QVERIFY(!form.findChild<TSetting *>());
    QVERIFY(!form.findChild<TPDB *>());

    // Quitting saves the loaded settings without the dialog ever made.
    quit(form, QStringLiteral("menu"));
    // The loaded values are saved unchanged though the dialog that shows them was never made.
    QCOMPARE(readFile(program.settingsPath()), saved);
    QVERIFY(!form.findChild<TSetting *>());

    // Made once, with the loaded settings in its fields.
    TSetting *setting = &form.settingDialog();
    // A second call returns the same dialog, not a new one.
    QCOMPARE(&form.settingDialog(), setting);
    QCOMPARE(program.fields(), (QStringList{"250", "750", "hana", "hana@example.org", "http://example.org/"}));
    TPDB *browser = &form.databaseBrowser();
    QCOMPARE(&form.databaseBrowser(), browser);
    // Only one browser is ever a child of the form.
    QCOMPARE(form.findChildren<TPDB *>().size(), 1);
}

void TestMainForm::unreadableSettingsKeepDefaults()
{
    ProgramFolderFixture folder;
    // A directory named setting.dat makes reading the file fail.
    QDir(folder.path()).mkdir(QStringLiteral("setting.dat"));
    MessageBoxRecorder boxes;
    TMainForm form;
    form.startUp();
    QCOMPARE(boxes.requests().size(), 1);
    QCOMPARE(boxes.requests().first().icon, MsgIcon::Error);
    // After the error the defaults stay in place.
    QCOMPARE(control<QComboBox>(*(&form.settingDialog()), "cmbError")->currentText(), QStringLiteral("3000"));
}

void TestMainForm::quit(TMainForm &form, const QString &how)
{
    if (how == u"menu")
        control<QAction>(form, "mnuEnd")->trigger();
    else
        form.close(); // the close box
}

void TestMainForm::quitOutsideGameSaves_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    // With no file, quitting writes the six default lines, each ended by CR LF, with count 50.
    QTest::newRow("menu, no file") << "menu" << QByteArray() << QByteArray("3000\r\n1000\r\n\r\n\r\n\r\n50\r\n");
    QTest::newRow("close box, no file") << "close box" << QByteArray()
                                        << QByteArray("3000\r\n1000\r\n\r\n\r\n\r\n50\r\n");
    // A run that neither picks a count nor plays keeps the count it loaded.
    QTest::newRow("menu keeps the loaded count")
        << "menu" << QByteArray("1\r\n2\r\nh\r\nm\r\nu\r\n100\r\n") << QByteArray("1\r\n2\r\nh\r\nm\r\nu\r\n100\r\n");
    QTest::newRow("close box keeps the loaded count") << "close box" << QByteArray("1\r\n2\r\nh\r\nm\r\nu\r\n250\r\n")
                                                      << QByteArray("1\r\n2\r\nh\r\nm\r\nu\r\n250\r\n");
}

void TestMainForm::quitOutsideGameSaves()
{
    QFETCH(QString, how);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    Program program(10, before);
    program.form->show();
    quit(*program.form, how);
    // Quitting outside a game asks nothing.
    QVERIFY(program.boxes.requests().isEmpty());
    QCOMPARE(readFile(program.settingsPath()), after);
    QVERIFY(!program.form->isVisible());
}

void TestMainForm::quitDuringGameAsks_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<MsgResult>("answer");
    QTest::addColumn<bool>("quits");
    QTest::newRow("menu, yes") << "menu" << MsgResult::Yes << true;
    QTest::newRow("menu, no") << "menu" << MsgResult::No << false;
    QTest::newRow("close box, yes") << "close box" << MsgResult::Yes << true;
    QTest::newRow("close box, no") << "close box" << MsgResult::No << false;
}

void TestMainForm::quitDuringGameAsks()
{
    QFETCH(QString, how);
    QFETCH(MsgResult, answer);
    QFETCH(bool, quits);
    Program program(10);
    program.form->show();
    program.startGame();
    // The recorder will give this answer to the next box instead of showing it.
    program.boxes.answerNext(answer);
    quit(*program.form, how);
    // The confirmation is the only box: Warning icon, Yes and No buttons, help context 1.
    QCOMPARE(program.boxes.requests().size(), 1);
    const MessageRequest &box = program.boxes.requests().first();
    QCOMPARE(box.text, QStringLiteral("現在はゲームプレイ中ですが、終了しますか？"));
    QCOMPARE(box.icon, MsgIcon::Warning);
    QCOMPARE(box.caption, QStringLiteral("警告"));
    QCOMPARE(box.buttons, MsgButtons::YesNo);
    QCOMPARE(box.helpContext, 1);
    // The program started with no setting.dat, so the file exists only if Yes let the quit save.
    QCOMPARE(QFile::exists(program.settingsPath()), quits);
    QCOMPARE(program.form->isVisible(), !quits);
    // Answering either way leaves the game state as it was.
    QVERIFY(program.form->Playing());
}

void TestMainForm::failedSaveKeepsWindowOpen_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("menu") << "menu";
    QTest::newRow("close box") << "close box";
}

void TestMainForm::failedSaveKeepsWindowOpen()
{
    QFETCH(QString, how);
    Program program(10);
    program.form->show();
    // A directory put in the file's place after start-up makes the save at quit fail.
    QDir(program.folder.path()).mkdir(QStringLiteral("setting.dat"));
    quit(*program.form, how);
    QCOMPARE(program.boxes.requests().size(), 1);
    QCOMPARE(program.boxes.requests().first().icon, MsgIcon::Error);
    QVERIFY(program.boxes.texts().first().contains(QStringLiteral("setting.dat")));
    // The failed save shows one Error box naming setting.dat and keeps the window open.
    QVERIFY(program.form->isVisible());
}

// The data folder could not be made (the player was told at start-up):
// nothing is saved, and quitting is not held up for it.
void TestMainForm::quitWithoutADataFolder()
{
    Program program(10);
    program.form->show();
    // The whole program folder is removed after start-up.
    QVERIFY(QDir(program.folder.path()).removeRecursively());
    quit(*program.form, QStringLiteral("menu"));
    QVERIFY(program.boxes.requests().isEmpty());
    QVERIFY(!program.form->isVisible());
    // Quitting does not make the folder again.
    QVERIFY(!QFileInfo::exists(program.folder.path()));
}

// Generates the main function that builds the application and runs every private slot above.
QTEST_MAIN(TestMainForm)
#include "tst_mainform.moc"
