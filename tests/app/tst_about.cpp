/*
 * Qt Test cases for the About dialog opened from the main form's menu. They check its fixed layout
 * and texts, which perfume picture and tool tip it shows from the program folder, that it reseeds
 * the shared generator from the time-of-day clock, how a broken picture is reported, and which
 * clicks and keys close it or open an address. Tests install a fake clock and a recording address
 * opener, and cleanup removes both after each test. openFromMenu inspects the modal dialog from a
 * zero-delay timer, so the check runs while the menu action is still inside the dialog.
 */
#include "TestSupport.h"
#include "app/Unit1.h"
#include "core/Random.h"
#include "dialogs/frmabout.h"
#include "platform/Controls.h"
#include "platform/ErrorDisplay.h"
#include "platform/ShellOpen.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

// The About dialog: the random perfume, its texts and how it closes.
class TestAbout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { installErrorDisplay(); }
    void cleanup()
    {
        // Empty functions clear the fake clock and the recording opener a test may have installed,
        // so no test sees another's hooks.
        rng::setTimeOfDayClock({});
        setAddressOpener({});
    }

    void layout();
    void showsRandomPerfume_data();
    void showsRandomPerfume();
    void sameGeneratorReseededFromClock();
    void brokenPictureReported_data();
    void brokenPictureReported();
    void closeRules_data();
    void closeRules();

private:
    struct Shown
    {
        // Whether the timer callback ran at all.
        bool looked = false;
        // Whether a TAbout was the active modal widget when the callback ran.
        bool any = false;
        bool closedByClick = false;
        QString toolTip;
        QImage picture;
    };

    // Opens the About dialog from the menu; once it is shown, notes what it
    // shows and closes it with a right click on the background.
    static Shown openFromMenu(TMainForm &form)
    {
        Shown shown;
        // Queued before the trigger, this callback runs in the event loop the modal dialog spins,
        // so it sees the dialog while it is up.
        QTimer::singleShot(0, [&] {
            shown.looked = true;
            auto *about = qobject_cast<TAbout *>(QApplication::activeModalWidget());
            if (!about)
                return;
            shown.any = true;
            shown.toolTip = shownText(control<TImage>(*about, "imgPerfume")->toolTip());
            shown.picture = control<TImage>(*about, "imgPerfume")->pixmap().toImage();
            // Point (3, 3) lies on the background shape, which closes the dialog with any button,
            // as closeRules checks.
            QTest::mouseClick(control<TShape>(*about, "Shape1"), Qt::RightButton, {}, QPoint(3, 3));
            shown.closedByClick = !about->isVisible();
            // Rejects a dialog the click left open, so the trigger returns and the test cannot
            // hang.
            if (!shown.closedByClick)
                about->reject();
        });
        control<QAction>(form, "mnuAbout")->trigger();
        // Without a dialog the trigger returns at once: let the check run.
        shown.looked = shown.looked || QTest::qWaitFor([&] { return shown.looked; });
        return shown;
    }
};

