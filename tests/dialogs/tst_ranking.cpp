/*
 * Drives the ranking dialog, TRanking, the way a player would. It opens on a program folder's
 * log.dat, lists the results for a chosen question count, takes a handle, mail, address and
 * comment, and sends the chosen row by FTP. Each test builds a Visit, which writes the log,
 * records every message box and opened address, and opens the dialog. init puts in a fake internet
 * state and empties the server's ranking folder, and cleanup removes the fake. Sending goes either
 * to the FtpServerProcess started once for the whole run or to a ScriptedServer that plays a set
 * dialogue.
 */
#include "FtpServerProcess.h"
#include "ScriptedServer.h"
#include "TestSupport.h"
#include "core/RankingServer.h"
#include "core/ScoreLog.h"
#include "core/Sjis.h"
#include "dialogs/frmRanking.h"
#include "platform/ErrorDisplay.h"
#include "platform/InternetState.h"
#include "platform/ShellOpen.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QNetworkInformation>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>

#include <unistd.h>

namespace {

// The default log of every Visit holds only this entry, so row 0 under count 50 is this entry.
const ScoreLogEntry Example{"50", "1200", "01:23`45", "48", "12"};
// This is the server folder the records land in; remoteFile places it under m_serverRoot and names
// the file after the count.
const QString RemoteFolder = QStringLiteral("/home/master/public_html/ranking");

QByteArray logLine(const QString &count, const QString &score)
{
    return scoreLogLine({count, score, "00:10`00", "5", "2"});
}

// The same line with a checksum that no longer matches.
QByteArray spoiled(const QByteArray &line)
{
    // Keeping everything through the last comma and putting 1 as the checksum surely spoils the
    // line, since the checksum of any text holding a comma is at least 2 × 44 = 88.
    return line.left(line.lastIndexOf(',') + 1) + "1";
}

QByteArray logOf(const QList<QByteArray> &lines)
{
    QByteArray bytes;
    for (const QByteArray &line : lines)
        bytes += line + "\r\n";
    return bytes;
}

// A message box as "icon buttons: text": icon - (none), i (information),
// ? (confirmation), x (error); buttons ok, yn, yc.
QString describe(const MessageRequest &request)
{
    // Both arrays are indexed by the enum values, so their order has to follow the order of the
    // icon and button enums.
    const char *icons[] = {"-", "!", "x", "i", "?"};
    const char *buttons[] = {"ok", "yn", "yc"};
    return QStringLiteral("%1 %2: %3")
        .arg(QLatin1String(icons[int(request.icon)]), QLatin1String(buttons[int(request.buttons)]), request.text);
}

QStringList describeAll(const QList<MessageRequest> &requests)
{
    QStringList all;
    for (const MessageRequest &request : requests)
        all.append(describe(request));
    return all;
}

const QString Confirm = QStringLiteral(
    "i yc: データを送信します。よろしいですか？記入漏れなどがないか確認してから送って下さい。");
const QString Completed = QStringLiteral("i yn: 登録が完了しました。ページへジャンプしますか？");
const QString OfflineQuestion = QStringLiteral(
    "? yc: ｲﾝﾀｰﾈｯﾄには接続されていますが、ｵﾌﾗｲﾝで作業しています。ｵﾝﾗｲﾝに切り替えますか？");

// One opening of the ranking dialog on a program folder of its own.
struct Visit
{
    // Members are destroyed in reverse order, so the dialog goes before the recorder and before
    // the folder it was opened on.
    QTemporaryDir folder;
    // The recorder is constructed before the dialog, so boxes shown while OpenScoreLog runs are
    // recorded too.
    MessageBoxRecorder boxes;
    QStringList opened;
    std::unique_ptr<TRanking> dialog;
    bool opens = false;

    // A null `log` leaves log.dat missing.
    explicit Visit(const QByteArray &log = logOf({scoreLogLine(Example)}))
    {
        // A null array means no file, while an empty but non-null one, such as QByteArray(""),
        // writes an empty log.dat.
        if (!log.isNull())
            writeFile(appDir() + QStringLiteral("log.dat"), log);
        // The opener captures this; the destructor clears it so nothing calls into a Visit that is
        // gone.
        setAddressOpener([this](const QString &address) { opened.append(address); });
        dialog = std::make_unique<TRanking>(appDir());
        // opens keeps what OpenScoreLog returned, which is false in the missing-log case.
        opens = dialog->OpenScoreLog();
    }
    ~Visit() { setAddressOpener({}); }

    QString appDir() const { return folder.path() + QLatin1Char('/'); }
    QString tempFile() const { return appDir() + QStringLiteral("_temp.dat"); }
    QStringList items() const
    {
        QStringList texts;
        for (int k = 0; k < control<QComboBox>(*dialog, "cmbMondai")->count(); ++k)
            texts.append(control<QComboBox>(*dialog, "cmbMondai")->itemText(k));
        return texts;
    }
    QStringList row(int r) const
    {
        const QAbstractItemModel *model = control<QTableView>(*dialog, "lsRanking")->model();
        QStringList texts;
        for (int c = 0; c < model->columnCount(); ++c)
            texts.append(model->index(r, c).data().toString());
        return texts;
    }
    QStringList scores() const
    {
        QStringList texts;
        for (int r = 0; r < control<QTableView>(*dialog, "lsRanking")->model()->rowCount(); ++r)
            texts.append(row(r).first());
        return texts;
    }
    int selectedRow() const
    {
        const auto rows = control<QTableView>(*dialog, "lsRanking")->selectionModel()->selectedRows();
        return rows.isEmpty() ? -1 : rows.first().row();
    }
    void fillIn(int r, const QString &handle, const QString &mail = {}, const QString &url = {},
                const QString &comment = {})
    {
        // A negative row leaves the table's selection as it is, for tests that want no row chosen.
        if (r >= 0)
            control<QTableView>(*dialog, "lsRanking")->selectRow(r);
        control<QLineEdit>(*dialog, "txtHN")->setText(handle);
        control<QLineEdit>(*dialog, "txtMail")->setText(mail);
        control<QLineEdit>(*dialog, "txtURL")->setText(url);
        control<QPlainTextEdit>(*dialog, "memComment")->setPlainText(comment);
    }
    void pointAt(quint16 port)
    {
        // Sends go to loopback at the given port instead of the ranking server; port 1 is used
        // where no connection may be made.
        dialog->setRankingHost(QStringLiteral("127.0.0.1"));
        control<TFtpClient>(*dialog, "FtpClient1")->Port = port;
    }
};

} // namespace

