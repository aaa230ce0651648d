/*
 * Builds the progress window: a question-count combo, a score chart, a bar chart of perfumes due
 * per day and a learning summary label. refresh reads the score log once into m_logLines and
 * refills the combo, keeping the earlier choice when it still exists. It then calls
 * cmbCountChange, which builds m_scores for the chosen count and redraws the score chart. Finally
 * it fetches the learning summary from the source callback and redraws the due chart. Each redraw
 * builds a fresh QChart, gives it to the view and deletes the chart it replaced.
 */
#include "frmStats.h"

#include "core/ScoreLog.h"
#include "platform/Controls.h"
#include "platform/ErrorDisplay.h"
#include "platform/Fonts.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPushButton>
#include <QScatterSeries>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

namespace {

const QColor kScoreColor(255, 204, 0);
const QColor kShareColor(96, 176, 255);
const QColor kBestColor(255, 64, 64);
const QColor kGridColor(64, 64, 64);

// White on black like the rest of the program.
QChart *blackChart(const QString &title)
{
    auto *chart = new QChart;
    chart->setTheme(QChart::ChartThemeDark);
    chart->setBackgroundBrush(Qt::black);
    chart->setBackgroundRoundness(0);
    chart->setPlotAreaBackgroundVisible(false);
    chart->setTitle(title);
    chart->setTitleBrush(Qt::white);
    chart->setTitleFont(uiFont(12));
    chart->legend()->setLabelColor(Qt::white);
    chart->legend()->setFont(uiFont(12));
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setMargins(QMargins(4, 4, 4, 4));
    return chart;
}

void styleAxis(QAbstractAxis *axis)
{
    axis->setLabelsBrush(Qt::white);
    axis->setLabelsFont(uiFont(11));
    axis->setGridLineColor(kGridColor);
    axis->setLinePenColor(Qt::gray);
}

QChartView *chartView(QWidget *parent, const char *name)
{
    auto *view = new QChartView(parent);
    view->setObjectName(QString::fromLatin1(name));
    view->setRenderHint(QPainter::Antialiasing);
    view->setBackgroundBrush(Qt::black);
    view->setMinimumHeight(200);
    return view;
}

// The question count of the log's last game: the one the player plays now.
QString latestCount(const QList<QByteArray> &lines, const QStringList &counts)
{
    // Walks the log from its last line backward, parsing one line at a time, and returns the first
    // count that is non-empty and among the offered counts. For example, if the last line's count
    // is empty, the line before it decides.
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QStringList found = scoreLogQuestionCounts({*it});
        if (!found.isEmpty() && !found.first().isEmpty() && counts.contains(found.first()))
            return found.first();
    }
    // When no line qualifies, the first offered count is used, or an empty string when none are
    // offered.
    return counts.isEmpty() ? QString() : counts.first();
}

} // namespace

TStats::TStats(QString logPath, LearningSource learning, QWidget *parent)
    : TDialog(parent),
      m_logPath(std::move(logPath)),
      m_learningSource(std::move(learning))
{
    createControls();
    connectHandlers();
    // refresh needs the controls and connections in place; it fills them and draws both charts
    // straight away.
    refresh();
}

