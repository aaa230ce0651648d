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

private:
    QPixmap picture(int row) const;

    std::vector<learning::ReviewRow> m_rows;
    PictureLoader m_loader;
    qint64 m_now;
    qsizetype m_due;
    mutable QHash<int, QPixmap> m_pictures;
};

// The review window "復習": how many perfumes are due and how many were
// never asked, the perfumes met so far by due time (the most overdue first),
// and the start of a practice game on them.
class TReview : public QDialog
{
    Q_OBJECT
public:
    // `rows` in the order of learning::reviewRows; `now` is seconds since
    // 1970 UTC, 0 for the clock's time.
    TReview(std::vector<learning::ReviewRow> rows, TReviewItems::PictureLoader loader,
            QWidget *parent = nullptr, qint64 now = 0);

    // The catalogue's perfumes never asked yet, told at the top.
    void setNewCount(int count);

    // The practice lengths offered.
    static constexpr int kPracticeLengths[] = {10, 20, 30, 50, 100};

    int practiceLength() const;
    // Closes the window and asks for a practice game of the chosen length.
    void btnPracticeClick();

signals:
    void practiceRequested(int length);

private:
    void showSummary();

    int m_newCount = 0;
    QLabel *lblSummary;
    QTableView *lsReview;
    QComboBox *cmbLength;
    QPushButton *btnPractice;
    QPushButton *btnClose;
    TReviewItems *Items;
};
