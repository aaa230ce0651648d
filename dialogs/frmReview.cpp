/*
 * Builds the review window: a summary line, a read-only table backed by a TReviewItems model, a
 * practice-length combo and two buttons. The constructor builds the model from the rows and one
 * fixed time, then creates the controls and connects the handlers. createControls needs Items
 * already set, because it reads the row count and the summary from it. setNewCount stores the
 * number of never-asked perfumes and rebuilds the summary. The practice button accepts the dialog
 * and emits practiceRequested with the chosen length.
 */
#include "frmReview.h"

#include "platform/ErrorDisplay.h"
#include "platform/Picture.h"

#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

TReview::TReview(std::vector<learning::ReviewRow> rows, TReviewItems::PictureLoader loader, QWidget *parent, qint64 now)
    : TDialog(parent)
{
    setDesign("Review", QStringLiteral("復習"));
    // A window to look at: Esc closes it as 閉じる does, and nothing is lost.
    setClosesOnEscape(true);
    resize(640, 420);
    // A positive `now` is used as given; zero or a negative value takes the clock's current time.
    // The model receives this single time value when it is built.
    Items = new TReviewItems(std::move(rows), std::move(loader), now > 0 ? now : QDateTime::currentSecsSinceEpoch(),
                             this);
    createControls();
    connectHandlers();
}

void TReview::createControls()
{
    const int count = Items->rowCount();
    lblSummary = new QLabel(this);
    lblSummary->setObjectName(QStringLiteral("lblSummary"));
    lblSummary->setTextFormat(Qt::PlainText);
    // This runs before the table exists, which works because showSummary reads only Items and
    // m_newCount. m_newCount is still 0 here until setNewCount is called.
    showSummary();

    lsReview = new QTableView(this);
    lsReview->setObjectName(QStringLiteral("lsReview"));
    lsReview->setModel(Items);
    lsReview->setIconSize(QSize(kPictureBoxSize, kPictureBoxSize));
    lsReview->setSelectionBehavior(QAbstractItemView::SelectRows);
    lsReview->setSelectionMode(QAbstractItemView::SingleSelection);
    lsReview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lsReview->setWordWrap(false);
    lsReview->verticalHeader()->hide();
    // Fixed row heights keep a long list from measuring every row.
    lsReview->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows are four pixels taller than the icon, leaving room around each picture.
    lsReview->verticalHeader()->setDefaultSectionSize(kPictureBoxSize + 4);
    QHeaderView *header = lsReview->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->resizeSection(TReviewItems::Name, 200);
    header->resizeSection(TReviewItems::Due, 120);
    for (int column : {TReviewItems::Recall, TReviewItems::Asked, TReviewItems::Right})
        header->resizeSection(column, 52);
    header->resizeSection(TReviewItems::LastMissed, 130);
    header->setStretchLastSection(true);
    QPalette list = lsReview->palette();
    list.setColor(QPalette::Base, Qt::black);
    list.setColor(QPalette::AlternateBase, QColor(24, 24, 24));
    list.setColor(QPalette::Text, Qt::white);
    lsReview->setPalette(list);
    lsReview->setAlternatingRowColors(true);

    auto *lengthLabel = new QLabel(QStringLiteral("練習の問題数(&L)"), this);
    cmbLength = new QComboBox(this);
    cmbLength->setObjectName(QStringLiteral("cmbLength"));
    for (int length : kPracticeLengths)
        cmbLength->addItem(QString::number(length), length);
    lengthLabel->setBuddy(cmbLength);
    btnPractice = new QPushButton(QStringLiteral("練習開始(&P)"), this);
    btnPractice->setObjectName(QStringLiteral("btnPractice"));
    // With no rows there is nothing to practise, so the button starts disabled.
    btnPractice->setEnabled(count > 0);
    btnPractice->setToolTip(QStringLiteral("期限の来た香水から、次に思い出す見込みの低い香水の順に選んで出題します。"
                                           "結果は記録やランキングに残りません。"));
    btnClose = new QPushButton(QStringLiteral("閉じる(&C)"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    for (QPushButton *button : {btnPractice, btnClose})
        button->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(lengthLabel);
    buttons->addWidget(cmbLength);
    buttons->addWidget(btnPractice);
    buttons->addStretch();
    buttons->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblSummary);
    layout->addWidget(lsReview, 1);
    layout->addLayout(buttons);
}

void TReview::connectHandlers()
{
    connect(btnPractice, &QPushButton::clicked, this, guarded([this] { btnPracticeClick(); }));
    connect(btnClose, &QPushButton::clicked, this, guarded([this] { reject(); }));
}

void TReview::setNewCount(int count)
{
    m_newCount = count;
    showSummary();
}

void TReview::showSummary()
{
    const std::vector<learning::ReviewRow> &rows = Items->rows();
    // With no rows, the text tells that nothing has been asked yet; the new count is added only
    // when setNewCount gave a positive number.
    if (rows.empty()) {
        lblSummary->setText(
            m_newCount > 0
                ? QStringLiteral("まだ出題された香水がありません（新しい香水 %1 件）。ゲームをすると、"
                                 "ここに復習する香水が並びます。")
                      .arg(m_newCount)
                : QStringLiteral("まだ出題された香水がありません。ゲームをすると、ここに復習する香水が並びます。"));
        return;
    }
    const qsizetype due = Items->dueCount();
    QString text = QStringLiteral("いま復習する香水 %1 件　新しい香水 %2 件（これまでに出題 %3 件、期限の順）")
                       .arg(due)
                       .arg(m_newCount)
                       .arg(rows.size());
    // This relies on the rows being in due order, earliest first, so front() holds the next review
    // time when none is due yet.
    if (due == 0)
        text += QStringLiteral("\n次の復習は %1 です。").arg(TReviewItems::timeText(rows.front().entry.card.due));
    lblSummary->setText(text);
}

int TReview::practiceLength() const
{
    return cmbLength->currentData().toInt();
}

void TReview::btnPracticeClick()
{
    // accept() runs before the emit, so the window is already closed when the receiver starts the
    // game. The combo still exists, so the length can be read after accepting.
    accept();
    emit practiceRequested(practiceLength());
}
