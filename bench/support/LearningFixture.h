#pragma once

#include "core/LearningRecord.h"

#include <QString>

// A learning record of `count` perfumes as years of play leave it: every
// box used, most perfumes missed at some time, a game's worth of outcomes,
// and schedules spread over a year around `now`, a tenth of them due.
inline learning::Record bigLearningRecord(int count, qint64 now = 1'768'003'200)
{
    QByteArray text = learning::headerLine() + '\n';
    text.reserve(qsizetype(count) * 120);
    for (int i = 0; i < count; ++i) {
        learning::Entry entry;
        entry.name = QStringLiteral("香水 No.%1").arg(i);
        entry.box = 1 + i % learning::kBoxCount;
        entry.asked = 1 + i % 17;
        entry.right = i % (entry.asked + 1);
        entry.lastMissed = i % 4 == 0 ? 0 : now - qint64(1 + i % 300) * 86400;
        if (i % 333 == 0) {
            entry.lastGame = learning::Outcome::Wrong;
            entry.picked = QStringLiteral("香水 No.1");
        }
        fsrs::Card &card = entry.card;
        card.state = i % 10 == 0 ? fsrs::State::Relearning : fsrs::State::Review;
        card.stability = 1 + (i * 37) % 365;
        card.difficulty = 1 + (i % 90) / 10.0;
        card.due = now + (qint64((i * 7919) % 400) - 40) * 86400 + i % 86400;
        card.lastReview = card.due - qint64(card.stability * 86400);
        card.reps = entry.asked;
        card.lapses = entry.asked - entry.right;
        text += learning::renderLine(entry) + '\n';
    }
    return learning::Record::parse(text);
}

inline QString bigLearningName(int i)
{
    return QStringLiteral("香水 No.%1").arg(i);
}
