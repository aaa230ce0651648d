#include "frmRanking.h"
#include "ScoreLogItems.h"

#include "core/HelpFile.h"
#include "core/RankingRecord.h"
#include "core/RankingServer.h"
#include "core/ScoreLog.h"
#include "core/Sjis.h"
#include "core/TextFile.h"
#include "platform/Controls.h"
#include "platform/ErrorDisplay.h"
#include "platform/Fonts.h"
#include "platform/InternetState.h"
#include "platform/MessageBox.h"
#include "platform/ShellOpen.h"

#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTextCursor>

#include <algorithm>

namespace {

constexpr qsizetype kCommentLimit = 255;

// Bytes of comment text as it is sent: code page 932, each line break CR LF.
qsizetype commentBytes(QStringView text)
{
    return sjis::encode(text.toString()).size() + text.count(u'\n');
}

// How much of the start of `text` fits in `room` bytes, in whole characters.
qsizetype fittingLength(QStringView text, qsizetype room)
{
    qsizetype used = 0;
    qsizetype length = 0;
    while (length < text.size()) {
        const bool pair = text.at(length).isHighSurrogate() && length + 1 < text.size()
            && text.at(length + 1).isLowSurrogate();
        const qsizetype step = pair ? 2 : 1;
        used += commentBytes(text.mid(length, step));
        if (used > room)
            break;
        length += step;
    }
    return length;
}

TShape *frame(QWidget *parent, const char *name, QColor pen, int left, int top, int width, int height)
{
    return place(new TShape(TShape::Kind::Rectangle, pen, QColor(), parent), name, left, top, width, height);
}

} // namespace

TRanking::TRanking(const QString &appDir, QWidget *parent)
    : TDialog(parent),
      m_appDir(appDir),
      m_rankingHost(rankingServer().host),
      m_rankingPage(rankingServer().page),
      Items(new TScoreLogItems(this))
{
    setDesign("Ranking", QStringLiteral("ｲﾝﾀｰﾈｯﾄﾗﾝｷﾝｸﾞ"), 759, 353);
    move(214, 149);

    createControls();

    FtpClient1 = new TFtpClient(this);
    FtpClient1->setObjectName(QStringLiteral("FtpClient1"));
    FtpClient1->Port = rankingServer().port;
    FtpClient1->TimeOut = 50000;
    FtpClient1->Passive = rankingServer().passive;
    FtpClient1->ReportLevel = 0;
    FtpClient1->ParseList = false;
    FtpClient1->ProxyPort = 0;
    FtpClient1->FirewallType = FTUser;
    FtpClient1->FWAuthenticate = false;

    connectHandlers();
}

TRanking::~TRanking() = default;

