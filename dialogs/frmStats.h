#pragma once

#include "core/Progress.h"
#include "platform/Controls.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QChart;
class QChartView;

// The progress window "成績": the scores of the saved games of one question
// count as a line, the best marked, with the share of right answers; and the
// learning: perfumes due on each of the next 30 days, how many are in each
// state and the average predicted recall. Modeless: the main window calls
// refresh() when a game ends while it is open. Esc closes it: it only
// shows something.
class TStats : public TDialog
{
    Q_OBJECT
public:
    using LearningSource = std::function<progress::LearningSummary()>;

    // `logPath` is log.dat; `learning` gives the learning figures as they are now.
    TStats(QString logPath, LearningSource learning, QWidget *parent = nullptr);

    // Reads log.dat and the learning figures again and redraws.
    void refresh();
    // Shows the games of the question count chosen in cmbCount.
    void cmbCountChange();

    const progress::ScoreSeries &scores() const { return m_scores; }
    const progress::LearningSummary &learning() const { return m_learning; }

private:
    void createControls();
    void connectHandlers();
    void showScores();
    void showLearning();

    QString m_logPath;
    LearningSource m_learningSource;
    QList<QByteArray> m_logLines;
    progress::ScoreSeries m_scores;
    progress::LearningSummary m_learning;

    QComboBox *cmbCount;
    QLabel *lblScores;
    QChartView *chtScores;
    QChartView *chtDue;
    QLabel *lblLearning;
    QPushButton *btnClose;
};
