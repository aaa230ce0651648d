#pragma once

#include "dialogs/ReviewItems.h"
#include "platform/Controls.h"

#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QTableView;

// The review window "復習": how many perfumes are due and how many were
// never asked, the perfumes met so far by due time (the most overdue first),
// and the start of a practice game on them. Unlike the game's dialogs, Esc
// closes it.
class TReview : public TDialog
{
    Q_OBJECT
public:
    // `rows` in the order of learning::reviewRows; `now` is seconds since
    // 1970 UTC, 0 for the clock's time.
    TReview(std::vector<learning::ReviewRow> rows, TReviewItems::PictureLoader loader, QWidget *parent = nullptr,
            qint64 now = 0);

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
    void createControls();
    void connectHandlers();
    void showSummary();

    int m_newCount = 0;
    QLabel *lblSummary;
    QTableView *lsReview;
    QComboBox *cmbLength;
    QPushButton *btnPractice;
    QPushButton *btnClose;
    TReviewItems *Items;
};
