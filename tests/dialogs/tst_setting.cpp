/*
 * Exercises the settings dialog TSetting on its own, through a Dialog fixture that owns the dialog
 * and records its save and help requests as strings in calls. Each test builds a fresh Dialog,
 * usually shows it and waits until it is active so keys and clicks reach it, then drives widgets
 * found by object name and compares texts, visibility, finished results and calls. Each _data
 * table feeds the slot of the same name, one row per case. A save closes the dialog only when the
 * connected handler reaches accept; when saveFails is set it throws instead.
 */
#include "TestSupport.h"
#include "dialogs/frmSetting.h"
#include "platform/ErrorDisplay.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

// The settings dialog alone: its fields, key filters and buttons.
class TestSetting : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before the first test slot, so the error display is in place for every test,
    // including the failed save that expects an error box.
    void initTestCase() { installErrorDisplay(); }

    void layout();
    void keyFilter_data();
    void keyFilter();
    void listChoiceSetsText();
    void typedValues();
    void buttons_data();
    void buttons();
    void failedSaveKeepsDialogOpen();
    void pastedLineBreaksBecomeSpaces_data();
    void pastedLineBreaksBecomeSpaces();
    void enterAndEscDoNotClose();
    void accelerators_data();
    void accelerators();

private:
    // A dialog whose requests are recorded; a save that succeeds closes it.
    struct Dialog
    {
        // Requests in the order they arrived, as "save" or "help N" with N the context the dialog
        // passed; tests compare the list whole.
        QStringList calls;
        // Set before the click to make the save handler throw instead of accepting.
        bool saveFails = false;
        TSetting setting;

        Dialog()
        {
            QObject::connect(&setting, &TSetting::saveRequested, guarded([this] {
                calls << "save";
                // Throwing before accept leaves the dialog open; failedSaveKeepsDialogOpen expects
                // this message to reach the user as an error box.
                if (saveFails)
                    throw Exception(QStringLiteral("書けません"));
                // Only a successful save closes the dialog, with result Accepted as the buttons
                // test checks.
                setting.accept();
            }));
            QObject::connect(&setting, &TSetting::helpRequested,
                             [this](int context) { calls << QStringLiteral("help %1").arg(context); });
        }
        // Looks up a child of the dialog by object name, typed as T.
        template <typename T> T *field(const char *name) const { return control<T>(setting, name); }

        void show()
        {
            setting.show();
            // Tests that type keys need the window active, or the events would not reach the
            // focused field; on failure QVERIFY returns from show only, not from the calling test.
            QVERIFY(QTest::qWaitForWindowActive(&setting));
        }
    };
};

void TestSetting::layout()
{
    Dialog d;
    TSetting &s = d.setting;
    QCOMPARE(s.windowTitle(), QStringLiteral("ｾｯﾃｨﾝｸﾞ"));
    QCOMPARE(s.size(), QSize(508, 261));
    // The defaults shown before any settings are given.
    QCOMPARE(d.field<QComboBox>("cmbError")->currentText(), QStringLiteral("3000"));
    QCOMPARE(d.field<QComboBox>("cmbCorrect")->currentText(), QStringLiteral("1000"));
    for (QLineEdit *field :
         {d.field<QLineEdit>("txtHN"), d.field<QLineEdit>("txtMail"), d.field<QLineEdit>("txtURL")}) {
        QVERIFY(field->text().isEmpty());
        QCOMPARE(field->maxLength(), 32767); // Qt's default: no limit of our own
    }
    // Both combos offer the same twelve times in this order; enterAndEscDoNotClose relies on the
    // count of 12.
    const QStringList times = {"250",  "500",  "750",  "1000", "1500", "2000",
                               "2500", "3000", "3500", "4000", "4500", "5000"};
    for (QComboBox *combo : {d.field<QComboBox>("cmbError"), d.field<QComboBox>("cmbCorrect")}) {
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        QCOMPARE(items, times);
    }
    QCOMPARE(d.field<QPushButton>("btnOK")->text(), QStringLiteral("&OK"));
    QCOMPARE(d.field<QPushButton>("btnCancel")->text(), QStringLiteral("&Cancel"));
    QCOMPARE(d.field<QPushButton>("btnHelp")->text(), QStringLiteral("&Help"));
    QCOMPARE(d.field<QPushButton>("btnHelp")->cursor().shape(), Qt::WhatsThisCursor);

    // Tab order: the two display times, then the three identity fields.
    const QList<QWidget *> fields{d.field<QComboBox>("cmbError"), d.field<QComboBox>("cmbCorrect"),
                                  d.field<QLineEdit>("txtHN"), d.field<QLineEdit>("txtMail"),
                                  d.field<QLineEdit>("txtURL")};
    QList<QWidget *> order;
    QWidget *w = d.field<QComboBox>("cmbError");
    // Walks the focus chain from the first combo, keeping the first visit of each listed field;
    // the 100-step cap ends the loop if some field is never reached, so the compare fails instead
    // of hanging.
    for (int steps = 0; steps < 100 && order.size() < fields.size(); ++steps, w = w->nextInFocusChain())
        if (fields.contains(w) && !order.contains(w))
            order << w;
    QCOMPARE(order, fields);
    // Building and laying out the dialog requests nothing.
    QVERIFY(d.calls.isEmpty());
}

