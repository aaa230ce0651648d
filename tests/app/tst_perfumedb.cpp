/*
 * Drives the database browser TPDB, which belongs to the main form and is filled through
 * setPerfumeList, as a player would. Most tests build a Program: picture files in a program folder
 * fixture, a recorder that catches message boxes, and a started main form whose browser widgets
 * are found by object name. A listing is asked for either by choosing a search-method entry or by
 * pressing OK with a search text. The results are then read back from the TPerfumeItems model:
 * captions from the display role and pictures from the decoration role. Pictures are decoded
 * lazily as rows are asked for, so tests wait on pictureReady and watch dataChanged. Unreadable
 * files end up in brokenEntries and in the lblBroken note.
 */
#include "TestSupport.h"
#include "app/Unit1.h"
#include "core/Catalogue.h"
#include "dialogs/PerfumeItems.h"
#include "dialogs/frmDB.h"
#include "platform/Controls.h"
#include "platform/ErrorDisplay.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <memory>

#include <fcntl.h>

#include <sys/stat.h>
#include <unistd.h>

// The database browser and its filling by the main window.
class TestPerfumeDB : public QObject
{
    Q_OBJECT

private slots:
    // Installed once for the whole run, before any form is built.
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
    void brokenPictureListsEveryName_data();
    void brokenPictureListsEveryName();
    void switchingViewsKeepsItems();
    void scrollBarStandsOut();
    void picturesOnScreenFirst();
    void resizeReflowsTheIconView_data();
    void resizeReflowsTheIconView();
    void relayoutKeepsTheScrolledPlace_data();
    void relayoutKeepsTheScrolledPlace();
    void repeatedFilterUsesCache_data();
    void repeatedFilterUsesCache();

private:
    // The text of the one message box a listing can raise; every test compares recorded box texts
    // against it.
    static constexpr const char *kNothingMatched = "検索条件に一致するものがありませんでした。";

    // A program over a catalogue in a known order. Names without a picture
    // extension stand only in the list, as the scan never yields them.
    struct Program
    {
        // Declared before form, so the folder and the box recorder exist while the form starts up
        // and outlive it, since members are destroyed in reverse order.
        ProgramFolderFixture folder;
        MessageBoxRecorder boxes;
        std::unique_ptr<TMainForm> form;
        // Non-owning pointers into the form's browser, filled in by the constructor; findChild
        // returns null if an object name changes.
        TPDB *pdb = nullptr;
        TPerfumeItems *items = nullptr;
        QListView *list = nullptr;

        explicit Program(const QStringList &catalogue)
        {
            for (const QString &entry : catalogue)
                if (entry.endsWith(QLatin1String(".ico"), Qt::CaseInsensitive)
                    || entry.endsWith(QLatin1String(".bmp"), Qt::CaseInsensitive))
                    folder.addPicture(entry);
            form = std::make_unique<TMainForm>();
            form->startUp();
            form->setPerfumeList(catalogue);
            pdb = &form->databaseBrowser();
            items = pdb->findChild<TPerfumeItems *>(QStringLiteral("imlDB"));
            list = pdb->findChild<QListView *>(QStringLiteral("lsDB"));
            // Shown so the list view gets a real viewport and lays out its cells.
            pdb->show();
        }

        // A catalogue of `count` icons whose files are not there, shown:
        // enough for the layout of a long list.
        void showNamesOnly(int count) const
        {
            QStringList catalogue;
            for (int k = 0; k < count; ++k)
                catalogue.append(QStringLiteral("P%1.ico").arg(k, 5, 10, QLatin1Char('0')));
            form->setPerfumeList(catalogue);
            // Waits for the window to be exposed so the layout runs against a real viewport width.
            QVERIFY(QTest::qWaitForWindowExposed(pdb));
        }

        template <typename T> T *control(const char *name) const { return pdb->findChild<T *>(QLatin1String(name)); }
        QComboBox *cmbSearch() const { return control<QComboBox>("cmbSearch"); }
        QCheckBox *chkPos() const { return control<QCheckBox>("chkPos"); }
        QLineEdit *txtPos() const { return control<QLineEdit>("txtPos"); }
        QLabel *lblBroken() const { return control<QLabel>("lblBroken"); }

