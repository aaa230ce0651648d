#include "app/Unit1.h"
#include "dialogs/frmDB.h"
#include "platform/Controls.h"
#include "platform/ErrorDisplay.h"
#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

// The database browser and its filling by the main window.
class TestPerfumeDB : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { installErrorDisplay(); }

    void initialState();
    void openedByMenuAndPicture();
    void browse_data();
    void browse();
    void emptyFilterKeepsList_data();
    void emptyFilterKeepsList();
    void keyboard();
    void itemsShowTheirOwnPictures();
    void picturesFittedIntoTheBox_data();
    void picturesFittedIntoTheBox();
    void brokenPictureEndsFilling_data();
    void brokenPictureEndsFilling();
    void switchingViewsKeepsItems();
    void scrollBarStandsOut();

private:
    static constexpr const char *kNothingMatched = "検索条件に一致するものがありませんでした。";

    // A program over a catalogue in a known order. Names without a picture
    // extension stand only in the list, as the scan never yields them.
    struct Program {
        ProgramFolderFixture folder;
        MessageBoxRecorder boxes;
        std::unique_ptr<TMainForm> form;
        TPDB *pdb = nullptr;

        explicit Program(const QStringList &catalogue)
        {
            for (const QString &entry : catalogue)
                if (entry.endsWith(QLatin1String(".ico"), Qt::CaseInsensitive)
                    || entry.endsWith(QLatin1String(".bmp"), Qt::CaseInsensitive))
                    folder.addPicture(entry);
            form = std::make_unique<TMainForm>();
            form->createStartupWindows();
            form->setPerfumeList(catalogue);
            pdb = control<TPDB>(*form, "PDB");
            pdb->show();
        }

        // The player chooses an entry of the search method list.
        void choose(const QString &text) const
        {
            const int index = pdb->cmbSearch->findText(text);
            QVERIFY(index >= 0);
            pdb->cmbSearch->setCurrentIndex(index);
            emit pdb->cmbSearch->activated(index);
        }
        void pressOk(const QString &searchText) const
        {
            pdb->txtPos->setText(searchText);
            QTest::mouseClick(pdb->pnlPos, Qt::LeftButton);
        }
        QStringList captions() const
        {
            QStringList list;
            for (int k = 0; k < pdb->Items->rowCount(); ++k)
                list.append(pdb->Items->index(k).data().toString());
            return list;
        }
        QImage image(int k) const
        {
            return pdb->Items->index(k).data(Qt::DecorationRole).value<QPixmap>().toImage();
        }
    };

    static QStringList fixtureCatalogue()
    {
        return {"Amber.ico",      "Bloom.2.ico",  "ROSE.BMP",     "アイリス.bmp",
                "カメリア.ico",   "キンモクセイ.bmp", "ガーデニア.ico", "かすみ草.bmp",
                "ｼﾄﾗｽ.ico",       "シプレ.bmp",   "readme.txt"};
    }
};