void TestSetting::keyFilter_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QList<int>>("keys"); // Qt keys, or characters for text keys
    QTest::addColumn<QString>("expected");

    using K = QList<int>;
    QTest::newRow("letter refused in cmbError") << "cmbError"
                                                << "3000" << 4 << K{'a'} << "3000";
    QTest::newRow("letter refused in cmbCorrect") << "cmbCorrect"
                                                  << "1000" << 4 << K{'x'} << "1000";
    QTest::newRow("space and minus refused") << "cmbError"
                                             << "12" << 2 << K{' ', '-', '.'} << "12";
    QTest::newRow("full-width digit refused") << "cmbCorrect"
                                              << "1" << 1 << K{0xFF11} << "1";
    // Cursor at 1 in "3000": "5" then "7" go in after the 3, giving "357000".
    QTest::newRow("digits inserted at the cursor") << "cmbError"
                                                   << "3000" << 1 << K{'5', '7'} << "357000";
    QTest::newRow("digits in cmbCorrect") << "cmbCorrect"
                                          << "" << 0 << K{'2', '0', '0'} << "200";
    QTest::newRow("backspace deletes in cmbError") << "cmbError"
                                                   << "3000" << 4 << K{Qt::Key_Backspace} << "300";
    // The table expects Backspace to leave cmbCorrect unchanged while Delete at position 0 removes
    // its first digit, so the two combos are not filtered alike.
    QTest::newRow("backspace does nothing in cmbCorrect") << "cmbCorrect"
                                                          << "1000" << 4 << K{Qt::Key_Backspace} << "1000";
    QTest::newRow("delete works in cmbCorrect") << "cmbCorrect"
                                                << "1000" << 0 << K{Qt::Key_Delete} << "000";
    // Two Left presses from the end of "100" put the cursor after the 1, so 9 gives "1900".
    QTest::newRow("arrows move, digits follow") << "cmbCorrect"
                                                << "100" << 3 << K{Qt::Key_Left, Qt::Key_Left, '9'} << "1900";
    QTest::newRow("zero accepted") << "cmbError"
                                   << "" << 0 << K{'0'} << "0";
    // The three text fields get no filter: letters, space, minus and a non-ASCII character all go
    // in.
    QTest::newRow("text fields take everything")
        << "txtHN"
        << "" << 0 << K{'a', ' ', '-', 0x82A0} << QString::fromUtf16(u"a -\u82A0");
    QTest::newRow("backspace in a text field") << "txtURL"
                                               << "ab" << 2 << K{Qt::Key_Backspace} << "a";
}

