/*
 * Serves learning::ReviewRow records to a table view, one row each, formatting due times,
 * predicted recall, counts and last-game outcomes as text. m_now is fixed at construction, and the
 * due count is computed from it once, so recall and the due colour do not change while the model
 * lives. A row's picture is made by the loader the first time its Name cell asks for decoration,
 * and it is kept in m_pictures, including the empty box that replaces a picture that could not be
 * read.
 */
#include "ReviewItems.h"

#include "core/Errors.h"
#include "core/LearningRules.h"
#include "platform/Picture.h"

#include <QDateTime>
#include <QImage>

using learning::Outcome;

namespace {

// NotAsked gives an empty cell and Wrong names the answer chosen in entry.picked; the return after
// the switch covers a value outside the enumerators.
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

// Zero or less means never missed and shows as a dash.
QString missedText(qint64 when)
{
    return when <= 0 ? QStringLiteral("-") : TReviewItems::timeText(when);
}

const QColor kDueColor(255, 170, 60);

} // namespace

QString TReviewItems::timeText(qint64 when)
{
    return QDateTime::fromSecsSinceEpoch(when).toLocalTime().toString(QStringLiteral("yyyy/MM/dd hh:mm"));
}

// m_due is counted from the rows in the order given, at the fixed time now.
TReviewItems::TReviewItems(std::vector<learning::ReviewRow> rows, PictureLoader loader, qint64 now, QObject *parent)
    : QAbstractTableModel(parent),
      m_rows(std::move(rows)),
      m_loader(std::move(loader)),
      m_now(now),
      m_due(learning::dueCount(m_rows, now))
{}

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
    // Recall, Asked and Right are adjacent in Column, so this range right-aligns exactly those
    // three.
    if (role == Qt::TextAlignmentRole && index.column() >= Recall && index.column() <= Right)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    // Rows below m_due take the due colour in every column.
    if (role == Qt::ForegroundRole && index.row() < m_due)
        return kDueColor;
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case Name: return entry.name;
    case Due: return timeText(entry.card.due);
    case Recall:
        // Retrievability is a fraction shown as a rounded percent: 0.834 gives "83%".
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
    QPixmap pixmap;
    try {
        // Fitted as the quiz shows it: centred, a larger picture cut.
        pixmap = QPixmap::fromImage(fittedPicture(m_loader(m_rows[size_t(row)].pictureEntry)));
    } catch (const Exception &) {
        // A picture that cannot be read leaves its box empty; the name still shows.
        pixmap = QPixmap::fromImage(fittedPicture(QImage()));
    }
    // Stored even when it is the empty box, so a broken file is not loaded again on each repaint.
    m_pictures.insert(row, pixmap);
    return pixmap;
}