// The ranking dialog: opening on the score log, the list, the comment box,
// the refusals, and sending to a real FTP server on loopback.
class TestRanking : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void layout();
    void opening_data();
    void opening();
    void rowHoldsTheLogFields();
    void choosingACountRefillsFromTheFile();
    void typingIntoTheCountIsRefused();
    void pastedLineBreaksBecomeSpaces();
    void commentLimit_data();
    void commentLimit();
    void typingAtTheCommentLimit();
    void refusals_data();
    void refusals();
    void helpAndCancel();
    void internetStateFromThePlatform();

    void record_data();
    void record();
    void twoSendsInOneVisit();
    void goesOnlineBeforeSending();
    void refusedLoginKeepsTheEntries();
    void refusedAppendRemovesTheTemporaryFile();
    void temporaryFileLinkIsNotFollowed();
    void outsideTextShownAsWritten_data();
    void outsideTextShownAsWritten();
    void closingDuringASubmission_data();
    void closingDuringASubmission();

private:
    QString remoteFile(const QString &name = QStringLiteral("50.log")) const
    {
        return m_serverRoot.path() + RemoteFolder + QLatin1Char('/') + name;
    }

    QTemporaryDir m_serverRoot;
    std::unique_ptr<FtpServerProcess> m_server;
};

void TestRanking::initTestCase()
{
    installErrorDisplay();
    // mid(1) drops the leading slash, so the folder is made under the server root rather than at
    // the top of the file system.
    QVERIFY(QDir(m_serverRoot.path()).mkpath(RemoteFolder.mid(1)));
    m_server = std::make_unique<FtpServerProcess>(m_serverRoot.path());
    // A port of 0 means the server did not start, and its error text is shown with the failure.
    QVERIFY2(m_server->port() != 0, qPrintable(m_server->error()));
}

void TestRanking::init()
{
    // The machine counts as connected and online unless a test says otherwise.
    setInternetState({[] { return true; }, [] { return false; }, [] { return 0; }});
    // A test may remove the ranking folder, so it is made again here, and any record files left
    // from an earlier test are deleted.
    QDir ranking(m_serverRoot.path() + RemoteFolder);
    ranking.mkpath(QStringLiteral("."));
    for (const QString &name : ranking.entryList(QDir::Files))
        ranking.remove(name);
}

void TestRanking::cleanup()
{
    // An empty state lets the platform answer again, which internetStateFromThePlatform relies on.
    setInternetState({});
}