void TestAbout::layout()
{
    TAbout about;
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    // The dialog is fixed at 321 by 210 without a frame, and the background shape covers all of
    // it.
    QCOMPARE(about.size(), QSize(321, 210));
    QVERIFY(about.windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(control<TShape>(about, "Shape1")->geometry(), QRect(0, 0, 321, 210));
    QCOMPARE(control<TImage>(about, "imgPerfume")->geometry(), QRect(40, 24, 33, 33));
    QCOMPARE(control<TLabel>(about, "Label5")->text(),
             QStringLiteral("This software is such a thing that memorizes perfume.  "));
    QCOMPARE(control<TLabel>(about, "Label6")->text(), QStringLiteral("このソフトは香水の暗記を目的としたものです。"));
    QCOMPARE(control<TLabel>(about, "Label7")->text(), about::kIconAuthor);
    QCOMPARE(control<TLabel>(about, "Label4")->text(), QStringLiteral("mailto : ") + about::kMakerMail);
    QCOMPARE(control<TLabel>(about, "Label3")->toolTip(), QStringLiteral("製作元のページへジャンプします。"));
    // The three link labels share an underlined font and the same text colour.
    for (TLabel *link :
         {control<TLabel>(about, "Label3"), control<TLabel>(about, "Label4"), control<TLabel>(about, "Label7")}) {
        QVERIFY(link->font().underline());
        QCOMPARE(link->palette().color(QPalette::WindowText), QColor(128, 128, 192));
    }
    // Every text fits inside the border.
    for (TLabel *text : about.findChildren<TLabel *>())
        QVERIFY2(text->geometry().right() < 320, qPrintable(text->objectName()));
}

void TestAbout::showsRandomPerfume_data()
{
    QTest::addColumn<QStringList>("catalogue");
    QTest::addColumn<QString>("toolTip");
    // The tool tip is the file name without its last four characters; with one picture, every
    // random pick is that one.
    QTest::newRow("one perfume") << QStringList{"Eau.de.X.bmp"} << "Eau.de.X";
    // A name that looks like markup shows as written.
    QTest::newRow("picture tag") << QStringList{"<img src=x>.bmp"} << "<img src=x>";
    QTest::newRow("font tag") << QStringList{"<font size=7>Rose.ico"} << "<font size=7>Rose";
    QTest::newRow("link") << QStringList{"<a href=x>Rose.bmp"} << "<a href=x>Rose";
    // With no pictures there is no tool tip and no picture, but the dialog still opens and closes.
    QTest::newRow("empty catalogue") << QStringList{} << "";
}

void TestAbout::showsRandomPerfume()
{
    QFETCH(QStringList, catalogue);
    QFETCH(QString, toolTip);

    ProgramFolderFixture folder;
    for (const QString &entry : catalogue)
        folder.addPicture(entry);
    MessageBoxRecorder boxes;
    TMainForm form;
    // Three openings check that every showing gives the same tool tip and picture and that each is
    // closed by the click.
    for (int round = 0; round < 3; ++round) {
        const Shown shown = openFromMenu(form);
        QVERIFY(shown.any);
        QVERIFY(shown.closedByClick);
        QCOMPARE(shown.toolTip, toolTip);
        if (catalogue.isEmpty()) {
            QVERIFY(shown.picture.isNull());
        } else {
            const QImage file(folder.perfumeFolder() + QLatin1Char('/') + catalogue.first());
            // The picture is 32 by 32 inside a 33 by 33 control, and its centre pixel must match
            // the file's.
            QCOMPARE(shown.picture.size(), QSize(32, 32));
            QCOMPARE(shown.picture.pixelColor(16, 16), file.pixelColor(16, 16));
        }
    }
    // No row, including the empty catalogue, may raise a message box.
    QVERIFY(boxes.requests().isEmpty());
    QVERIFY(!form.findChild<TAbout *>()); // destroyed after each showing
}

void TestAbout::sameGeneratorReseededFromClock()
{
    ProgramFolderFixture folder;
    folder.addPictures(40);
    TMainForm form;
    // For each clock value, the test seeds the generator, computes the pick the dialog should
    // make, and then advances the generator; the dialog shows the expected pick only if it reseeds
    // from the same clock itself.
    for (int clock : {1000, 2000, 3000}) {
        rng::setTimeOfDayClock([clock] { return clock; });
        rng::randomize();
        const QString expected = form.PerfumeList().at(rng::random(int(form.PerfumeList().size())));
        rng::random(1000); // the generator moved on: the dialog reseeds it
        QCOMPARE(openFromMenu(form).toolTip, expected.left(expected.size() - 4));
    }
}

void TestAbout::brokenPictureReported_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("plain name") << "Broken.ico";
    QTest::newRow("name like markup") << "<img src=x><b>Broken.ico";
}