void TRanking::createControls()
{
    // Frames first: later siblings are drawn over them.
    Shape1 = frame(this, "Shape1", Qt::gray, 23, 54, 347, 280);
    Shape2 = frame(this, "Shape2", Qt::gray, 400, 56, 337, 97);
    Shape3 = frame(this, "Shape3", Qt::gray, 400, 176, 337, 113);
    Shape7 = frame(this, "Shape7", Qt::gray, 414, 190, 309, 84);

    // The two long notes wrap within the room they have.
    Label2 = placeLabel(this, QStringLiteral("◆問題数を指定して下さい。どの問題数でも登録可能です。"), 24, 21,
                        "Label2");
    Label3 = placeLabel(this, QStringLiteral("※投稿ﾃﾞｰﾀは自動的に解析され、上位10名までﾗﾝｷﾝｸﾞに掲載されます。"), 392,
                        21, "Label3");
    QPalette silver = palette();
    silver.setColor(QPalette::WindowText, QColor(0xC0, 0xC0, 0xC0));
    Label3->setPalette(silver);

    // The frame titles cover the frame line behind them.
    Label4 = placeLabel(this, QStringLiteral(" ｲﾝﾀｰﾈｯﾄﾗﾝｷﾝｸﾞﾃﾞｰﾀ "), 408, 51, "Label4");
    Label1 = placeLabel(this, QStringLiteral(" ｺﾒﾝﾄ（255ﾊﾞｲﾄまで）"), 424, 171, "Label1");
    for (QLabel *title : {Label4, Label1})
        title->setAutoFillBackground(true);
    Label5 = placeLabel(this, QStringLiteral("・ﾊﾝﾄﾞﾙﾈｰﾑ"), 416, 74, "Label5");
    Label6 = placeLabel(this, QStringLiteral("・ﾒｰﾙｱﾄﾞﾚｽ"), 416, 98, "Label6");
    Label7 = placeLabel(this, QStringLiteral("・ﾎｰﾑﾍﾟｰｼﾞｱﾄﾞﾚｽ"), 416, 122, "Label7");

    // Controls in tab order.
    lsRanking = place(new QTableView(this), "lsRanking", 24, 56, 345, 278);
    lsRanking->setModel(Items);
    lsRanking->setFrameShape(QFrame::NoFrame);
    lsRanking->setShowGrid(true);
    // Styles draw the grid in a shade of the window colour: black on black here.
    lsRanking->setStyleSheet(QStringLiteral("QTableView { gridline-color: gray; }"));
    lsRanking->setSelectionBehavior(QAbstractItemView::SelectRows);
    lsRanking->setSelectionMode(QAbstractItemView::SingleSelection);
    lsRanking->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lsRanking->setSortingEnabled(false);
    lsRanking->setWordWrap(false);
    lsRanking->verticalHeader()->hide();
    lsRanking->verticalHeader()->setDefaultSectionSize(17);
    lsRanking->horizontalHeader()->setSectionsClickable(false);
    lsRanking->horizontalHeader()->setHighlightSections(false);
    const int widths[] = {100, 100, 75, 50};
    for (int column = 0; column < 4; ++column)
        lsRanking->setColumnWidth(column, widths[column]);
    // The chosen row stays marked while another control has the focus.
    QPalette listColours = palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        listColours.setColor(QPalette::Inactive, role, listColours.color(QPalette::Active, role));
    lsRanking->setPalette(listColours);

    // Editable only to show "50" before it is filled; typing is refused.
    cmbMondai = place(new QComboBox(this), "cmbMondai", 320, 17, 49, 20);
    cmbMondai->setEditable(true);
    cmbMondai->lineEdit()->setReadOnly(true);
    cmbMondai->setInsertPolicy(QComboBox::NoInsert);
    cmbMondai->setEditText(QStringLiteral("50"));

    txtHN = darkLineEdit(this, "txtHN", 528, 71, 193, 20);
    txtMail = darkLineEdit(this, "txtMail", 528, 95, 193, 20);
    txtURL = darkLineEdit(this, "txtURL", 528, 119, 193, 20);
    memComment = place(new QPlainTextEdit(this), "memComment", 417, 193, 304, 78);
    memComment->setFont(gothicFont(13));
    memComment->setFrameShape(QFrame::NoFrame);

    btnOK = framedButton(this, "btnOK", QStringLiteral("送信(&S)"), 464, 311, 81, 22, Qt::PointingHandCursor);
    btnCancel = framedButton(this, "btnCancel", QStringLiteral("ｷｬﾝｾﾙ(&C)"), 560, 311, 81, 22, Qt::PointingHandCursor);
    btnHelp = framedButton(this, "btnHelp", QStringLiteral("ﾍﾙﾌﾟ(&H)"), 656, 311, 81, 22, Qt::WhatsThisCursor);

    QWidget *order[] = {lsRanking, cmbMondai, txtHN, txtMail, txtURL, memComment};
    for (size_t k = 1; k < std::size(order); ++k)
        setTabOrder(order[k - 1], order[k]);
}