void TestRanking::layout()
{
    Visit visit;
    TRanking &d = *visit.dialog;
    QCOMPARE(d.windowTitle(), QStringLiteral("ｲﾝﾀｰﾈｯﾄﾗﾝｷﾝｸﾞ"));
    QCOMPARE(d.pos(), QPoint(214, 149));
    QCOMPARE(d.size(), QSize(759, 353));
    QCOMPARE(control<QTableView>(d, "lsRanking")->geometry(), QRect(24, 56, 345, 278));
    QCOMPARE(control<QPlainTextEdit>(d, "memComment")->geometry(), QRect(417, 193, 304, 78));
    const QHeaderView *header = control<QTableView>(d, "lsRanking")->horizontalHeader();
    const QStringList captions = {"点数", "時間", "正解数", "ｺﾝﾎﾞ"};
    const int widths[] = {100, 100, 75, 50};
    for (int c = 0; c < 4; ++c) {
        QCOMPARE(control<QTableView>(d, "lsRanking")->model()->headerData(c, Qt::Horizontal).toString(), captions[c]);
        QCOMPARE(header->sectionSize(c), widths[c]);
    }
    // Header clicks do nothing, so the rows stay in file order.
    QVERIFY(!header->sectionsClickable());
    QCOMPARE(control<QTableView>(d, "lsRanking")->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(control<QTableView>(d, "lsRanking")->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(control<QTableView>(d, "lsRanking")->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(control<QPushButton>(d, "btnOK")->text(), QStringLiteral("送信(&S)"));
    QCOMPARE(control<QPushButton>(d, "btnCancel")->text(), QStringLiteral("ｷｬﾝｾﾙ(&C)"));
    QCOMPARE(control<QPushButton>(d, "btnHelp")->text(), QStringLiteral("ﾍﾙﾌﾟ(&H)"));
    for (QPushButton *button :
         {control<QPushButton>(d, "btnOK"), control<QPushButton>(d, "btnCancel"), control<QPushButton>(d, "btnHelp")})
        QVERIFY(!button->autoDefault()); // Enter in an edit does not send

    // The client as the ranking server wants it.
    const TFtpClient &ftp = *control<TFtpClient>(d, "FtpClient1");
    // The client's settings are compared with rankingServer(), so the dialog follows whatever that
    // server description holds.
    QCOMPARE(d.RankingHost(), rankingServer().host);
    QCOMPARE(d.RankingPage(), rankingServer().page);
    QCOMPARE(ftp.Port, rankingServer().port);
    QCOMPARE(ftp.TimeOut, 50000);
    QCOMPARE(ftp.Passive, rankingServer().passive); // the build option, on unless chosen off
    QCOMPARE(ftp.ReportLevel, 0);
    QCOMPARE(ftp.ParseList, false);
    QCOMPARE(ftp.ProxyPort, 0);
    QVERIFY(ftp.Proxy.isEmpty());
    QCOMPARE(ftp.FirewallType, FTUser);
    QCOMPARE(ftp.FWAuthenticate, false);
    QVERIFY(bool(ftp.OnSuccess));
}

void TestRanking::opening_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QStringList>("scores");

    // A missing log refuses to open, and an empty one opens but says so; in both cases the count
    // box holds no items yet still shows 50.
    QTest::newRow("missing") << QByteArray() << false << QStringList{"データが見つかりませんでした。"} << QStringList()
                             << "50" << QStringList();
    QTest::newRow("empty") << QByteArray("") << true << QStringList{"データがありませんでした。"} << QStringList()
                           << "50" << QStringList();
    // Counts are offered once each in order of first appearance, the first one is chosen, and its
    // rows appear in file order; no row starts selected.
    QTest::newRow("50, 10, 50") << logOf({logLine("50", "100"), logLine("10", "200"), logLine("50", "300")}) << true
                                << QStringList() << QStringList{"50", "10"} << "50" << QStringList{"100", "300"};
    // Counts from lines with bad checksums are still offered, so the first count, 20, can show no
    // rows at all.
    QTest::newRow("bad checksums hidden, their counts offered")
        << logOf({spoiled(logLine("20", "100")), logLine("50", "200"), spoiled(logLine("50", "300"))}) << true
        << QStringList() << QStringList{"20", "50"} << "20" << QStringList();
    QTest::newRow("a line without a comma offers an empty count")
        << logOf({"garbage", logLine("50", "100")}) << true << QStringList() << QStringList{"", "50"} << ""
        << QStringList();
}

void TestRanking::opening()
{
    QFETCH(QByteArray, log);
    QFETCH(bool, opens);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, items);
    QFETCH(QString, count);
    QFETCH(QStringList, scores);

    Visit visit(log);
    QCOMPARE(visit.opens, opens);
    QCOMPARE(visit.boxes.texts(), messages);
    for (const MessageRequest &request : visit.boxes.requests())
        QCOMPARE(request.caption, QStringLiteral("Nirvelle")); // plain notices
    QCOMPARE(visit.items(), items);
    QCOMPARE(control<QComboBox>(*visit.dialog, "cmbMondai")->currentText(), count);
    QCOMPARE(visit.scores(), scores);
    QCOMPARE(visit.selectedRow(), -1);
}

void TestRanking::rowHoldsTheLogFields()
{
    Visit visit;
    // The row shows score, time, correct answers and combo; the count itself is not a column.
    QCOMPARE(visit.row(0), (QStringList{"1200", "01:23`45", "48", "12"}));
}

void TestRanking::choosingACountRefillsFromTheFile()
{
    const QString log = QStringLiteral("log.dat");
    Visit visit(logOf({logLine("50", "100"), logLine("10", "200"), spoiled(logLine("20", "300"))}));
    QCOMPARE(visit.items(), (QStringList{"50", "10", "20"}));

    // A result saved meanwhile shows at the next choice: the file is read afresh.
    QFile file(visit.appDir() + log);
    QVERIFY(file.open(QIODevice::Append));
    // The line is appended to log.dat after the dialog has opened.
    file.write(logLine("10", "400") + "\r\n");
    file.close();

    control<QTableView>(*visit.dialog, "lsRanking")->selectRow(0);
    control<QComboBox>(*visit.dialog, "cmbMondai")->setCurrentIndex(1);
    QCOMPARE(visit.scores(), (QStringList{"200", "400"}));
    // Choosing a new count also clears the row selection.
    QCOMPARE(visit.selectedRow(), -1);
    control<QComboBox>(*visit.dialog, "cmbMondai")->setCurrentIndex(2);
    QCOMPARE(visit.scores(), QStringList());
    control<QComboBox>(*visit.dialog, "cmbMondai")->setCurrentIndex(0);
    QCOMPARE(visit.scores(), QStringList{"100"});
    QVERIFY(visit.boxes.requests().isEmpty());
}

void TestRanking::typingIntoTheCountIsRefused()
{
    Visit visit(logOf({logLine("50", "100"), logLine("10", "200")}));
    QComboBox *count = control<QComboBox>(*visit.dialog, "cmbMondai");
    QTest::keyClicks(count, QStringLiteral("10"));
    // Keys typed into the box or its line edit are dropped: the text stays 50, the first item
    // stays chosen and no item is added.
    QTest::keyClicks(count->lineEdit(), QStringLiteral("1"));
    QTest::keyClick(count->lineEdit(), Qt::Key_Backspace);
    QCOMPARE(count->currentText(), QStringLiteral("50"));
    QCOMPARE(count->currentIndex(), 0);
    QCOMPARE(count->count(), 2);
    QCOMPARE(visit.scores(), QStringList{"100"});

    // Choosing with the arrow keys is no typing: it refills.
    QTest::keyClick(count, Qt::Key_Down);
    QCOMPARE(count->currentText(), QStringLiteral("10"));
    QCOMPARE(visit.scores(), QStringList{"200"});
}

// The identity fields stay on one line as they are edited (the comment box
// is the one that takes line breaks).
void TestRanking::pastedLineBreaksBecomeSpaces()
{
    Visit visit;
    for (const char *name : {"txtHN", "txtMail", "txtURL"}) {
        auto *edit = control<QLineEdit>(*visit.dialog, name);
        edit->clear();
        edit->insert(QStringLiteral("a\r\nb\tc\rd"));
        // Each CR, LF and tab becomes one space, so the pasted CR LF between a and b leaves two
        // spaces.
        QCOMPARE(edit->text(), QStringLiteral("a  b c d"));
    }
}

void TestRanking::commentLimit_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("after");

    // The comment holds at most 255 bytes: each character counts its code page 932 size, a line
    // break counts two, and a character the code page cannot hold counts one.
    const QString a253(253, u'a'), a254(254, u'a');
    QTest::newRow("fits") << "abc" << 3 << "def"
                          << "abcdef";
    QTest::newRow("long paste cut") << "" << 0 << QString(300, u'x') << QString(255, u'x');
    QTest::newRow("line break counts two") << a253 << 253 << "\nb" << a253 + "\n";
    // With 254 bytes used, neither a line break nor a two-byte character fits; with 253, one
    // two-byte character does, so of あい only あ goes in.
    QTest::newRow("no room for a break") << a254 << 254 << "\n" << a254;
    QTest::newRow("no room for a double-byte character") << a254 << 254 << "あい" << a254;
    QTest::newRow("double-byte character fits") << a253 << 253 << "あい" << a253 + "あ";
    // The emoji cannot be encoded and counts as one byte, so one of the two fits after 254 bytes.
    QTest::newRow("unmappable character is one byte") << a254 << 254 << "😀😀" << a254 + "😀";
    // 200 bytes are already there, so only 55 of the 100 pasted characters go in, and the text
    // after the cursor is kept.
    QTest::newRow("paste in the middle keeps the end")
        << QString(100, u'a') + QString(100, u'z') << 100 << QString(100, u'b')
        << QString(100, u'a') + QString(55, u'b') + QString(100, u'z');
}

