/*
 * Shows a finished game's question count, correct answers, score, time and combo as right-aligned
 * labels in a raised panel, and lets the player save them or cancel. The constructor copies the
 * entry's texts into the labels. btnOKClick reads them back from those labels, appends them to the
 * log at m_logPath in the log's own field order, and then accepts.
 */
#include "frmResult.h"

#include "platform/ErrorDisplay.h"

#include <QFrame>
#include <QPushButton>

namespace {

QLabel *valueLabel(QWidget *parent, const QString &text, const char *name, int left, int top, int width)
{
    auto *value = place(new QLabel(text, parent), name, left, top, width, 13);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return value;
}

} // namespace

TGameResult::TGameResult(const ScoreLogEntry &result, QString logPath, QWidget *parent)
    : TDialog(parent),
      m_logPath(std::move(logPath))
{
    setDesign("GameResult", QStringLiteral("結果"), 383, 163);

    auto *panel = place(new QFrame(this), "Panel1", 24, 24, 337, 73);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    placeLabel(panel, QStringLiteral("Questions :"), 17, 18);
    placeLabel(panel, QStringLiteral("Correct :"), 137, 18);
    placeLabel(panel, QStringLiteral("Score :"), 17, 42);
    placeLabel(panel, QStringLiteral("Time :"), 137, 42);
    placeLabel(panel, QStringLiteral("Combo :"), 249, 42);
    // Each value goes in as text, unchanged. btnOKClick later reads these labels rather than the
    // entry, so what is saved is exactly what is shown.
    lblMondai = valueLabel(panel, result.questionCount, "lblMondai", 80, 18, 41);
    lblSeikai = valueLabel(panel, result.correctAnswers, "lblSeikai", 184, 18, 41);
    lblScore = valueLabel(panel, result.score, "lblScore", 64, 42, 57);
    lblTime = valueLabel(panel, result.time, "lblTime", 182, 42, 60);
    lblCombo = valueLabel(panel, result.combo, "lblCombo", 296, 42, 25);

    btnOK = framedButton(this, "btnOK", QStringLiteral("&Save"), 184, 120, 81, 22, Qt::PointingHandCursor);
    btnCancel = framedButton(this, "btnCancel", QStringLiteral("&Cancel"), 279, 120, 81, 22, Qt::PointingHandCursor);
    connect(btnOK, &QPushButton::clicked, this, guarded([this] { btnOKClick(); }));
    connect(btnCancel, &QPushButton::clicked, this, guarded([this] { btnCancelClick(); }));
}

void TGameResult::btnOKClick()
{
    // The log's field order differs from the screen's.
    appendScoreLogEntry(m_logPath,
                        {lblMondai->text(), lblScore->text(), lblTime->text(), lblSeikai->text(), lblCombo->text()});
    // This runs only if appendScoreLogEntry returns; an exception from it skips the close and
    // leaves the dialog open.
    accept();
}

void TGameResult::btnCancelClick()
{
    reject();
}