        // The player chooses an entry of the search method list.
        void choose(const QString &text) const
        {
            const int index = cmbSearch()->findText(text);
            QVERIFY(index >= 0);
            cmbSearch()->setCurrentIndex(index);
            // setCurrentIndex alone never emits activated, which Qt sends only for a user's
            // choice, so the signal is emitted by hand to reach the browser's handler.
            emit cmbSearch()->activated(index);
        }
        void pressOk(const QString &searchText) const
        {
            txtPos()->setText(searchText);
            // OK is a panel, not a button, so it is pressed with a mouse click after the search
            // text is set.
            QTest::mouseClick(control<QWidget>("pnlPos"), Qt::LeftButton);
        }
        QStringList captions() const
        {
            QStringList list;
            for (int k = 0; k < items->rowCount(); ++k)
                list.append(items->index(k).data().toString());
            return list;
        }
        // What item k shows now.
        QImage shown(int k) const { return items->index(k).data(Qt::DecorationRole).value<QImage>(); }
        // Item k's picture once it is there: asking for it is what a view
        // painting the row does.
        QImage picture(int k) const
        {
            shown(k);
            // qWaitFor gives up after its default timeout, and the empty image returned then fails
            // the callers' size and pixel checks.
            if (!QTest::qWaitFor([&] { return items->pictureReady(k); }))
                return {};
            return shown(k);
        }
        QList<int> rowsOnScreen() const
        {
            QList<int> rows;
            for (int k = 0; k < items->rowCount(); ++k)
                if (list->viewport()->rect().intersects(list->visualRect(items->index(k))))
                    rows.append(k);
            return rows;
        }
    };

    // True only for a fully transparent 32 x 32 image, which is what the tests expect broken or
    // unavailable pictures to show.
    static bool isEmptyImage(const QImage &image)
    {
        if (image.size() != QSize(32, 32))
            return false;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).alpha() != 0)
                    return false;
        return true;
    }

    static QStringList fixtureCatalogue()
    {
        // Ten pictures mixing upper and lower case, full- and half-width kana, hiragana and a dot
        // inside a name, with one non-picture last; itemsShowTheirOwnPictures relies on readme.txt
        // being last when it takes mid(0, 10).
        return {"Amber.ico",      "Bloom.2.ico",  "ROSE.BMP", "アイリス.bmp", "カメリア.ico", "キンモクセイ.bmp",
                "ガーデニア.ico", "かすみ草.bmp", "ｼﾄﾗｽ.ico", "シプレ.bmp",   "readme.txt"};
    }
};