void TestRanking::commentLimit()
{
    QFETCH(QString, before);
    QFETCH(int, position);
    QFETCH(QString, pasted);
    QFETCH(QString, after);

    Visit visit;
    QPlainTextEdit *memo = control<QPlainTextEdit>(*visit.dialog, "memComment");
    memo->setPlainText(before);
    QTextCursor cursor = memo->textCursor();
    cursor.setPosition(position);
    memo->setTextCursor(cursor);
    memo->insertPlainText(pasted);
    QCOMPARE(memo->toPlainText(), after);
    QVERIFY(sjis::encode(after).size() + after.count(u'\n') <= 255);
}

void TestRanking::typingAtTheCommentLimit()
{
    Visit visit;
    QPlainTextEdit *memo = control<QPlainTextEdit>(*visit.dialog, "memComment");
    // The break counts two, so 100 + 2 + 153 fills the limit, and both the letter and the Return
    // below are refused.
    const QString full = QString(100, u'a') + u'\n' + QString(153, u'b'); // 255 bytes
    memo->setPlainText(full);
    memo->moveCursor(QTextCursor::End);
    QTest::keyClicks(memo, QStringLiteral("c"));
    QTest::keyClick(memo, Qt::Key_Return);
    QCOMPARE(memo->toPlainText(), full);

    // Room made by deleting is room to type again.
    QTest::keyClick(memo, Qt::Key_Backspace);
    QTest::keyClicks(memo, QStringLiteral("cd"));
    // Backspace frees one byte, so of cd only c goes in.
    QCOMPARE(memo->toPlainText(), full.chopped(1) + u'c');
    // A setting over the limit is cut too.
    memo->setPlainText(QString(256, u'e'));
    QCOMPARE(memo->toPlainText(), QString(255, u'e'));
}