void TestPerfumeDB::initialState()
{
    Program program({});
    TPDB &pdb = *program.pdb;
    QCOMPARE(pdb.windowTitle(), QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ"));
    QCOMPARE(pdb.cmbSearch->count(), 13);
    QCOMPARE(pdb.cmbSearch->itemText(0), QString());
    QCOMPARE(pdb.cmbSearch->itemText(12), QStringLiteral("ALL"));
    QCOMPARE(pdb.cmbSearch->currentText(), QStringLiteral("ア"));
    QVERIFY(!pdb.chkPos->isChecked());
    QVERIFY(pdb.spdvsicon->isChecked());
    QVERIFY(!pdb.spdvslist->isChecked());
    QCOMPARE(pdb.lsDB->viewMode(), QListView::IconMode);
    QCOMPARE(pdb.lsDB->iconSize(), QSize(32, 32));
    QCOMPARE(pdb.lsDB->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(pdb.Items->rowCount(), 0);
    QCOMPARE(pdb.findChild<QWidget *>("Panel1")->width(), 161);
    QCOMPARE(pdb.txtPos->geometry(), QRect(24, 128, 113, 20));
    QCOMPARE(pdb.pnlPos->geometry(), QRect(40, 176, 81, 17));
    QCOMPARE(pdb.spdvsicon->geometry(), QRect(82, 256, 49, 22));
    // The list fills the rest of the window and follows its size.
    pdb.resize(800, 500);
    QTRY_COMPARE(pdb.lsDB->geometry(), QRect(161, 0, 800 - 161, 500));
}

void TestPerfumeDB::openedByMenuAndPicture()
{
    Program program({"Amber.ico"});
    program.pdb->hide();
    QList<QWidget *> shown;
    const auto closeWhenShown = [&] {
        QTimer::singleShot(0, [&] {
            shown.append(QApplication::activeModalWidget());
            program.pdb->close();
        });
    };
    program.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(program.form.get()));
    closeWhenShown();
    control<QAction>(*program.form, "mnuDB")->trigger();
    closeWhenShown();
    QTest::mouseClick(control<TImage>(*program.form, "imgDB"), Qt::LeftButton);
    QCOMPARE(shown, (QList<QWidget *>{program.pdb, program.pdb}));
    // Nothing is refreshed on showing.
    QCOMPARE(program.pdb->Items->rowCount(), 0);
}

void TestPerfumeDB::browse_data()
{
    QTest::addColumn<QString>("combo");
    QTest::addColumn<bool>("chkPos");
    QTest::addColumn<QString>("okText"); // null: the combo entry is chosen instead
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<bool>("nothingMatched");

    const QStringList all = {"Amber", "Bloom.2", "ROSE", "アイリス", "カメリア", "キンモクセイ",
                             "ガーデニア", "かすみ草", "ｼﾄﾗｽ", "シプレ"};
    const QStringList singleByte = {"Amber", "Bloom.2", "ROSE", "ｼﾄﾗｽ"};
    const QString chosen;

    QTest::newRow("ア") << "ア" << false << chosen << QStringList{"アイリス"} << false;
    QTest::newRow("カ, not キ ガ か") << "カ" << false << chosen << QStringList{"カメリア"} << false;
    QTest::newRow("サ, not シ") << "サ" << false << chosen << QStringList{} << false;
    QTest::newRow("#") << "#" << false << chosen << singleByte << false;
    QTest::newRow("ALL skips other files") << "ALL" << false << chosen << all << false;
    QTest::newRow("ALL as a search text") << "ALL" << true << chosen << QStringList{} << false;
    QTest::newRow("ア anywhere") << "ア" << true << chosen << QStringList{"アイリス", "カメリア", "ガーデニア"}
                                 << false;
    QTest::newRow("OK ico") << "ア" << true << "ico"
                            << QStringList{"Amber", "Bloom.2", "カメリア", "ガーデニア", "ｼﾄﾗｽ"} << false;
    QTest::newRow("OK lower-cases") << "ア" << true << "RoSe" << QStringList{"ROSE"} << false;
    QTest::newRow("OK inner dot") << "ア" << true << "m.2." << QStringList{"Bloom.2"} << false;
    QTest::newRow("OK first character シ") << "ア" << false << "シトラス" << QStringList{"シプレ"}
                                          << false;
    QTest::newRow("OK Latin text") << "ア" << false << "rose" << singleByte << false;
    QTest::newRow("OK overridden by ALL") << "ALL" << false << "カ" << all << false;
    QTest::newRow("OK no match") << "ア" << true << "zzz" << QStringList{} << true;
    QTest::newRow("OK only a skipped file") << "ア" << true << "txt" << QStringList{} << true;
}

void TestPerfumeDB::browse()
{
    QFETCH(QString, combo);
    QFETCH(bool, chkPos);
    QFETCH(QString, okText);
    QFETCH(QStringList, listed);
    QFETCH(bool, nothingMatched);

    Program program(fixtureCatalogue());
    program.pdb->chkPos->setChecked(chkPos);
    if (okText.isNull()) {
        program.choose(combo);
    } else {
        program.pdb->cmbSearch->setCurrentText(combo);
        program.pressOk(okText);
    }
    QCOMPARE(program.captions(), listed);
    QCOMPARE(program.pdb->Items->images().size(), listed.size());
    QCOMPARE(program.boxes.texts(),
             nothingMatched ? QStringList{kNothingMatched} : QStringList{});
    if (nothingMatched)
        QCOMPARE(program.boxes.requests().first().caption, QStringLiteral("Nirvelle"));
}

void TestPerfumeDB::emptyFilterKeepsList_data()
{
    QTest::addColumn<bool>("filledBefore");
    QTest::addColumn<bool>("byOk");
    QTest::addColumn<bool>("nothingMatched");
    QTest::newRow("empty entry, empty list") << false << false << false;
    QTest::newRow("empty entry, filled list") << true << false << false;
    QTest::newRow("OK empty, empty list") << false << true << true;
    QTest::newRow("OK empty, filled list") << true << true << false;
}

void TestPerfumeDB::emptyFilterKeepsList()
{
    QFETCH(bool, filledBefore);
    QFETCH(bool, byOk);
    QFETCH(bool, nothingMatched);

    Program program(fixtureCatalogue());
    if (filledBefore)
        program.choose(QStringLiteral("カ"));
    const QStringList before = program.captions();
    const QList<QPixmap> imagesBefore = program.pdb->Items->images();
    if (byOk)
        program.pressOk(QString());
    else
        program.choose(QString());
    QCOMPARE(program.captions(), before);
    QCOMPARE(program.pdb->Items->images().size(), imagesBefore.size());
    for (int k = 0; k < imagesBefore.size(); ++k)
        QCOMPARE(program.pdb->Items->images().at(k).cacheKey(), imagesBefore.at(k).cacheKey());
    QCOMPARE(program.boxes.texts(),
             nothingMatched ? QStringList{kNothingMatched} : QStringList{});
}

void TestPerfumeDB::keyboard()
{
    Program program(fixtureCatalogue());
    TPDB &pdb = *program.pdb;

    // Typing into the combo is refused, even a letter that an entry starts with.
    pdb.cmbSearch->setFocus();
    QTest::keyClicks(pdb.cmbSearch, QStringLiteral("A#"));
    QTest::keyClick(pdb.cmbSearch, Qt::Key_Return);
    QCOMPARE(pdb.cmbSearch->currentText(), QStringLiteral("ア"));
    QCOMPARE(pdb.Items->rowCount(), 0);

    // Enter in the search text acts as OK and is not typed.
    pdb.chkPos->setChecked(true);
    QTest::keyClicks(pdb.txtPos, QStringLiteral("ROSE"));
    QCOMPARE(pdb.Items->rowCount(), 0);
    QTest::keyClick(pdb.txtPos, Qt::Key_Return);
    QCOMPARE(program.captions(), QStringList{"ROSE"});
    QCOMPARE(pdb.txtPos->text(), QStringLiteral("ROSE"));
    QVERIFY(pdb.isVisible());

    QTest::keyClicks(pdb.txtPos, QStringLiteral("X"));
    QTest::keyClick(pdb.txtPos, Qt::Key_Enter);
    QCOMPARE(program.boxes.texts(), QStringList{kNothingMatched});

    // Only the close box closes the browser: Esc does not.
    for (QWidget *focus : std::initializer_list<QWidget *>{pdb.txtPos, pdb.cmbSearch, pdb.lsDB})
        QTest::keyClick(focus, Qt::Key_Escape);
    QVERIFY(pdb.isVisible());
}

void TestPerfumeDB::itemsShowTheirOwnPictures()
{
    Program program(fixtureCatalogue());
    program.choose(QStringLiteral("ALL"));
    const QStringList catalogue = fixtureCatalogue().mid(0, 10);
    QCOMPARE(program.pdb->Items->rowCount(), catalogue.size());
    for (int k = 0; k < catalogue.size(); ++k) {
        const QImage file(program.folder.perfumeFolder() + QLatin1Char('/') + catalogue.at(k));
        const QImage shown = program.image(k);
        QCOMPARE(shown.size(), QSize(32, 32));
        QCOMPARE(shown.pixelColor(16, 16), file.pixelColor(16, 16));
        // An icon's own mask; a bitmap's bottom-left colour.
        QCOMPARE(shown.pixelColor(0, 31).alpha(), 0);
    }
}

void TestPerfumeDB::picturesFittedIntoTheBox_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("side");
    QTest::addColumn<QPoint>("marker");
    QTest::addColumn<QPoint>("shownAt");
    QTest::newRow("smaller centred") << "Small.bmp" << 16 << QPoint(0, 0) << QPoint(8, 8);
    QTest::newRow("larger cut around the centre") << "Large.ico" << 48 << QPoint(8, 10) << QPoint(0, 2);
}