void TestPerfumeDB::initialState()
{
    Program program({});
    TPDB &pdb = *program.pdb;
    QCOMPARE(pdb.windowTitle(), QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ"));
    // Thirteen search entries: an empty one first, ALL last, with the browser starting on the
    // first kana entry.
    QCOMPARE(program.cmbSearch()->count(), 13);
    QCOMPARE(program.cmbSearch()->itemText(0), QString());
    QCOMPARE(program.cmbSearch()->itemText(12), QStringLiteral("ALL"));
    QCOMPARE(program.cmbSearch()->currentText(), QStringLiteral("ア"));
    QVERIFY(!program.chkPos()->isChecked());
    QVERIFY(program.control<QToolButton>("spdvsicon")->isChecked());
    QVERIFY(!program.control<QToolButton>("spdvslist")->isChecked());
    // The icon view: cells in rows, the caption below the picture.
    QCOMPARE(program.list->flow(), QListView::LeftToRight);
    QVERIFY(program.list->gridSize().isValid());
    QCOMPARE(program.list->iconSize(), QSize(32, 32));
    QCOMPARE(program.list->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(pdb.itemCount(), 0);
    QVERIFY(!program.lblBroken()->isVisible());
    // The control panel has a fixed width of 161, which is where the list begins in the resize
    // check below.
    QCOMPARE(program.control<QWidget>("Panel1")->width(), 161);
    QCOMPARE(program.txtPos()->geometry(), QRect(24, 128, 113, 20));
    QCOMPARE(program.control<QWidget>("pnlPos")->geometry(), QRect(40, 176, 81, 17));
    QCOMPARE(program.control<QWidget>("spdvsicon")->geometry(), QRect(82, 256, 49, 22));
    // The list fills the rest of the window and follows its size.
    pdb.resize(800, 500);
    // QTRY because the list's new geometry is applied through the event loop, not inside resize.
    QTRY_COMPARE(program.list->geometry(), QRect(161, 0, 800 - 161, 500));
}

void TestPerfumeDB::openedByMenuAndPicture()
{
    Program program({"Amber.ico"});
    program.pdb->hide();
    QList<QWidget *> shown;
    // singleShot fires once, so it is armed again before each opening. The zero timer can only run
    // inside the loop of a modal browser: it records the active modal widget and closes it, which
    // lets the opening call return.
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
    // Compared right after both openings, so the list holds the browser twice only if each opening
    // was modal and had already ended.
    QCOMPARE(shown, (QList<QWidget *>{program.pdb, program.pdb}));
    // Nothing is refreshed on showing.
    QCOMPARE(program.pdb->itemCount(), 0);
}

void TestPerfumeDB::browse_data()
{
    QTest::addColumn<QString>("combo");
    QTest::addColumn<bool>("chkPos");
    QTest::addColumn<QString>("okText"); // null: the combo entry is chosen instead
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<bool>("nothingMatched");

    const QStringList all = {"Amber",        "Bloom.2",    "ROSE",     "アイリス", "カメリア",
                             "キンモクセイ", "ガーデニア", "かすみ草", "ｼﾄﾗｽ",     "シプレ"};
    const QStringList singleByte = {"Amber", "Bloom.2", "ROSE", "ｼﾄﾗｽ"};
    // A null QString, which browse tells apart from the non-null search texts of the OK rows.
    const QString chosen;

    QTest::newRow("ア") << "ア" << false << chosen << QStringList{"アイリス"} << false;
    // A kana entry matches only names whose first character is exactly that kana, not the next
    // kana, its voiced form or its hiragana.
    QTest::newRow("カ, not キ ガ か") << "カ" << false << chosen << QStringList{"カメリア"} << false;
    QTest::newRow("サ, not シ") << "サ" << false << chosen << QStringList{} << false;
    // The # entry lists names starting with a single-byte character, half-width kana included.
    QTest::newRow("#") << "#" << false << chosen << singleByte << false;
    QTest::newRow("ALL skips other files") << "ALL" << false << chosen << all << false;
    // With chkPos checked, a chosen entry's text is searched for anywhere in the name. Nothing
    // contains "ALL", and a combo choice that lists nothing raises no box.
    QTest::newRow("ALL as a search text") << "ALL" << true << chosen << QStringList{} << false;
    QTest::newRow("ア anywhere") << "ア" << true << chosen << QStringList{"アイリス", "カメリア", "ガーデニア"}
                                 << false;
    // The search text is matched against the whole file name, extension included, while captions
    // drop only the last extension: "Bloom.2.ico" is listed as "Bloom.2".
    QTest::newRow("OK ico") << "ア" << true << "ico"
                            << QStringList{"Amber", "Bloom.2", "カメリア", "ガーデニア", "ｼﾄﾗｽ"} << false;
    QTest::newRow("OK lower-cases") << "ア" << true << "RoSe" << QStringList{"ROSE"} << false;
    QTest::newRow("OK inner dot") << "ア" << true << "m.2." << QStringList{"Bloom.2"} << false;
    // With chkPos unchecked, only the first character of the OK text counts, so "シトラス" lists what
    // the シ entry would.
    QTest::newRow("OK first character シ") << "ア" << false << "シトラス" << QStringList{"シプレ"} << false;
    QTest::newRow("OK Latin text") << "ア" << false << "rose" << singleByte << false;
    QTest::newRow("OK overridden by ALL") << "ALL" << false << "カ" << all << false;
    QTest::newRow("OK no match") << "ア" << true << "zzz" << QStringList{} << true;
    // readme.txt contains "txt" but is never listed, so OK finds nothing and, unlike a combo
    // choice, raises the box.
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
    program.chkPos()->setChecked(chkPos);
    if (okText.isNull()) {
        program.choose(combo);
    } else {
        // setCurrentText emits no activated signal, so only the OK press below produces the
        // listing.
        program.cmbSearch()->setCurrentText(combo);
        program.pressOk(okText);
    }
    QCOMPARE(program.captions(), listed);
    QCOMPARE(program.boxes.texts(), nothingMatched ? QStringList{kNothingMatched} : QStringList{});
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
    // Only OK with an empty text on an empty list raises the box; in every row the list and the
    // model stay as they were.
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
    // Counts model resets: none means the listing was not rebuilt at all.
    QSignalSpy rebuilt(program.items, &QAbstractItemModel::modelReset);
    if (byOk)
        program.pressOk(QString());
    else
        program.choose(QString());
    QCOMPARE(program.captions(), before);
    QCOMPARE(rebuilt.size(), 0);
    QCOMPARE(program.boxes.texts(), nothingMatched ? QStringList{kNothingMatched} : QStringList{});
}

void TestPerfumeDB::keyboard()
{
    Program program(fixtureCatalogue());
    TPDB &pdb = *program.pdb;
    QComboBox *cmbSearch = program.cmbSearch();
    QLineEdit *txtPos = program.txtPos();

    // Typing into the combo is refused, even a letter that an entry starts with.
    cmbSearch->setFocus();
    // The combo accepts no typing, so neither the letters nor Return change the entry or produce a
    // listing.
    QTest::keyClicks(cmbSearch, QStringLiteral("A#"));
    QTest::keyClick(cmbSearch, Qt::Key_Return);
    QCOMPARE(cmbSearch->currentText(), QStringLiteral("ア"));
    QCOMPARE(pdb.itemCount(), 0);

    // Enter in the search text acts as OK and is not typed.
    program.chkPos()->setChecked(true);
    QTest::keyClicks(txtPos, QStringLiteral("ROSE"));
    // Typing alone does not filter; only Enter or OK does.
    QCOMPARE(pdb.itemCount(), 0);
    QTest::keyClick(txtPos, Qt::Key_Return);
    QCOMPARE(program.captions(), QStringList{"ROSE"});
    QCOMPARE(txtPos->text(), QStringLiteral("ROSE"));
    QVERIFY(pdb.isVisible());

    // Appended to the kept text, giving "ROSEX", which matches nothing; Key_Enter acts like
    // Return.
    QTest::keyClicks(txtPos, QStringLiteral("X"));
    QTest::keyClick(txtPos, Qt::Key_Enter);
    QCOMPARE(program.boxes.texts(), QStringList{kNothingMatched});

    // Only the close box closes the browser: Esc does not.
    for (QWidget *focus : std::initializer_list<QWidget *>{txtPos, cmbSearch, program.list})
        QTest::keyClick(focus, Qt::Key_Escape);
    QVERIFY(pdb.isVisible());
}

void TestPerfumeDB::itemsShowTheirOwnPictures()
{
    Program program(fixtureCatalogue());
    program.choose(QStringLiteral("ALL"));
    // The first ten entries, which leaves out readme.txt, the one name never listed.
    const QStringList catalogue = fixtureCatalogue().mid(0, 10);
    QCOMPARE(program.pdb->itemCount(), catalogue.size());
    for (int k = 0; k < catalogue.size(); ++k) {
        const QImage file(program.folder.perfumeFolder() + QLatin1Char('/') + catalogue.at(k));
        const QImage shown = program.picture(k);
        QCOMPARE(shown.size(), QSize(32, 32));
        // A 32 x 32 file is shown without scaling, so the centre pixel of the file and of the item
        // agree.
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
    // A 16-pixel picture sits (32 - 16) / 2 = 8 pixels in, so its (0, 0) shows at (8, 8). A
    // 48-pixel one is cut (48 - 32) / 2 = 8 pixels in, so its (8, 10) shows at (0, 2).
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
    // The file is made after the Program exists, so the catalogue is given again to include it.
    program.form->setPerfumeList({entry});
    program.choose(QStringLiteral("ALL"));

    const QImage shown = program.picture(0);
    QCOMPARE(shown.size(), QSize(32, 32));
    QCOMPARE(shown.pixelColor(shownAt), QColor(Qt::red));
    if (side < 32)
        QCOMPARE(shown.pixelColor(0, 0).alpha(), 0);
}

void TestPerfumeDB::brokenPictureListsEveryName_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("byOk");
    QTest::newRow("not a picture, combo") << "garbage" << false;
    QTest::newRow("not a picture, OK") << "garbage" << true;
    QTest::newRow("FIFO") << "fifo" << false;
    QTest::newRow("huge") << "huge" << false;
    QTest::newRow("dangling link") << "link" << false;
    QTest::newRow("missing") << "missing" << false;
}

void TestPerfumeDB::brokenPictureListsEveryName()
{
    QFETCH(QString, kind);
    QFETCH(bool, byOk);

    // Two broken files among good ones, each asked for twice.
    const QStringList catalogue{"Amber.ico", "Broken.bmp", "ROSE.BMP", "Worse.ico", "シプレ.bmp"};
    // Only the three good pictures are made by the fixture; the two broken entries get files, or
    // none for "missing", in the loop below.
    Program program({"Amber.ico", "ROSE.BMP", "シプレ.bmp"});
    program.form->setPerfumeList(catalogue);
    const QString folder = program.folder.perfumeFolder() + QLatin1Char('/');
    for (const QString &broken : {QStringLiteral("Broken.bmp"), QStringLiteral("Worse.ico")}) {
        const QByteArray path = QFile::encodeName(folder + broken);
        if (kind == QLatin1String("garbage")) {
            program.folder.addRawFile(broken, "BM not really a bitmap");
        } else if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(path.constData(), 0600), 0);
        } else if (kind == QLatin1String("huge")) {
            // A bitmap header claiming 30000 x 30000 pixels.
            QByteArray header(54, '\0');
            header[0] = 'B';
            header[1] = 'M';
            header[10] = 54;
            header[14] = 40;
            for (int at : {18, 22}) {
                // Little-endian: 30000 is 0x7530, so the low byte 0x30 comes first and 0x75
                // second.
                header[at] = char(30000 & 0xFF);
                header[at + 1] = char(30000 >> 8);
            }
            header[26] = 1;
            header[28] = 24;
            program.folder.addRawFile(broken, header);
        } else if (kind == QLatin1String("link")) {
            // The relative target resolves inside the picture folder, where no such file exists.
            QCOMPARE(::symlink("nowhere.bmp", path.constData()), 0);
        }
    }

    if (byOk) {
        program.chkPos()->setChecked(true);
        // With chkPos checked, "." matches every name here, since all of them have an extension.
        program.pressOk(QStringLiteral("."));
    } else {
        program.choose(QStringLiteral("ALL"));
    }
    QCOMPARE(program.captions(), (QStringList{"Amber", "Broken", "ROSE", "Worse", "シプレ"}));
    for (int k = 0; k < catalogue.size(); ++k) {
        const QImage picture = program.picture(k);
        QCOMPARE(isEmptyImage(picture), k == 1 || k == 3);
    }
    // Each picture is asked for a second time to show that broken names are not noted twice and
    // raise no box.
    for (int k = 0; k < catalogue.size(); ++k)
        program.picture(k);

    // One note naming both, and no box.
    QCOMPARE(program.items->brokenEntries(), (QStringList{"Broken.bmp", "Worse.ico"}));
    QVERIFY(program.lblBroken()->isVisible());
    QVERIFY(program.lblBroken()->text().contains(QStringLiteral("Broken.bmp")));
    QVERIFY(program.lblBroken()->text().contains(QStringLiteral("Worse.ico")));
    QCOMPARE(program.boxes.requests().size(), 0);

    // A listing without them clears the note.
    program.chkPos()->setChecked(false);
    program.choose(QStringLiteral("#"));
    // The # listing still contains both broken entries; the next listing is the one without them.
    QCOMPARE(program.captions(), (QStringList{"Amber", "Broken", "ROSE", "Worse"}));
    // No name here starts with ア, so this listing is empty and the note goes.
    program.choose(QStringLiteral("ア"));
    QVERIFY(!program.lblBroken()->isVisible());
}