void TestRanking::refusals_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("handle");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("offline");
    QTest::addColumn<int>("attempt");
    QTest::addColumn<QStringList>("answers"); // "cancel" for a box answered Cancel
    QTest::addColumn<QStringList>("boxes");

    const QByteArray log = logOf({scoreLogLine(Example)});
    const QString noRow = QStringLiteral("- ok: 登録するリストが選択されておりません。");
    const QString noHandle = QStringLiteral("- ok: 登録の際にハンドルネームは必須です！");

    // The rows show the order of checks: a row must be chosen before the handle is looked at, the
    // handle must then be present and encodable, the count must be digits, and only then comes the
    // confirmation.
    QTest::newRow("no row") << log << -1 << "hana" << true << false << 0 << QStringList() << QStringList{noRow};
    QTest::newRow("no row before no handle")
        << log << -1 << "" << true << false << 0 << QStringList() << QStringList{noRow};
    // The empty log's notice from the opening stays first among the recorded boxes.
    QTest::newRow("empty log") << QByteArray("") << -1 << "hana" << true << false << 0 << QStringList()
                               << QStringList{"- ok: データがありませんでした。", noRow};
    QTest::newRow("no handle") << log << 0 << "" << true << false << 0 << QStringList() << QStringList{noHandle};
    QTest::newRow("handle code page 932 cannot hold")
        << log << 0 << QStringLiteral("caf\u00E9") << true << false << 0 << QStringList()
        << QStringList{QStringLiteral("- ok: ﾊﾝﾄﾞﾙﾈｰﾑの文字「\u00E9」(U+00E9) は Shift-JIS で表せないため、"
                                      "保存も送信もできません。別の文字に替えてください。")};
    QTest::newRow("count not made of digits")
        << logOf({scoreLogLine({"5x", "1200", "01:23`45", "48", "12"})}) << 0 << "hana" << true << false << 0
        << QStringList() << QStringList{"- ok: 問題数「5x」は数字ではないため送信できません。"};
    QTest::newRow("cancel at the confirmation")
        << log << 0 << "hana" << true << false << 0 << QStringList{"cancel"} << QStringList{Confirm};
    // Rows with no scripted answers still pass the confirmation, so boxes left unanswered go
    // ahead.
    QTest::newRow("not connected") << log << 0 << "hana" << false << false << 0 << QStringList()
                                   << QStringList{Confirm, "- ok: インターネットに接続されていません。"};
    // Yes to the confirmation and Cancel to the offline question stop without trying to connect;
    // in the next row, going ahead makes the connect attempt, and its nonzero result is shown as a
    // failure.
    QTest::newRow("offline, stays offline") << log << 0 << "hana" << true << true << 0 << QStringList{"yes", "cancel"}
                                            << QStringList{Confirm, OfflineQuestion};
    QTest::newRow("offline, going online fails") << log << 0 << "hana" << true << true << 12029 << QStringList()
                                                 << QStringList{Confirm, OfflineQuestion, "- ok: 失敗しました。"};
}

void TestRanking::refusals()
{
    QFETCH(QByteArray, log);
    QFETCH(int, row);
    QFETCH(QString, handle);
    QFETCH(bool, connected);
    QFETCH(bool, offline);
    QFETCH(int, attempt);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, boxes);

    int attempts = 0;
    // connected and offline are captured by value and the attempt counter by reference, so the
    // count can be read after the click.
    setInternetState({[=] { return connected; }, [=] { return offline; },
                      [&] {
                          ++attempts;
                          return attempt;
                      }});
    Visit visit(log);
    for (const QString &answer : answers)
        visit.boxes.answerNext(answer == u"cancel" ? MsgResult::Cancel : MsgResult::Yes);
    visit.fillIn(row, handle, QStringLiteral("m@example.org"), QString(), QStringLiteral("hi"));
    visit.pointAt(1); // nothing may try to reach a server

    control<QPushButton>(*visit.dialog, "btnOK")->click();

    QCOMPARE(describeAll(visit.boxes.requests()), boxes);
    // A connect attempt is expected only when the offline question was shown and not cancelled;
    // value(1) gives an empty string when there is no second answer.
    QCOMPARE(attempts, boxes.contains(OfflineQuestion) && answers.value(1) != u"cancel" ? 1 : 0);
    // After any refusal, no temporary file is left and the client is not connected.
    QVERIFY(!QFile::exists(visit.tempFile()));
    QVERIFY(!control<TFtpClient>(*visit.dialog, "FtpClient1")->Connected());
    // Nothing the player entered is lost, and the button works again.
    QCOMPARE(visit.selectedRow(), row);
    QCOMPARE(control<QLineEdit>(*visit.dialog, "txtHN")->text(), handle);
    QCOMPARE(control<QLineEdit>(*visit.dialog, "txtMail")->text(), QStringLiteral("m@example.org"));
    QCOMPARE(control<QPlainTextEdit>(*visit.dialog, "memComment")->toPlainText(), QStringLiteral("hi"));
    QVERIFY(control<QPushButton>(*visit.dialog, "btnOK")->isEnabled());
}

void TestRanking::helpAndCancel()
{
    Visit visit;
    QList<int> topics;
    QObject::connect(visit.dialog.get(), &TRanking::helpRequested, [&](int context) { topics.append(context); });
    // The dialog is shown so that the Escape key reaches a visible window.
    visit.dialog->show();
    control<QPushButton>(*visit.dialog, "btnHelp")->click();
    // Help emits helpRequested with topic 4.
    QCOMPARE(topics, QList<int>{4});
    QTest::keyClick(visit.dialog.get(), Qt::Key_Escape); // only Cancel and the close box close it
    QVERIFY(visit.dialog->isVisible());
    control<QPushButton>(*visit.dialog, "btnCancel")->click();
    QVERIFY(!visit.dialog->isVisible());
    // Cancel closes the dialog as rejected.
    QCOMPARE(visit.dialog->result(), int(QDialog::Rejected));
}

// The platform's answer, whichever backend gives it (glib on a bare Debian
// machine): none counts as connected and online; a network with no way out
// as working offline.
void TestRanking::internetStateFromThePlatform()
{
    using Reachability = QNetworkInformation::Reachability;
    setInternetState({});
    const bool connected = isInternetConnected();
    const bool offline = isGlobalOffline();
    const QNetworkInformation *info = QNetworkInformation::instance();
    const Reachability state = info ? info->reachability() : Reachability::Unknown;
    QCOMPARE(connected, state != Reachability::Disconnected);
    QCOMPARE(offline, state == Reachability::Local || state == Reachability::Site);
    // attemptInternetConnect reports 0, meaning success, exactly when the platform does not count
    // as offline.
    QCOMPARE(attemptInternetConnect() == 0, !offline);
}

