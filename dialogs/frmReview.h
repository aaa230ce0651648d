#pragma once

#include "core/LearningRecord.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QHash>
#include <QPixmap>

#include <functional>
#include <vector>

class QComboBox;
class QImage;
class QLabel;
class QPushButton;
class QTableView;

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

// The review window "復習": the perfumes met so far, weakest first, and the
// start of a practice game on them.
class TReview : public QDialog
{
    Q_OBJECT
public:
    TReview(std::vector<learning::ReviewRow> rows, TReviewItems::PictureLoader loader,
            QWidget *parent = nullptr);

    // The practice lengths offered.
    static constexpr int kPracticeLengths[] = {10, 20, 30, 50, 100};

    int practiceLength() const;
    // Closes the window and asks for a practice game of the chosen length.
    void btnPracticeClick();

signals:
    void practiceRequested(int length);

private:
    QLabel *lblSummary;
    QTableView *lsReview;
    QComboBox *cmbLength;
    QPushButton *btnPractice;
    QPushButton *btnClose;
    TReviewItems *Items;
};