void TestSetting::keyFilter()
{
    QFETCH(QString, field);
    QFETCH(QString, start);
    QFETCH(int, cursor);
    QFETCH(QList<int>, keys);
    QFETCH(QString, expected);

    Dialog d;
    d.show();
    QWidget *target = d.setting.findChild<QWidget *>(field);
    QLineEdit *edit = qobject_cast<QLineEdit *>(target);
    // A combo is driven through its line edit, whose text and cursor the test sets and reads; a
    // plain field is its own edit.
    if (auto *combo = qobject_cast<QComboBox *>(target)) {
        combo->setEditText(start);
        edit = combo->lineEdit();
    } else {
        edit->setText(start);
    }
    target->setFocus();
    edit->setCursorPosition(cursor);
    for (int key : keys) {
        // Qt's special key codes start at Key_Escape, above every character code in the table, so
        // codes below it are sent as text with Key_unknown, the way a typed character arrives.
        if (key >= Qt::Key_Escape)
            QTest::keyClick(target, Qt::Key(key));
        else // a typed character: the key event carries it as text
            QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(QChar(key)), Qt::NoModifier);
    }
    QCOMPARE(edit->text(), expected);
}

void TestSetting::listChoiceSetsText()
{
    Dialog d;
    // Choosing a list entry by index must put its text in the edit field.
    d.field<QComboBox>("cmbCorrect")
        ->setCurrentIndex(d.field<QComboBox>("cmbCorrect")->findText(QStringLiteral("250")));
    QCOMPARE(d.field<QComboBox>("cmbCorrect")->currentText(), QStringLiteral("250"));
}

void TestSetting::typedValues()
{
    Dialog d;
    d.show();
    // The first value lands in cmbError and the last in txtURL; the second, "x", is no number, so
    // rightDisplayMs gives kRightDisplayFallback instead.
    const GameSettings given{"500", "x", "はな", "a@example.com", "http://example.com/"};
    d.setting.setSettings(given);
    QCOMPARE(d.field<QComboBox>("cmbError")->currentText(), QStringLiteral("500"));
    QCOMPARE(d.field<QLineEdit>("txtURL")->text(), QStringLiteral("http://example.com/"));
    QCOMPARE(d.setting.settings().wrongDisplayMs(), 500);
    QCOMPARE(d.setting.settings().rightDisplayMs(), TSetting::kRightDisplayFallback);

    // What the player types is what the dialog gives back.
    QLineEdit *mail = d.field<QLineEdit>("txtMail");
    mail->setFocus();
    // end(false) moves the cursor to the end without selecting, so the typed keys append rather
    // than replace.
    mail->end(false);
    QTest::keyClicks(mail, QStringLiteral(".jp"));
    GameSettings expected = given;
    expected.mail += QStringLiteral(".jp");
    // Only the texts are compared; the display times were checked above.
    QCOMPARE(d.setting.settings().texts(), expected.texts());
}

void TestSetting::buttons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<bool>("stillOpen");
    QTest::addColumn<int>("result");
    QTest::newRow("OK saves and closes") << "btnOK" << QStringList{"save"} << false << int(QDialog::Accepted);
    QTest::newRow("Cancel closes") << "btnCancel" << QStringList{} << false << int(QDialog::Rejected);
    // The -1 is never compared: a dialog that stays open emits no finished.
    QTest::newRow("Help opens topic 5") << "btnHelp" << QStringList{"help 5"} << true << -1;
    // An empty button name makes the test close the window directly instead of clicking.
    QTest::newRow("close box acts like Cancel") << "" << QStringList{} << false << int(QDialog::Rejected);
}

void TestSetting::buttons()
{
    QFETCH(QString, button);
    QFETCH(QStringList, calls);
    QFETCH(bool, stillOpen);
    QFETCH(int, result);

    Dialog d;
    d.show();
    // Created after show, so it records only the emission the click or close below causes.
    QSignalSpy finished(&d.setting, &QDialog::finished);
    // Edited before closing, to check the edit survives whichever way the dialog ends.
    d.field<QLineEdit>("txtHN")->setText(QStringLiteral("はな"));
    if (button.isEmpty())
        d.setting.close();
    else
        QTest::mouseClick(d.setting.findChild<QPushButton *>(button), Qt::LeftButton);
    QCOMPARE(d.calls, calls);
    QCOMPARE(d.setting.isVisible(), stillOpen);
    if (!stillOpen)
        QCOMPARE(finished.first().first().toInt(), result);
    // Whatever closed it, the fields keep the edits: they are the live settings.
    QCOMPARE(d.field<QLineEdit>("txtHN")->text(), QStringLiteral("はな"));
}