void TestRanking::record_data()
{
    QTest::addColumn<QString>("handle");
    QTest::addColumn<QString>("mail");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<QByteArray>("sent"); // after the row's four fields

    // Empty mail and address go out as 0, the comment field may be empty, and each record ends
    // with CR LF.
    QTest::newRow("example") << "hana"
                             << ""
                             << ""
                             << "" << QByteArray("hana\t0\t0\t\r\n");
    // In the comment, * becomes the full-width asterisk, bytes 0x81 0x96, a line break becomes <br
    // /> and a tab becomes a space; the identity fields keep * as typed.
    QTest::newRow("comment with an asterisk and a tab") << "hana"
                                                        << ""
                                                        << ""
                                                        << "a*b\nc\td"
                                                        << QByteArray("hana\t0\t0\ta\x81\x96"
                                                                      "b<br />c d\r\n");
    // 85 + 2 + 84 + 2 + 82 = 255 bytes; each break grows by four when sent.
    QTest::newRow("full comment with line breaks")
        << "hana"
        << ""
        << "" << QString(85, u'x') + u'\n' + QString(84, u'y') + u'\n' + QString(82, u'z')
        << "hana\t0\t0\t" + QByteArray(85, 'x') + "<br />" + QByteArray(84, 'y') + "<br />" + QByteArray(74, 'z')
            + "\r\n";
    QTest::newRow("asterisks in the identity") << "h*n"
                                               << "m*l"
                                               << "u*l"
                                               << "" << QByteArray("h*n\tm*l\tu*l\t\r\n");
    // 128 two-byte characters make 256 bytes; the handle is cut at 255, inside the last character,
    // which leaves its lead byte 0x82.
    QTest::newRow("double-byte handle cut inside a character")
        << QString(128, u'あ') << ""
        << ""
        << "" << sjis::encode(QString(127, u'あ')) + "\x82\t0\t0\t\r\n";
    // As Linux input methods type them: sent as code page 932 holds them.
    QTest::newRow("wave dash and minus sign") << QStringLiteral("はな\u301C") << ""
                                              << "" << QStringLiteral("1\u22122")
                                              << QByteArray("\x82\xCD\x82\xC8\x81\x60\t0\t0\t1\x81\x7C"
                                                            "2\r\n");
}

void TestRanking::record()
{
    QFETCH(QString, handle);
    QFETCH(QString, mail);
    QFETCH(QString, url);
    QFETCH(QString, comment);
    QFETCH(QByteArray, sent);

    Visit visit;
    visit.pointAt(m_server->port());
    TFtpClient *client = control<TFtpClient>(*visit.dialog, "FtpClient1");
    QStringList protocol;
    // ReportLevel 1 makes OnStatus receive the protocol lines, so the passive-mode reply 227 can
    // be looked for.
    client->ReportLevel = 1;
    client->OnStatus = [&](QObject *, const QString &status) { protocol.append(status); };
    visit.fillIn(0, handle, mail, url, comment);
    QCOMPARE(control<QPlainTextEdit>(*visit.dialog, "memComment")->toPlainText(),
             comment); // within the box's limit
    control<QPushButton>(*visit.dialog, "btnOK")->click();

    QCOMPARE(describeAll(visit.boxes.requests()), (QStringList{Confirm, Completed}));
    // Sent in the build's mode: passive by default, which works behind NAT.
    QCOMPARE(!protocol.filter(QRegularExpression(QStringLiteral("^227 "))).isEmpty(), rankingServer().passive);
    // The server file starts with score*time, then correct answers and combo, separated by tabs,
    // before the identity fields.
    QCOMPARE(readFile(remoteFile()), "1200*01:23`45\t48\t12\t" + sent);
    QVERIFY(!QFile::exists(visit.tempFile()));
    // Going ahead at the completion question opens the ranking page once.
    QCOMPARE(visit.opened, QStringList{rankingServer().page});
}

void TestRanking::twoSendsInOneVisit()
{
    Visit visit(logOf({scoreLogLine(Example), logLine("50", "900")}));
    visit.pointAt(m_server->port());
    int logins = 0;
    // Counting logins shows that the second send reuses the first send's connection.
    control<TFtpClient>(*visit.dialog, "FtpClient1")->OnLogin = [&](QObject *) { ++logins; };

    // While the completion question is up, the record is already on the
    // server and a second press does nothing.
    QByteArrayList remoteAtQuestion;
    visit.boxes.whileShowing([&](const MessageRequest &request) {
        if (describe(request) != Completed)
            return;
        remoteAtQuestion.append(readFile(remoteFile()));
        QVERIFY(!control<QPushButton>(*visit.dialog, "btnOK")->isEnabled());
        control<QPushButton>(*visit.dialog, "btnOK")->click();
    });
    // Answers are given in box order: yes to send, no to the page, yes to send again, yes to the
    // page.
    visit.boxes.answerNext(MsgResult::Yes);
    visit.boxes.answerNext(MsgResult::No); // no page after the first
    visit.boxes.answerNext(MsgResult::Yes);
    visit.boxes.answerNext(MsgResult::Yes);

    visit.fillIn(0, QStringLiteral("hana"));
    control<QPushButton>(*visit.dialog, "btnOK")->click();
    QCOMPARE(visit.opened, QStringList());
    control<QTableView>(*visit.dialog, "lsRanking")->selectRow(1);
    control<QPushButton>(*visit.dialog, "btnOK")->click();

    const QByteArray first = "1200*01:23`45\t48\t12\thana\t0\t0\t\r\n";
    const QByteArray second = "900*00:10`00\t5\t2\thana\t0\t0\t\r\n";
    QCOMPARE(describeAll(visit.boxes.requests()), (QStringList{Confirm, Completed, Confirm, Completed}));
    QCOMPARE(remoteAtQuestion, (QByteArrayList{first, first + second}));
    QCOMPARE(readFile(remoteFile()), first + second);
    // There is one login for two sends, and the connection stays open after the second.
    QCOMPARE(logins, 1);
    QVERIFY(control<TFtpClient>(*visit.dialog, "FtpClient1")->Connected());
    QCOMPARE(visit.opened, QStringList{rankingServer().page});
    QVERIFY(control<QPushButton>(*visit.dialog, "btnOK")->isEnabled());
}