void TestPerfumeDB::switchingViewsKeepsItems()
{
    Program program(fixtureCatalogue());
    program.choose(QStringLiteral("ALL"));
    const QStringList captions = program.captions();
    QList<QImage> pictures;
    for (int k = 0; k < captions.size(); ++k)
        pictures.append(program.picture(k));
    QListView *list = program.list;
    auto *spdvslist = program.control<QToolButton>("spdvslist");
    auto *spdvsicon = program.control<QToolButton>("spdvsicon");

    // Remembered so that returning to the icon view can be checked to give back the very same
    // cell.
    const QRect iconCell = list->visualRect(program.items->index(0));
    QTest::mouseClick(spdvslist, Qt::LeftButton);
    QCOMPARE(list->flow(), QListView::TopToBottom);
    // The caption beside the picture: a cell wider than tall.
    const QRect listCell = list->visualRect(program.items->index(0));
    // More than three times wider than tall: the caption sits beside the picture, not below it.
    QVERIFY(listCell.width() > 3 * listCell.height());
    QVERIFY(spdvslist->isChecked());
    QVERIFY(!spdvsicon->isChecked());
    QCOMPARE(list->iconSize(), QSize(32, 32));
    QCOMPARE(program.captions(), captions);
    // Every row the same size, whatever its caption.
    QCOMPARE(list->visualRect(program.items->index(0)).size(), list->visualRect(program.items->index(1)).size());

    QTest::mouseClick(spdvsicon, Qt::LeftButton);
    QCOMPARE(list->flow(), QListView::LeftToRight);
    QCOMPARE(list->visualRect(program.items->index(0)), iconCell);
    QVERIFY(spdvsicon->isChecked());
    QCOMPARE(program.captions(), captions);
    for (int k = 0; k < pictures.size(); ++k)
        QCOMPARE(program.shown(k), pictures.at(k));
    // Pressing the pressed button again keeps the view.
    QTest::mouseClick(spdvsicon, Qt::LeftButton);
    QVERIFY(spdvsicon->isChecked());
    QCOMPARE(list->flow(), QListView::LeftToRight);
}

