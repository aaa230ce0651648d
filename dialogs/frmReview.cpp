#include "frmReview.h"

#include "core/Errors.h"
#include "core/LearningRules.h"
#include "platform/Controls.h"
#include "platform/Fonts.h"

#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using learning::Outcome;

namespace {

constexpr int kPictureSize = 32;

QString lastGameText(const learning::Entry &entry)
{
    switch (entry.lastGame) {
    case Outcome::NotAsked: return QString();
    case Outcome::Right: return QStringLiteral("正解");
    case Outcome::TimedOut: return QStringLiteral("時間切れ");
    case Outcome::Wrong: return QStringLiteral("『%1』を選択").arg(entry.picked);
    }
    return QString();
}

QString timeText(qint64 when)
{
    return QDateTime::fromSecsSinceEpoch(when).toLocalTime().toString(QStringLiteral("yyyy/MM/dd hh:mm"));
}

QString missedText(qint64 when)
{
    return when <= 0 ? QStringLiteral("-") : timeText(when);
}

const QColor kDueColor(255, 170, 60);

} // namespace

TReviewItems::TReviewItems(std::vector<learning::ReviewRow> rows, PictureLoader loader, qint64 now, QObject *parent)
    : QAbstractTableModel(parent), m_rows(std::move(rows)), m_loader(std::move(loader)), m_now(now),
      m_due(learning::dueCount(m_rows, now))
{
}

int TReviewItems::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TReviewItems::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TReviewItems::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const learning::Entry &entry = m_rows[size_t(index.row())].entry;
    if (role == Qt::DecorationRole && index.column() == Name)
        return picture(index.row());
    if (role == Qt::TextAlignmentRole && index.column() >= Recall && index.column() <= Right)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::ForegroundRole && index.row() < m_due)
        return kDueColor;
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case Name: return entry.name;
    case Due: return timeText(entry.card.due);
    case Recall:
        return QStringLiteral("%1%").arg(qRound(learning::scheduler().retrievability(entry.card, m_now) * 100));
    case Asked: return entry.asked;
    case Right: return entry.right;
    case LastMissed: return missedText(entry.lastMissed);
    case LastGame: return lastGameText(entry);
    default: return {};
    }
}

QVariant TReviewItems::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case Name: return QStringLiteral("香水");
    case Due: return QStringLiteral("次の復習");
    case Recall: return QStringLiteral("想起率");
    case Asked: return QStringLiteral("出題");
    case Right: return QStringLiteral("正解");
    case LastMissed: return QStringLiteral("最後に間違えた日時");
    case LastGame: return QStringLiteral("前回のゲーム");
    default: return {};
    }
}

QPixmap TReviewItems::picture(int row) const
{
    if (const auto it = m_pictures.constFind(row); it != m_pictures.constEnd())
        return it.value();
    QPixmap pixmap(kPictureSize, kPictureSize);
    pixmap.fill(Qt::transparent);
    try {
        const QImage image = m_loader(m_rows[size_t(row)].pictureEntry);
        // Fitted as the quiz shows it: centred, a larger picture cut.
        QPainter(&pixmap).drawImage((kPictureSize - image.width()) / 2,
                                    (kPictureSize - image.height()) / 2, image);
    } catch (const Exception &) {
        // A picture that cannot be read leaves its box empty; the name still shows.
    }
    m_pictures.insert(row, pixmap);
    return pixmap;
}

TReview::TReview(std::vector<learning::ReviewRow> rows, TReviewItems::PictureLoader loader, QWidget *parent,
                 qint64 now)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Review"));
    setWindowTitle(QStringLiteral("復習"));
    setFont(uiFont(12));
    setPalette(blackPalette());
    setAutoFillBackground(true);
    resize(640, 420);

    const int count = int(rows.size());
    Items = new TReviewItems(std::move(rows), std::move(loader),
                             now > 0 ? now : QDateTime::currentSecsSinceEpoch(), this);

    lblSummary = new QLabel(this);
    lblSummary->setObjectName(QStringLiteral("lblSummary"));
    lblSummary->setTextFormat(Qt::PlainText);
    showSummary();

    lsReview = new QTableView(this);
    lsReview->setObjectName(QStringLiteral("lsReview"));
    lsReview->setModel(Items);
    lsReview->setIconSize(QSize(kPictureSize, kPictureSize));
    lsReview->setSelectionBehavior(QAbstractItemView::SelectRows);
    lsReview->setSelectionMode(QAbstractItemView::SingleSelection);
    lsReview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lsReview->setWordWrap(false);
    lsReview->verticalHeader()->hide();
    // Fixed row heights keep a long list from measuring every row.
    lsReview->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    lsReview->verticalHeader()->setDefaultSectionSize(kPictureSize + 4);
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

    connect(btnPractice, &QPushButton::clicked, this, &TReview::btnPracticeClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

void TReview::setNewCount(int count)
{
    m_newCount = count;
    showSummary();
}

void TReview::showSummary()
{
    const std::vector<learning::ReviewRow> &rows = Items->rows();
    if (rows.empty()) {
        lblSummary->setText(m_newCount > 0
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
    if (due == 0)
        text += QStringLiteral("\n次の復習は %1 です。").arg(timeText(rows.front().entry.card.due));
    lblSummary->setText(text);
}

int TReview::practiceLength() const
{
    return cmbLength->currentData().toInt();
}

void TReview::btnPracticeClick()
{
    accept();
    emit practiceRequested(practiceLength());
}
