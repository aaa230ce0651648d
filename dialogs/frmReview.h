#pragma once

#include "core/LearningRecord.h"
#include "dialogs/ReviewItems.h"
#include "platform/Controls.h"

#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QTableView;

// The review window "復習": the perfumes met so far, weakest first, and the
// start of a practice game on them. Unlike the game's dialogs, Esc closes it.
class TReview : public TDialog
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
    void createControls();
    void connectHandlers();

    QLabel *lblSummary;
    QTableView *lsReview;
    QComboBox *cmbLength;
    QPushButton *btnPractice;
    QPushButton *btnClose;
    TReviewItems *Items;
};