void TestPerfumeDB::scrollBarStandsOut()
{
    ProgramFolderFixture folder;
    folder.addPictures(200);
    MessageBoxRecorder boxes;
    TMainForm form;
    form.startUp();
    // No setPerfumeList call follows, so the items that ALL lists come from startUp itself, over
    // the 200 pictures in the folder.
    TPDB &pdb = *&form.databaseBrowser();
    pdb.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pdb));
    pdb.findChild<QComboBox *>(QStringLiteral("cmbSearch"))->setCurrentText(QStringLiteral("ALL"));
    // Called directly instead of through the activated signal, after setting the entry text.
    pdb.cmbSearchChange();
    QScrollBar *bar = pdb.findChild<QListView *>(QStringLiteral("lsDB"))->verticalScrollBar();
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
    const QRect handle = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
    QVERIFY(handle.isValid());
    const QImage shown = bar->grab().toImage();
    // Lightness runs from 0 to 255; on failure the colour found at the handle's centre is printed.
    QVERIFY2(shown.pixelColor(handle.center()).lightness() > 96, qPrintable(shown.pixelColor(handle.center()).name()));
}

void TestPerfumeDB::picturesOnScreenFirst()
{
    Program program({});
    program.folder.addPictures(600);
    // Sorted so that row order is known and "P0599" is the last row.
    QStringList sorted = catalogue::scan(program.folder.perfumeFolder());
    std::sort(sorted.begin(), sorted.end());
    program.form->setPerfumeList(sorted);
    QVERIFY(QTest::qWaitForWindowExposed(program.pdb));
    // Each decoded picture is announced by dataChanged, whose first argument gives the row.
    QSignalSpy decoded(program.items, &QAbstractItemModel::dataChanged);
    const auto decodedRows = [&] {
        QList<int> rows;
        for (const QList<QVariant> &signal : std::as_const(decoded))
            rows.append(signal.at(0).toModelIndex().row());
        std::sort(rows.begin(), rows.end());
        return rows;
    };

    // The names are all there at once; the pictures of the first screen
    // come, and nothing below it is decoded.
    program.choose(QStringLiteral("ALL"));
    QCOMPARE(program.pdb->itemCount(), 600);
    QCOMPARE(program.captions().at(599), QStringLiteral("P0599"));
    const QList<int> top = program.rowsOnScreen();
    // The first screen ends before row 300, so row 300 lies between the two screens checked here.
    QVERIFY(!top.isEmpty() && top.last() < 300);
    // Exactly the rows on screen were decoded, none beyond them.
    QTRY_COMPARE(decodedRows(), top);

    // Scrolled to the end: that screen is decoded; the middle never was.
    decoded.clear();
    program.list->scrollToBottom();
    const QList<int> bottom = program.rowsOnScreen();
    QVERIFY(bottom.contains(599));
    QTRY_COMPARE(decodedRows(), bottom);
    QVERIFY(!program.items->pictureReady(300));

    // Scrolling back shows the first screen from the cache at once.
    decoded.clear();
    program.list->scrollToTop();
    // shown does not wait, so a non-empty picture here can only come from the cache.
    for (int row : top)
        QVERIFY(!isEmptyImage(program.shown(row)));
}

