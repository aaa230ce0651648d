#pragma once

#include "core/LearningRecord.h"

#include <QString>


// A learning record of `count` perfumes as years of play leave it: every
// box used, most perfumes missed at some time, a game's worth of outcomes.
inline learning::Record bigLearningRecord(int count)
{
    QByteArray text = "# Nirvelle learning record 1\n";
    text.reserve(qsizetype(count) * 64);
    for (int i = 0; i < count; ++i) {
        const int asked = 1 + i % 17;
        text += "香水 No." + QByteArray::number(i) + '\t' + QByteArray::number(1 + i % learning::kBoxCount)
                + '\t' + QByteArray::number(asked) + '\t' + QByteArray::number(i % (asked + 1)) + '\t'
                + (i % 4 == 0 ? QByteArray("-") : "2025-0" + QByteArray::number(1 + i % 9) + "-1"
                                                         + QByteArray::number(i % 10) + "T12:34:56Z")
                + '\t' + (i % 333 == 0 ? QByteArray("wrong:香水 No.1") : QByteArray("-")) + '\n';
    }
    return learning::Record::parse(text);
}

inline QString bigLearningName(int i)
{
    return QStringLiteral("香水 No.%1").arg(i);
}