void TestPerfumeDB::picturesFittedIntoTheBox()
{
    QFETCH(QString, entry);
    QFETCH(int, side);
    QFETCH(QPoint, marker);
    QFETCH(QPoint, shownAt);

    Program program({});
    QImage picture(side, side, QImage::Format_ARGB32);
    picture.fill(Qt::white); // a bitmap's background, an icon's opaque face
    picture.setPixelColor(marker, Qt::red);
    QVERIFY(picture.save(program.folder.perfumeFolder() + QLatin1Char('/') + entry));
    program.form->setPerfumeList({entry});
    program.choose(QStringLiteral("ALL"));

    const QImage shown = program.image(0);
    QCOMPARE(shown.size(), QSize(32, 32));
    QCOMPARE(shown.pixelColor(shownAt), QColor(Qt::red));
    if (side < 32)
        QCOMPARE(shown.pixelColor(0, 0).alpha(), 0);
}

void TestPerfumeDB::brokenPictureEndsFilling_data()
{
    QTest::addColumn<QStringList>("catalogue");
    QTest::addColumn<bool>("byOk");
    QTest::addColumn<QStringList>("listed");

    QTest::newRow("in the middle, combo") << QStringList{"Amber.ico", "Broken.bmp", "ROSE.BMP"}
                                          << false << QStringList{"Amber"};
    QTest::newRow("in the middle, OK") << QStringList{"Amber.ico", "Broken.bmp", "ROSE.BMP"} << true
                                       << QStringList{"Amber"};
    // The error abandons OK: no second box about an empty list.
    QTest::newRow("first, OK") << QStringList{"Broken.bmp", "Amber.ico"} << true << QStringList{};
}