void TestPerfumeDB::resizeReflowsTheIconView_data()
{
    QTest::addColumn<int>("growth");
    QTest::newRow("a few pixels wider") << 10;
    QTest::newRow("a cell wider") << 80;
    QTest::newRow("a cell narrower") << -80;
}

// Every line of the icon view holds as many cells as the viewport is wide
// enough for, after any resize.
void TestPerfumeDB::resizeReflowsTheIconView()
{
    QFETCH(int, growth);
    Program program({});
    program.showNamesOnly(200);
    program.choose(QStringLiteral("ALL"));
    const auto placedForWidth = [&] {
        // Integer division: a viewport 645 wide with cells 80 wide gives 8 per line, so row 7 must
        // share row 0's top and row 8 must start a lower line.
        const int perLine = program.list->viewport()->width() / program.list->gridSize().width();
        const int firstTop = program.list->visualRect(program.items->index(0)).top();
        return program.list->visualRect(program.items->index(perLine - 1)).top() == firstTop
            && program.list->visualRect(program.items->index(perLine)).top() > firstTop;
    };
    QVERIFY(QTest::qWaitFor(placedForWidth));
    program.pdb->resize(program.pdb->width() + growth, program.pdb->height());
    QVERIFY(QTest::qWaitFor(placedForWidth));
}