void TestAbout::brokenPictureReported()
{
    QFETCH(QString, name);
    ProgramFolderFixture folder;
    // The file's contents are not an image; even with markup in its name, the error text must
    // contain the name as written.
    folder.addRawFile(name, "not an icon");
    MessageBoxRecorder boxes;
    TMainForm form;
    const Shown shown = openFromMenu(form);
    // The callback ran but found no About dialog, and exactly one error box was requested instead.
    QVERIFY(shown.looked);
    QVERIFY(!shown.any);
    QCOMPARE(boxes.requests().size(), 1);
    QCOMPARE(boxes.requests().first().icon, MsgIcon::Error);
    QVERIFY2(boxes.shownTexts().first().contains(name), qPrintable(boxes.shownTexts().first()));
}

void TestAbout::closeRules_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<QPoint>("at"); // null: the control's centre
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QString>("opened");

    const QPoint centre;
    const QString none;
    // A background click closes the dialog with any button, and so does a click on a plain text
    // label.
    QTest::newRow("background, left") << "Shape1" << Qt::LeftButton << QPoint(3, 3) << true << none;
    QTest::newRow("background, right") << "Shape1" << Qt::RightButton << QPoint(3, 3) << true << none;
    QTest::newRow("background, middle") << "Shape1" << Qt::MiddleButton << QPoint(3, 3) << true << none;
    QTest::newRow("perfume, right") << "imgPerfume" << Qt::RightButton << centre << true << none;
    QTest::newRow("English line") << "Label5" << Qt::LeftButton << centre << true << none;
    QTest::newRow("Japanese line, right") << "Label6" << Qt::RightButton << centre << true << none;
    QTest::newRow("credit before the name") << "Label1" << Qt::LeftButton << centre << true << none;
    QTest::newRow("credit after the name") << "Label8" << Qt::LeftButton << centre << true << none;
    QTest::newRow("notice") << "Label2" << Qt::LeftButton << centre << true << none;
    // The icon author link opens its page on a left click and then closes; a right click only
    // closes.
    QTest::newRow("icon author, left") << "Label7" << Qt::LeftButton << centre << true << about::kIconAuthorPage;
    QTest::newRow("icon author, right") << "Label7" << Qt::RightButton << centre << true << none;
    // The maker and mail links open their address and stay open; the title picture and separator
    // line neither close the dialog nor open anything.
    QTest::newRow("maker, left") << "Label3" << Qt::LeftButton << centre << false << about::kMakerPage;
    QTest::newRow("maker, right") << "Label3" << Qt::RightButton << centre << false << none;
    QTest::newRow("mail, left") << "Label4" << Qt::LeftButton << centre << false
                                << QStringLiteral("mailto:") + about::kMakerMail;
    QTest::newRow("title picture") << "Image1" << Qt::LeftButton << centre << false << none;
    QTest::newRow("separator line") << "Bevel1" << Qt::LeftButton << QPoint(140, 4) << false << none;
    // An empty control name means Esc is pressed instead of a click.
    QTest::newRow("Esc") << "" << Qt::NoButton << centre << true << none;
}

void TestAbout::closeRules()
{
    QFETCH(QString, control);
    QFETCH(Qt::MouseButton, button);
    QFETCH(QPoint, at);
    QFETCH(bool, closes);
    QFETCH(QString, opened);

    QStringList addresses;
    TAbout about;
    // A link is followed before the release closes the dialog.
    setAddressOpener([&](const QString &address) {
        addresses.append(address);
        QVERIFY(about.isVisible());
    });
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    if (control.isEmpty()) {
        QTest::keyClick(&about, Qt::Key_Escape);
    } else {
        auto *target = about.findChild<QWidget *>(control);
        QVERIFY(target);
        // A null point clicks the control's centre; the background and separator rows give fixed
        // points.
        QTest::mouseClick(target, button, {}, at.isNull() ? target->rect().center() : at);
    }
    QCOMPARE(about.isVisible(), !closes);
    // A click that closes the dialog accepts it, while Esc rejects it.
    if (closes)
        QCOMPARE(about.result(), int(control.isEmpty() ? QDialog::Rejected : QDialog::Accepted));
    // A null expected address means nothing may be opened; otherwise exactly that one address is
    // opened, once.
    QCOMPARE(addresses, opened.isNull() ? QStringList{} : QStringList{opened});
}

QTEST_MAIN(TestAbout)
#include "tst_about.moc"