void TRanking::connectHandlers()
{
    connect(cmbMondai, &QComboBox::currentIndexChanged, this, guarded([this] { cmbMondaiChange(); }));
    connect(memComment, &QPlainTextEdit::textChanged, this, guarded([this] { memCommentChange(); }));
    connect(btnOK, &QPushButton::clicked, this, guarded([this] { btnOKClick(); }));
    connect(btnCancel, &QPushButton::clicked, this, guarded([this] { btnCancelClick(); }));
    connect(btnHelp, &QPushButton::clicked, this, guarded([this] { btnHelpClick(); }));
    FtpClient1->OnSuccess = [this](QObject *Sender, TCmdType Trans_Type) { FtpClient1Success(Sender, Trans_Type); };
}

bool TRanking::OpenScoreLog()
{
    const auto lines = readScoreLogLines(m_appDir + QStringLiteral("log.dat"));
    if (!lines) {
        showNotice(QStringLiteral("データが見つかりませんでした。"), parentWidget());
        return false;
    }
    if (lines->isEmpty()) {
        showNotice(QStringLiteral("データがありませんでした。"), parentWidget());
        return true;
    }
    {
        const QSignalBlocker quiet(cmbMondai);
        cmbMondai->addItems(scoreLogQuestionCounts(*lines));
        cmbMondai->setCurrentIndex(0);
    }
    fillList(*lines); // the lines just read: one read per fill
    return true;
}

void TRanking::cmbMondaiChange()
{
    fillList(readScoreLogLines(m_appDir + QStringLiteral("log.dat")).value_or(QList<QByteArray>()));
}

void TRanking::fillList(const QList<QByteArray> &logLines)
{
    Items->setEntries(acceptedScoreLogEntries(logLines, cmbMondai->currentText()));
}