void TestPerfumeDB::relayoutKeepsTheScrolledPlace_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<QSize>("growth");
    QTest::newRow("icon view wider") << "spdvsicon" << QSize(100, 0);
    QTest::newRow("list view taller") << "spdvslist" << QSize(0, 100);
}

// A long list shown from its top is placed in batches; laid out again while
// scrolled to its end, it stays there rather than jumping back to the rows
// of the first batch.
void TestPerfumeDB::relayoutKeepsTheScrolledPlace()
{
    QFETCH(QString, view);
    QFETCH(QSize, growth);
    Program program({});
    program.showNamesOnly(2500);
    QTest::mouseClick(program.control<QToolButton>(qPrintable(view)), Qt::LeftButton);
    program.choose(QStringLiteral("ALL"));
    const QModelIndex last = program.items->index(2499);
    // Waits until the last row has been placed, which in a long list comes in later batches.
    QVERIFY(QTest::qWaitFor([&] { return program.list->visualRect(last).isValid(); }));

    program.list->scrollTo(last);
    QVERIFY(program.rowsOnScreen().contains(2499));
    program.pdb->resize(program.pdb->size() + growth);
    QVERIFY(QTest::qWaitFor([&] { return program.rowsOnScreen().contains(2499); }));
    // Row 0 off screen shows the view did not jump back to the first batch.
    QVERIFY(!program.rowsOnScreen().contains(0));
}