void TestRanking::goesOnlineBeforeSending()
{
    int attempts = 0;
    setInternetState({[] { return true; }, [] { return true; },
                      [&] {
                          ++attempts;
                          return 0;
                      }});
    Visit visit;
    visit.pointAt(m_server->port());
    visit.fillIn(0, QStringLiteral("hana"));
    control<QPushButton>(*visit.dialog, "btnOK")->click();
    QCOMPARE(describeAll(visit.boxes.requests()), (QStringList{Confirm, OfflineQuestion, Completed}));
    QCOMPARE(attempts, 1);
    QCOMPARE(readFile(remoteFile()), QByteArray("1200*01:23`45\t48\t12\thana\t0\t0\t\r\n"));
}

void TestRanking::refusedLoginKeepsTheEntries()
{
    QTemporaryDir root;
    // This server wants another password, so the login is refused with 530.
    FtpServerProcess server(root.path(), {QStringLiteral("--password"), QStringLiteral("another")});
    QVERIFY2(server.port() != 0, qPrintable(server.error()));
    Visit visit;
    visit.pointAt(server.port());
    visit.fillIn(0, QStringLiteral("hana"), QStringLiteral("m@example.org"), QStringLiteral("http://h/"),
                 QStringLiteral("hello"));
    control<QPushButton>(*visit.dialog, "btnOK")->click();

    // The server's reply is shown as an error box exactly as received, CR LF included.
    QCOMPARE(describeAll(visit.boxes.requests()),
             (QStringList{Confirm, QStringLiteral("x ok: 530 Authentication failed.\r\n")}));
    QVERIFY(!QFile::exists(visit.tempFile()));
    QVERIFY(!control<TFtpClient>(*visit.dialog, "FtpClient1")->Connected());
    QCOMPARE(visit.selectedRow(), 0);
    QCOMPARE(control<QLineEdit>(*visit.dialog, "txtHN")->text(), QStringLiteral("hana"));
    QCOMPARE(control<QLineEdit>(*visit.dialog, "txtMail")->text(), QStringLiteral("m@example.org"));
    QCOMPARE(control<QLineEdit>(*visit.dialog, "txtURL")->text(), QStringLiteral("http://h/"));
    QCOMPARE(control<QPlainTextEdit>(*visit.dialog, "memComment")->toPlainText(), QStringLiteral("hello"));
    QVERIFY(control<QPushButton>(*visit.dialog, "btnOK")->isEnabled());
    QVERIFY(visit.opened.isEmpty());
}

void TestRanking::refusedAppendRemovesTheTemporaryFile()
{
    // Without the ranking folder, the append is refused with 550 after a good login, so the client
    // stays connected; init makes the folder again for later tests.
    QVERIFY(QDir(m_serverRoot.path() + RemoteFolder).removeRecursively());
    Visit visit;
    visit.pointAt(m_server->port());
    visit.fillIn(0, QStringLiteral("hana"));
    control<QPushButton>(*visit.dialog, "btnOK")->click();

    QCOMPARE(describeAll(visit.boxes.requests()),
             (QStringList{Confirm, QStringLiteral("x ok: 550 No such file or directory.\r\n")}));
    QVERIFY(!QFile::exists(visit.tempFile()));
    QVERIFY(control<TFtpClient>(*visit.dialog, "FtpClient1")->Connected());
    QCOMPARE(visit.selectedRow(), 0);
    QVERIFY(control<QPushButton>(*visit.dialog, "btnOK")->isEnabled());
}

// A link planted as _temp.dat would have the record written through it.
void TestRanking::temporaryFileLinkIsNotFollowed()
{
    Visit visit;
    const QString target = visit.appDir() + QStringLiteral("precious.txt");
    writeFile(target, "keep");
    // _temp.dat is made a link to a file outside the send, and that file must come through
    // unchanged.
    QVERIFY(QFile::link(target, visit.tempFile()));
    visit.pointAt(m_server->port());
    visit.fillIn(0, QStringLiteral("hana"));
    control<QPushButton>(*visit.dialog, "btnOK")->click();

    QCOMPARE(describeAll(visit.boxes.requests()), (QStringList{Confirm, Completed}));
    QCOMPARE(readFile(target), QByteArray("keep"));
    QCOMPARE(readFile(remoteFile()), QByteArray("1200*01:23`45\t48\t12\thana\t0\t0\t\r\n"));
    // QFileInfo::exists follows links, so isSymLink is checked as well, which catches a link left
    // behind whatever its target.
    QVERIFY(!QFileInfo::exists(visit.tempFile()) && !QFileInfo(visit.tempFile()).isSymLink());
}

