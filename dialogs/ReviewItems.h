#pragma once

#include "core/LearningRecord.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QPixmap>

#include <functional>
#include <vector>

class QImage;

// The met perfumes as the review lists them, one row each, with when each
// is due and its predicted recall at `now`. Pictures are loaded when a row
// is first drawn, so a long record opens at once.
class TReviewItems : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { Name, Due, Recall, Asked, Right, LastMissed, LastGame, ColumnCount };
    using PictureLoader = std::function<QImage(const QString &entry)>;

    TReviewItems(std::vector<learning::ReviewRow> rows, PictureLoader loader, qint64 now, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const std::vector<learning::ReviewRow> &rows() const { return m_rows; }
    // The rows due at the time given: they come first.
    qsizetype dueCount() const { return m_due; }
    // A time as the list shows it, in local time.
    static QString timeText(qint64 when);

private:
    QPixmap picture(int row) const;

    std::vector<learning::ReviewRow> m_rows;
    PictureLoader m_loader;
    qint64 m_now;
    qsizetype m_due;
    mutable QHash<int, QPixmap> m_pictures;
};