void TestSetting::failedSaveKeepsDialogOpen()
{
    // Captures the message boxes requested while it lives; their texts and requests are read
    // below.
    MessageBoxRecorder boxes;
    Dialog d;
    d.saveFails = true;
    d.show();
    QTest::mouseClick(d.field<QPushButton>("btnOK"), Qt::LeftButton);
    QCOMPARE(boxes.texts(), QStringList{"書けません"});
    QCOMPARE(boxes.requests().first().icon, MsgIcon::Error);
    // The failed save must not close the dialog, so the player can retry.
    QVERIFY(d.setting.isVisible());
}

void TestSetting::pastedLineBreaksBecomeSpaces_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("kept");
    // CR and LF each become a space, so CR LF leaves two.
    QTest::newRow("handle name, CR LF") << "txtHN"
                                        << "はな\r\nm@example.org"
                                        << "はな  m@example.org";
    QTest::newRow("mail, LF and TAB") << "txtMail"
                                      << "a\nb\tc"
                                      << "a b c";
    QTest::newRow("home page, lone CR") << "txtURL"
                                        << "http://x/\r"
                                        << "http://x/ ";
    // insert goes around key events, so the digit filter does not apply and the spaces stay in the
    // display time.
    QTest::newRow("display time") << "cmbError"
                                  << "30\r\n00"
                                  << "30  00";
}

// A line break pasted into a field would end up in setting.dat and shift
// every later line: it becomes a space as it is pasted.
void TestSetting::pastedLineBreaksBecomeSpaces()
{
    QFETCH(QString, field);
    QFETCH(QString, pasted);
    QFETCH(QString, kept);
    Dialog d;
    QWidget *widget = d.setting.findChild<QWidget *>(field);
    auto *edit = qobject_cast<QLineEdit *>(widget);
    if (auto *combo = qobject_cast<QComboBox *>(widget))
        edit = combo->lineEdit();
    QVERIFY(edit);
    // Starts from an empty field so the result is the pasted text alone.
    edit->clear();
    edit->insert(pasted); // what a paste does
    QCOMPARE(edit->text(), kept);
}

void TestSetting::enterAndEscDoNotClose()
{
    Dialog d;
    d.show();
    // The casts give the initializer list one element type.
    for (QWidget *field : {static_cast<QWidget *>(d.field<QComboBox>("cmbError")),
                           static_cast<QWidget *>(d.field<QLineEdit>("txtHN"))}) {
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Return);
        QTest::keyClick(field, Qt::Key_Enter);
        QTest::keyClick(field, Qt::Key_Escape);
    }
    // Neither Return, Enter nor Escape may close the dialog or send a request, from a combo or
    // from a text field.
    QVERIFY(d.setting.isVisible());
    QVERIFY(d.calls.isEmpty());
    QCOMPARE(d.field<QComboBox>("cmbError")->count(), 12); // Enter adds no item
}

void TestSetting::accelerators_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<bool>("stillOpen");
    QTest::newRow("Alt+O") << int(Qt::Key_O) << QStringList{"save"} << false;
    QTest::newRow("Alt+C") << int(Qt::Key_C) << QStringList{} << false;
    QTest::newRow("Alt+H") << int(Qt::Key_H) << QStringList{"help 5"} << true;
}

void TestSetting::accelerators()
{
    QFETCH(int, key);
    QFETCH(QStringList, calls);
    QFETCH(bool, stillOpen);
    Dialog d;
    d.show();
    d.field<QComboBox>("cmbCorrect")->setFocus(); // the key filter does not swallow accelerators
    // Sent to the dialog with Alt, matching the &O, &C and &H in the button texts.
    QTest::keyClick(&d.setting, Qt::Key(key), Qt::AltModifier);
    // An accelerator presses its button as an animated click.
    QTRY_COMPARE(d.setting.isVisible(), stillOpen);
    // The call list is polled too, since the save or help request follows the delayed click.
    QTRY_COMPARE(d.calls, calls);
}

QTEST_MAIN(TestSetting)
#include "tst_setting.moc"