void TStats::createControls()
{
    setDesign("Stats", QStringLiteral("成績"));
    setClosesOnEscape(true);
    resize(720, 640);

    auto *countLabel = new QLabel(QStringLiteral("問題数(&Q)"), this);
    cmbCount = new QComboBox(this);
    cmbCount->setObjectName(QStringLiteral("cmbCount"));
    countLabel->setBuddy(cmbCount);
    lblScores = new QLabel(this);
    lblScores->setObjectName(QStringLiteral("lblScores"));
    lblScores->setTextFormat(Qt::PlainText);
    chtScores = chartView(this, "chtScores");
    chtDue = chartView(this, "chtDue");
    lblLearning = new QLabel(this);
    lblLearning->setObjectName(QStringLiteral("lblLearning"));
    lblLearning->setTextFormat(Qt::PlainText);
    btnClose = new QPushButton(QStringLiteral("閉じる(&C)"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setAutoDefault(false);

    auto *top = new QHBoxLayout;
    top->addWidget(countLabel);
    top->addWidget(cmbCount);
    top->addWidget(lblScores, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(lblLearning, 1);
    bottom->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(chtScores, 1);
    layout->addWidget(chtDue, 1);
    layout->addLayout(bottom);
}

void TStats::connectHandlers()
{
    // activated is emitted only for the user's choice, not for setCurrentIndex, so refresh calls
    // cmbCountChange itself.
    connect(cmbCount, &QComboBox::activated, this, guarded([this] { cmbCountChange(); }));
    connect(btnClose, &QPushButton::clicked, this, guarded([this] { close(); }));
}

void TStats::refresh()
{
    // The choice is remembered before the combo is cleared, so a refresh after a game keeps the
    // count the player was viewing.
    const QString chosen = cmbCount->currentText();
    // A log that is missing or cannot be read shows no games; the ranking
    // dialog is where its errors are told.
    try {
        // A read that returns no value counts as an empty log, the same as a thrown error.
        m_logLines = readScoreLogLines(m_logPath).value_or(QList<QByteArray>());
    } catch (const std::exception &) {
        m_logLines.clear();
    }
    QStringList counts = scoreLogQuestionCounts(m_logLines);
    // Lines without a count would give an empty combo entry, so empty counts are removed.
    counts.removeAll(QString());
    cmbCount->clear();
    cmbCount->addItems(counts);
    const int keep = cmbCount->findText(chosen);
    // If the earlier choice is gone, or on the first refresh when nothing was chosen, the latest
    // game's count is selected. With no counts at all, findText of the empty string gives -1,
    // leaving no selection and an empty currentText.
    cmbCount->setCurrentIndex(keep >= 0 ? keep : cmbCount->findText(latestCount(m_logLines, counts)));
    cmbCountChange();

    m_learning = m_learningSource ? m_learningSource() : progress::LearningSummary();
    showLearning();
}

void TStats::cmbCountChange()
{
    m_scores = progress::scoreSeries(m_logLines, cmbCount->currentText());
    showScores();
}

void TStats::showScores()
{
    QChart *chart = blackChart(QStringLiteral("得点と正解率"));
    auto *scores = new QLineSeries;
    scores->setName(QStringLiteral("得点"));
    scores->setPen(QPen(kScoreColor, 2));
    auto *share = new QLineSeries;
    share->setName(QStringLiteral("正解率(%)"));
    share->setPen(QPen(kShareColor, 1.5));
    auto *best = new QScatterSeries;
    best->setName(QStringLiteral("最高得点"));
    best->setColor(kBestColor);
    best->setBorderColor(Qt::white);
    best->setMarkerSize(11);

    // The lines are drawn from the thinned points, but the best marker uses the unthinned points
    // by index, so thinning cannot drop it.
    const QList<progress::GamePoint> shown = progress::thinned(m_scores.points, 2000);
    QList<QPointF> scorePoints;
    QList<QPointF> sharePoints;
    scorePoints.reserve(shown.size());
    sharePoints.reserve(shown.size());
    int top = 0;
    for (const progress::GamePoint &p : shown) {
        scorePoints.append(QPointF(p.game, p.score));
        sharePoints.append(QPointF(p.game, p.rightShare * 100));
        top = std::max(top, p.score);
    }
    scores->replace(scorePoints);
    share->replace(sharePoints);
    // best is an index into m_scores.points; a negative value means there is no game, and no
    // marker is added.
    if (m_scores.best >= 0) {
        const progress::GamePoint &b = m_scores.points[m_scores.best];
        best->append(b.game, b.score);
    }
    chart->addSeries(scores);
    chart->addSeries(best);
    chart->addSeries(share);

    auto *games = new QValueAxis;
    games->setLabelFormat(QStringLiteral("%d"));
    games->setTitleText(QStringLiteral("ゲーム（log.datの順）"));
    games->setTitleBrush(Qt::white);
    // A single game still gets a line's width around it.
    const int first = shown.isEmpty() ? 0 : shown.first().game;
    const int last = shown.isEmpty() ? 1 : shown.last().game;
    // For example, a single game numbered 5 gives the range 4 to 6, and no games give 0 to 1.
    games->setRange(first == last ? first - 1 : first, first == last ? last + 1 : last);
    auto *points = new QValueAxis;
    points->setLabelFormat(QStringLiteral("%d"));
    // The axis reaches 5% above the highest drawn score, with a minimum of 10.5 before rounding.
    // For example, a top score of 200 gives 210, and no games give 10.5 before applyNiceNumbers
    // rounds it.
    points->setRange(0, std::max(top, 10) * 1.05);
    auto *percent = new QValueAxis;
    percent->setLabelFormat(QStringLiteral("%d%%"));
    percent->setRange(0, 100);
    for (QAbstractAxis *axis : {static_cast<QAbstractAxis *>(games), static_cast<QAbstractAxis *>(points),
                                static_cast<QAbstractAxis *>(percent)})
        styleAxis(axis);
    games->applyNiceNumbers();
    points->applyNiceNumbers();
    // Each axis is added to the chart before any series is attached to it.
    chart->addAxis(games, Qt::AlignBottom);
    chart->addAxis(points, Qt::AlignLeft);
    chart->addAxis(percent, Qt::AlignRight);
    for (QAbstractSeries *series : {static_cast<QAbstractSeries *>(scores), static_cast<QAbstractSeries *>(best)}) {
        series->attachAxis(games);
        series->attachAxis(points);
    }
    share->attachAxis(games);
    share->attachAxis(percent);

    // QChartView::setChart does not delete the chart it replaces, so the old one is deleted here
    // once the new one is set.
    QChart *old = chtScores->chart();
    chtScores->setChart(chart);
    delete old;

    // There are two empty cases: no saved games at all leaves the combo empty; otherwise, only the
    // chosen count has no games.
    if (m_scores.points.isEmpty()) {
        lblScores->setText(cmbCount->count() == 0 ? QStringLiteral("保存されたゲームがありません。")
                                                  : QStringLiteral("この問題数の保存されたゲームがありません。"));
    } else {
        // b.game is the game's position in log.dat, as on the x axis.
        const progress::GamePoint &b = m_scores.points[m_scores.best];
        lblScores->setText(QStringLiteral("%1 ゲーム　最高 %2 点（%3 ゲーム目）")
                               .arg(m_scores.points.size())
                               .arg(b.score)
                               .arg(b.game));
    }
}

void TStats::showLearning()
{
    QChart *chart = blackChart(QStringLiteral("これから30日間に復習する香水"));
    auto *set = new QBarSet(QStringLiteral("復習予定"));
    set->setColor(kShareColor);
    set->setBorderColor(kShareColor);
    QStringList days;
    int most = 0;
    // One bar is drawn for each of progress::kDueDays days; day 0 is labelled 今日 and the rest by
    // their number.
    for (int day = 0; day < progress::kDueDays; ++day) {
        set->append(m_learning.duePerDay[size_t(day)]);
        most = std::max(most, m_learning.duePerDay[size_t(day)]);
        days << (day == 0 ? QStringLiteral("今日") : QString::number(day));
    }
    auto *bars = new QBarSeries;
    bars->append(set);
    bars->setBarWidth(0.8);
    chart->addSeries(bars);
    chart->legend()->hide();
    auto *dayAxis = new QBarCategoryAxis;
    dayAxis->append(days);
    dayAxis->setTitleText(QStringLiteral("日後"));
    dayAxis->setTitleBrush(Qt::white);
    auto *countAxis = new QValueAxis;
    countAxis->setLabelFormat(QStringLiteral("%d"));
    // The count axis spans at least 0 to 4, so a month with few or no due perfumes still has a
    // readable scale.
    countAxis->setRange(0, std::max(most, 4));
    styleAxis(dayAxis);
    styleAxis(countAxis);
    dayAxis->setLabelsFont(uiFont(9)); // thirty days side by side
    countAxis->applyNiceNumbers();
    chart->addAxis(dayAxis, Qt::AlignBottom);
    chart->addAxis(countAxis, Qt::AlignLeft);
    bars->attachAxis(dayAxis);
    bars->attachAxis(countAxis);

    QChart *old = chtDue->chart();
    chtDue->setChart(chart);
    delete old;

    const auto &n = m_learning.perState;
    // perState is indexed by the fsrs::State values. averageRecall is a fraction shown as a
    // rounded percent; for example, 0.874 shows as 87.
    lblLearning->setText(QStringLiteral("未出題 %1　学習中 %2　復習 %3　再学習 %4　平均の想起率 %5%")
                             .arg(n[int(fsrs::State::New)])
                             .arg(n[int(fsrs::State::Learning)])
                             .arg(n[int(fsrs::State::Review)])
                             .arg(n[int(fsrs::State::Relearning)])
                             .arg(qRound(m_learning.averageRecall * 100)));
}