void TestPerfumeDB::brokenPictureEndsFilling()
{
    QFETCH(QStringList, catalogue);
    QFETCH(bool, byOk);
    QFETCH(QStringList, listed);

    Program program(catalogue);
    program.folder.addRawFile(QStringLiteral("Broken.bmp"), "BM not really a bitmap");
    if (byOk) {
        program.pdb->chkPos->setChecked(true);
        program.pressOk(QStringLiteral("."));
    } else {
        program.choose(QStringLiteral("ALL"));
    }
    QCOMPARE(program.captions(), listed);
    QCOMPARE(program.pdb->Items->images().size(), listed.size());
    QCOMPARE(program.boxes.requests().size(), 1);
    QCOMPARE(program.boxes.requests().first().icon, MsgIcon::Error);
    QVERIFY(program.boxes.texts().first().contains(QStringLiteral("Broken.bmp")));

    // Nothing is left suspended: the next filling shows in full.
    program.boxes.clear();
    QStringList rest = program.form->PerfumeList();
    rest.removeAll(QStringLiteral("Broken.bmp"));
    program.form->setPerfumeList(rest);
    program.pdb->chkPos->setChecked(false);
    program.choose(QStringLiteral("ALL"));
    QCOMPARE(program.captions().size(), catalogue.size() - 1);
    QVERIFY(program.boxes.requests().isEmpty());
}

void TestPerfumeDB::switchingViewsKeepsItems()
{
    Program program(fixtureCatalogue());
    TPDB &pdb = *program.pdb;
    program.choose(QStringLiteral("ALL"));
    const QStringList captions = program.captions();
    QList<qint64> keys;
    for (const QPixmap &image : pdb.Items->images())
        keys.append(image.cacheKey());

    QTest::mouseClick(pdb.spdvslist, Qt::LeftButton);
    QCOMPARE(pdb.lsDB->viewMode(), QListView::ListMode);
    QCOMPARE(pdb.lsDB->flow(), QListView::TopToBottom);
    QVERIFY(pdb.spdvslist->isChecked());
    QVERIFY(!pdb.spdvsicon->isChecked());
    QCOMPARE(pdb.lsDB->iconSize(), QSize(32, 32));
    QCOMPARE(program.captions(), captions);

    QTest::mouseClick(pdb.spdvsicon, Qt::LeftButton);
    QCOMPARE(pdb.lsDB->viewMode(), QListView::IconMode);
    QCOMPARE(pdb.lsDB->flow(), QListView::LeftToRight);
    QVERIFY(pdb.spdvsicon->isChecked());
    QCOMPARE(program.captions(), captions);
    for (int k = 0; k < keys.size(); ++k)
        QCOMPARE(pdb.Items->index(k).data(Qt::DecorationRole).value<QPixmap>().cacheKey(),
                 keys.at(k));
    // Pressing the pressed button again keeps the view.
    QTest::mouseClick(pdb.spdvsicon, Qt::LeftButton);
    QVERIFY(pdb.spdvsicon->isChecked());
    QCOMPARE(pdb.lsDB->viewMode(), QListView::IconMode);
}

void TestPerfumeDB::scrollBarStandsOut()
{
    ProgramFolderFixture folder;
    folder.addPictures(200);
    MessageBoxRecorder boxes;
    TMainForm form;
    form.createStartupWindows();
    TPDB &pdb = *control<TPDB>(form, "PDB");
    pdb.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pdb));
    pdb.cmbSearch->setCurrentText(QStringLiteral("ALL"));
    pdb.cmbSearchChange();
    QScrollBar *bar = pdb.lsDB->verticalScrollBar();
    QTRY_VERIFY(bar->isVisible());

    // The handle must be seen on the black list.
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.pageStep = bar->pageStep();
    option.singleStep = bar->singleStep();
    const QRect handle =
        bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
    QVERIFY(handle.isValid());
    const QImage shown = bar->grab().toImage();
    QVERIFY2(shown.pixelColor(handle.center()).lightness() > 96,
             qPrintable(shown.pixelColor(handle.center()).name()));
}

QTEST_MAIN(TestPerfumeDB)
#include "tst_perfumedb.moc"