void TRanking::memCommentChange()
{
    const QString text = memComment->toPlainText();
    const QString &before = m_acceptedComment;

    // The edit replaced the middle of the accepted text; find what it put there.
    const qsizetype shorter = std::min(text.size(), before.size());
    qsizetype head = 0;
    while (head < shorter && text.at(head) == before.at(head))
        ++head;
    qsizetype tail = 0;
    while (tail < shorter - head && text.at(text.size() - 1 - tail) == before.at(before.size() - 1 - tail))
        ++tail;
    if (head > 0 && text.at(head - 1).isHighSurrogate())
        --head;
    if (tail > 0 && text.at(text.size() - tail).isLowSurrogate())
        --tail;

    // Keep as much of it as fits; the rest is refused, as a full edit refuses typing.
    const QStringView inserted = QStringView(text).mid(head, text.size() - head - tail);
    const qsizetype room = kCommentLimit - commentBytes(QStringView(text).first(head))
        - commentBytes(QStringView(text).last(tail));
    const qsizetype fits = fittingLength(inserted, room);
    if (fits < inserted.size()) {
        QTextCursor cursor(memComment->document());
        cursor.joinPreviousEditBlock();
        cursor.setPosition(int(head + fits));
        cursor.setPosition(int(head + inserted.size()), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        cursor.endEditBlock();
    }
    m_acceptedComment = memComment->toPlainText();
}

void TRanking::setIdentity(const GameSettings &player)
{
    txtHN->setText(player.handleName);
    txtMail->setText(player.mail);
    txtURL->setText(player.url);
}

void TRanking::btnOKClick()
{
    // The client keeps events flowing while it waits for the server, so a
    // second press would start a second submission: the button is off until
    // this one ends.
    btnOK->setEnabled(false);
    const auto enableAgain = qScopeGuard([this] { btnOK->setEnabled(true); });

    const std::optional<RankingEntry> entry = selectedEntry();
    if (!entry)
        return;
    // Only a count of digits may name the remote file, and only text code
    // page 932 holds may be sent.
    QString remotePath;
    QByteArray record;
    try {
        remotePath = rankingRemotePath(cmbMondai->currentText());
        record = rankingRecord(*entry);
    } catch (const Exception &refusal) {
        showNotice(refusal.message(), this);
        return;
    }
    if (readyToSend())
        sendRecord(record, remotePath);
}

std::optional<RankingEntry> TRanking::selectedEntry()
{
    const QModelIndexList selected = lsRanking->selectionModel()->selectedRows();
    if (selected.isEmpty()) {
        showNotice(QStringLiteral("登録するリストが選択されておりません。"), this);
        return std::nullopt;
    }
    const ScoreLogEntry &row = Items->entry(selected.first().row());
    const RankingEntry entry{row.score,     row.time,        row.correctAnswers, row.combo,
                             txtHN->text(), txtMail->text(), txtURL->text(),     memComment->toPlainText()};
    if (entry.handleName.isEmpty()) {
        showNotice(QStringLiteral("登録の際にハンドルネームは必須です！"), this);
        return std::nullopt;
    }
    return entry;
}

bool TRanking::readyToSend()
{
    if (showMessage(
            QStringLiteral("データを送信します。よろしいですか？記入漏れなどがないか確認してから送って下さい。"),
            MsgIcon::Information, MsgButtons::YesCancel, 0, this)
        != MsgResult::Yes)
        return false;
    if (!IsInternetConnected()) {
        showNotice(QStringLiteral("インターネットに接続されていません。"), this);
        return false;
    }
    if (!IsGlobalOffline())
        return true;
    if (showMessage(QStringLiteral("ｲﾝﾀｰﾈｯﾄには接続されていますが、ｵﾌﾗｲﾝで作業しています。ｵﾝﾗｲﾝに切り替えますか？"),
                    MsgIcon::Confirmation, MsgButtons::YesCancel, 0, this)
        != MsgResult::Yes)
        return false;
    if (attemptInternetConnect() != 0) {
        showNotice(QStringLiteral("失敗しました。"), this);
        return false;
    }
    return true;
}

void TRanking::sendRecord(const QByteArray &record, const QString &remotePath)
{
    m_sending = true;
    m_leftWhileSending = false;
    const auto over = qScopeGuard([this] { m_sending = false; });
    try {
        const RankingServer server = rankingServer();
        FtpClient1->UserID = server.user;
        FtpClient1->Password = server.password;
        FtpClient1->Host = m_rankingHost;
        FtpClient1->Connect(); // logged in already after an earlier send: nothing happens
        FtpClient1->SetTransferType(1);
        // Whatever lies in the file's place (a stale copy, a planted link)
        // is removed, never written through; the record goes after the send,
        // failed or not.
        const QString localPath = m_appDir + QStringLiteral("_temp.dat");
        QFile::remove(localPath);
        const auto removeRecord = qScopeGuard([&localPath] { QFile::remove(localPath); });
        SaveStringToFile(localPath, record);
        FtpClient1->AppendUpload(localPath, remotePath);
    } catch (const std::exception &) {
        // The player closed the dialog and so ended the submission: the
        // cancelled wait is no news to them.
        if (!m_leftWhileSending)
            throw;
    }
}

void TRanking::done(int r)
{
    // The client keeps events flowing while it waits, so the dialog can be
    // closed then; without this the hidden dialog would go on waiting for the
    // server and report long after the player left.
    if (m_sending) {
        m_leftWhileSending = true;
        FtpClient1->Cancel(); // the control connection's wait
        FtpClient1->Abort(); // the data connection's
    }
    TDialog::done(r);
}

void TRanking::FtpClient1Success(QObject *, TCmdType Trans_Type)
{
    if (Trans_Type != CmdAppe)
        return;
    if (showMessage(QStringLiteral("登録が完了しました。ページへジャンプしますか？"), MsgIcon::Information,
                    MsgButtons::YesNo, 0, this)
        == MsgResult::No)
        return;
    openAddress(m_rankingPage, this);
}

bool TRanking::IsInternetConnected() const
{
    return isInternetConnected();
}

bool TRanking::IsGlobalOffline() const
{
    return isGlobalOffline();
}

void TRanking::btnCancelClick()
{
    reject();
}

void TRanking::btnHelpClick()
{
    emit helpRequested(helptopic::kRanking);
}