void TestRanking::outsideTextShownAsWritten_data()
{
    QTest::addColumn<QByteArray>("count");
    QTest::addColumn<QByteArray>("reply"); // the server's answer to the login
    QTest::addColumn<QString>("shown");
    QTest::newRow("link in a server reply")
        << QByteArray("50") << QByteArray("530 <a href=\"http://evil.example/\">log in here</a>")
        << QStringLiteral("530 <a href=\"http://evil.example/\">log in here</a>\r\n");
    QTest::newRow("picture in a server reply") << QByteArray("50") << QByteArray("530 <img src=\"x.png\"> no")
                                               << QStringLiteral("530 <img src=\"x.png\"> no\r\n");
    QTest::newRow("font in a count from log.dat")
        << QByteArray("<font size=7>5") << QByteArray()
        << QStringLiteral("問題数「<font size=7>5」は数字ではないため送信できません。");
}

// Text from a server or a file reaches the player's eye as written, never
// rendered as a link, a picture or a font.
void TestRanking::outsideTextShownAsWritten()
{
    QFETCH(QByteArray, count);
    QFETCH(QByteArray, reply);
    QFETCH(QString, shown);
    std::optional<ScriptedServer> server;
    if (!reply.isEmpty()) {
        // The script greets, answers the USER line with the chosen reply, then waits for one more
        // line before it ends.
        server.emplace([&](ScriptSession &s) {
            s.send("220 ready\r\n");
            if (s.readLine().startsWith("USER"))
                s.send(reply + "\r\n");
            s.readLine();
        });
    }
    Visit visit(logOf({scoreLogLine({QString::fromLatin1(count), "1200", "01:23`45", "48", "12"})}));
    // With no reply to script, the bad count is refused before any connection is made, so port 1
    // is enough.
    visit.pointAt(server ? server->port() : 1);
    visit.fillIn(0, QStringLiteral("hana"));
    control<QPushButton>(*visit.dialog, "btnOK")->click();
    QCOMPARE(visit.boxes.shownTexts().last(), shown);
    // The dialog is destroyed before join, so its client hangs up and the script's last readLine
    // returns.
    visit.dialog.reset();
    if (server)
        server->join();
}

void TestRanking::closingDuringASubmission_data()
{
    QTest::addColumn<QByteArray>("silentAfter");
    QTest::addColumn<QString>("waitStarts");
    // silentAfter names the command after which the server goes quiet; waitStarts is the status
    // line at which the dialog is closed, either a command sent or, for APPE, the reply received.
    QTest::newRow("login") << QByteArray("USER") << "USER master";
    QTest::newRow("TYPE A") << QByteArray("TYPE") << "TYPE A";
    QTest::newRow("completion") << QByteArray("APPE") << "150 Opening data connection\r\n";
}

// A player who closes the dialog while the server keeps it waiting leaves at
// once: the submission ends there, with no box after the dialog is gone and
// no goodbye the server would have to answer.
void TestRanking::closingDuringASubmission()
{
    QFETCH(QByteArray, silentAfter);
    QFETCH(QString, waitStarts);
    // The data listener is made inside the server script and closed by the guard when the test
    // ends, after the script has finished.
    int dataListener = -1;
    const auto closeListener = qScopeGuard([&] {
        if (dataListener >= 0)
            ::close(dataListener);
    });
    ScriptedServer server([&](ScriptSession &s) {
        s.send("220 ready\r\n");
        for (QByteArray line = s.readLine(); !line.isEmpty(); line = s.readLine()) {
            if (line.startsWith("PASV")) {
                // Taken at once by the listening socket, never served.
                dataListener = ScriptSession::listenData();
                const quint16 port = ScriptSession::localPort(dataListener);
                // The 227 reply gives the port as two numbers, high byte then low byte: port 50000
                // is sent as 195 and 80.
                s.send(QStringLiteral("227 Entering Passive Mode (127,0,0,1,%1,%2).\r\n")
                           .arg(port / 256)
                           .arg(port % 256)
                           .toLatin1());
                continue;
            }
            if (line.startsWith(silentAfter)) {
                if (silentAfter == "APPE")
                    s.send("150 Opening data connection\r\n"); // and never completes
                s.readLine(); // whatever comes before the client hangs up
                return;
            }
            // Any other command gets a plain positive answer, with 331 asking for the password
            // after USER.
            s.send(line.startsWith("USER") ? "331 Password\r\n" : "200 OK\r\n");
        }
    });
    Visit visit;
    visit.pointAt(server.port());
    TFtpClient *client = control<TFtpClient>(*visit.dialog, "FtpClient1");
    client->TimeOut = 2000; // only a broken close waits this long
    client->ReportLevel = 1;
    // The close is queued through the event loop with the dialog as context, so it runs while the
    // client waits on the silent server rather than inside the status callback.
    client->OnStatus = [&](QObject *, const QString &status) {
        if (status == waitStarts)
            QTimer::singleShot(0, visit.dialog.get(), [&] { visit.dialog->close(); });
    };
    visit.fillIn(0, QStringLiteral("hana"));
    visit.dialog->show();
    control<QPushButton>(*visit.dialog, "btnOK")->click();

    // Closing ends the dialog as rejected, with only the confirmation shown and no page opened.
    QVERIFY(!visit.dialog->isVisible());
    QCOMPARE(visit.dialog->result(), int(QDialog::Rejected));
    QCOMPARE(describeAll(visit.boxes.requests()), QStringList{Confirm});
    QVERIFY(visit.opened.isEmpty());
    visit.dialog.reset();
    server.join();
    // The script has ended by the time join returns, so its recorded commands are complete and
    // must hold no QUIT.
    QVERIFY(!server.commands().contains("QUIT"));
}

QTEST_MAIN(TestRanking)
#include "tst_ranking.moc"
