/*
 * Runs with QT_SCALE_FACTOR set to 2 in main before QApplication is built, and initTestCase stops
 * the run if the device pixel ratio is not 2. The artwork test compares the plain size of each
 * resource image with the pixmap from artworkPixmap, which must have twice the pixels at ratio 2
 * and the same device-independent size. Other tests check the labels on the main form, the fixed
 * window size, and that programIcon offers exactly the sizes in kIconSizes, each matching a
 * resource file.
 */
#include "TestSupport.h"
#include "app/Unit1.h"
#include "platform/Picture.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

// At a device pixel ratio of 2 the program's own pictures come from their
// twice-as-large drawings, and the main window keeps its fixed size.
class TestHighDpi : public QObject
{
    Q_OBJECT

private slots:
    // Every other test relies on this ratio, so a wrong scale fails the run at the start.
    void initTestCase() { QCOMPARE(qApp->devicePixelRatio(), 2.0); }
    void artworkIsDrawnAtTwiceTheSize_data();
    void artworkIsDrawnAtTwiceTheSize();
    void mainWindowShowsTheDenseArtwork();
    void mainWindowIsFixedAndCannotBeMaximised();
    void iconHasEveryDrawnSize();
};

void TestHighDpi::artworkIsDrawnAtTwiceTheSize_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("logicalSize");
    QTest::newRow("NEW GAME") << "imgNew" << QSize(91, 51);
    QTest::newRow("database") << "imgDB" << QSize(97, 106);
    QTest::newRow("lifeline") << "lifeline" << QSize(32, 32);
    QTest::newRow("About title") << "title" << QSize(128, 27);
    QTest::newRow("settings") << "setting" << QSize(64, 41);
}

void TestHighDpi::artworkIsDrawnAtTwiceTheSize()
{
    QFETCH(QString, name);
    QFETCH(QSize, logicalSize);
    // Worked case: imgNew is 91x51 in the resource, so the pixmap must be 182x102 at ratio 2,
    // which gives back 91x51 device-independent.
    QCOMPARE(QImage(QStringLiteral(":/assets/%1.png").arg(name)).size(), logicalSize);
    const QPixmap pixmap = artworkPixmap(name);
    QCOMPARE(pixmap.devicePixelRatio(), 2.0);
    QCOMPARE(pixmap.size(), logicalSize * 2);
    QCOMPARE(pixmap.deviceIndependentSize().toSize(), logicalSize);
}

void TestHighDpi::mainWindowShowsTheDenseArtwork()
{
    ProgramFolderFixture folder;
    TMainForm form;
    // The labels are looked up by object name on a form that was never started up.
    for (const char *name : {"imgNew", "imgDB", "imgSaving1"}) {
        const auto *image = form.findChild<QLabel *>(QLatin1String(name));
        QVERIFY(image);
        QCOMPARE(image->pixmap().devicePixelRatio(), 2.0);
        // Drawn at twice the size, shown in the box of the plain size.
        QCOMPARE(image->pixmap().deviceIndependentSize().toSize(), image->size());
    }
}

void TestHighDpi::mainWindowIsFixedAndCannotBeMaximised()
{
    ProgramFolderFixture folder;
    TMainForm form;
    // The maximise hint must be missing while the minimise hint stays.
    QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    // With the minimum equal to the maximum, a maximise request cannot change the size. Waiting
    // for exposure lets that request be handled before the size is compared.
    QCOMPARE(form.minimumSize(), form.maximumSize());
    const QSize size = form.size();
    form.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.size(), size);
}

void TestHighDpi::iconHasEveryDrawnSize()
{
    const QIcon icon = programIcon();
    QList<QSize> sizes;
    // QCOMPARE on lists also checks order, so availableSizes must list the sizes in kIconSizes
    // order.
    for (int size : kIconSizes)
        sizes.append(QSize(size, size));
    QCOMPARE(icon.availableSizes(), sizes);
    for (const QSize &size : sizes)
        QCOMPARE(QImage(QStringLiteral(":/assets/icons/%1.png").arg(size.width())).size(), size);
}

int main(int argc, char *argv[])
{
    // Qt reads this when QApplication is built, which is why main is written out here instead of
    // QTEST_MAIN.
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    TestHighDpi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_highdpi.moc"
