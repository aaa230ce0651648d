#pragma once

#include "core/LearningRecord.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QPixmap>

#include <functional>
#include <vector>

class QImage;

// The met perfumes as the review lists them, one row each. Pictures are
// loaded when a row is first drawn, so a long record opens at once.
class TReviewItems : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { Name, Box, Asked, Right, LastMissed, LastGame, ColumnCount };
    using PictureLoader = std::function<QImage(const QString &entry)>;

    TReviewItems(std::vector<learning::ReviewRow> rows, PictureLoader loader, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const std::vector<learning::ReviewRow> &rows() const { return m_rows; }

private:
    QPixmap picture(int row) const;

    std::vector<learning::ReviewRow> m_rows;
    PictureLoader m_loader;
    mutable QHash<int, QPixmap> m_pictures;
};