void TestPerfumeDB::repeatedFilterUsesCache_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("newPicture"); // else the first picture stays
    QTest::addColumn<QStringList>("broken");
    const QStringList none;
    const QStringList amber{"Amber.bmp"};
    QTest::newRow("nothing") << "" << false << none;
    // Same size and modification time are restored after the write, so the cached picture is kept
    // even though the bytes differ.
    QTest::newRow("same size and time, other bytes") << "bytes" << false << none;
    QTest::newRow("newer file") << "newer" << true << none;
    QTest::newRow("deleted") << "deleted" << false << amber;
    // Removing the folder breaks both entries, not just the one being changed.
    QTest::newRow("folder removed") << "folder" << false << QStringList{"Amber.bmp", "Bloom.bmp"};
    QTest::newRow("FIFO in its place") << "fifo" << false << amber;
}

void TestPerfumeDB::repeatedFilterUsesCache()
{
    QFETCH(QString, change);
    QFETCH(bool, newPicture);
    QFETCH(QStringList, broken);

    Program program({"Amber.bmp", "Bloom.bmp"});
    const QString folder = program.folder.perfumeFolder();
    const QString path = folder + QStringLiteral("/Amber.bmp");
    program.choose(QStringLiteral("ALL"));
    const QImage first = program.picture(0);
    QVERIFY(!isEmptyImage(first));

    // The same file, other pixels.
    QImage other(32, 32, QImage::Format_RGB32);
    other.fill(Qt::white);
    other.setPixelColor(16, 16, Qt::green);
    QByteArray otherBytes;
    {
        QBuffer buffer(&otherBytes);
        buffer.open(QIODevice::WriteOnly);
        other.save(&buffer, "bmp");
    }
    struct stat before
    {};
    // Size and times taken before any change, so the rewrite below can restore them.
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &before), 0);
    if (change == QLatin1String("bytes") || change == QLatin1String("newer")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Padded with zeros or cut to the old size, so only the contents differ.
        otherBytes.resize(before.st_size, '\0');
        file.write(otherBytes);
        file.close();
        // The first entry is the access time, the second the modification time; "newer" moves only
        // the latter, by ten seconds.
        timespec times[2] = {before.st_atim, before.st_mtim};
        if (change == QLatin1String("newer"))
            times[1].tv_sec += 10;
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    } else if (change == QLatin1String("deleted")) {
        QVERIFY(QFile::remove(path));
    } else if (change == QLatin1String("folder")) {
        QVERIFY(QDir(folder).removeRecursively());
    } else if (change == QLatin1String("fifo")) {
        QVERIFY(QFile::remove(path));
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }

    // The repeated filter shows the cached picture at once, then the file's.
    program.choose(QStringLiteral("ア"));
    program.choose(QStringLiteral("ALL"));
    // Checked before any waiting, so even a deleted file first shows its cached picture.
    QCOMPARE(program.shown(0), first);
    const QImage now = program.picture(0);
    // Bloom is loaded too, so that in the folder-removed row both names are noted before
    // brokenEntries is read.
    program.picture(1);
    if (broken.contains(QStringLiteral("Amber.bmp")))
        QVERIFY(isEmptyImage(now));
    else if (newPicture)
        QCOMPARE(now.pixelColor(16, 16), QColor(Qt::green));
    else
        QCOMPARE(now, first);
    QCOMPARE(program.items->brokenEntries(), broken);
    QCOMPARE(program.captions(), (QStringList{"Amber", "Bloom"}));
}

QTEST_MAIN(TestPerfumeDB)
#include "tst_perfumedb.moc"
