// A 300-question game on a 100,000-perfume learning record: the answers
// reviewed one by one (counts and schedule) and the record saved at the end, against the floor of
// writing the same file once the same way (a sibling file, fsync, rename).
#include "BenchSupport.h"
#include "bench/support/LearningFixture.h"
#include "core/TextFile.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

namespace {

using bench::median;

constexpr int kEntries = 100'000;
constexpr int kQuestions = 300;
constexpr int kRounds = 9;

double gameMs(learning::Record &record, const QString &path, int round)
{
    QElapsedTimer timer;
    timer.start();
    record.beginGame();
    for (int q = 0; q < kQuestions; ++q) {
        // The index is spread over the record and shifted each round: round 1 starts at 7919, then
        // 8250, and so on, mod 100,000.
        const QString name = bigLearningName((round * 7919 + q * 331) % kEntries);
        // Each round is one day (86,400 s) later than the last, and answers are 5 s apart, so
        // round 2, question 3 is the base plus 172,815.
        const qint64 when = 1'768'003'200 + qint64(round) * 86400 + q * 5;
        switch (q % 3) {
        // On this branch q % 3 is 0, so the grade passed is Grade(2).
        case 0: record.answer(name, learning::Outcome::Right, QString(), fsrs::Grade(2 + q % 3), when); break;
        case 1: record.answer(name, learning::Outcome::Wrong, bigLearningName(q), fsrs::Grade::Again, when); break;
        default: record.answer(name, learning::Outcome::TimedOut, QString(), fsrs::Grade::Again, when); break;
        }
    }
    // The save is inside the timed span, so the figure covers reviewing plus writing.
    learning::saveRecordFile(path, record);
    return timer.nsecsElapsed() / 1e6;
}

double writeOnceMs(const QByteArray &bytes, const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    saveFileAtomically(path, bytes);
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main()
{
    QTemporaryDir dir(QStringLiteral("./bench-learning-XXXXXX"));
    const QString path = dir.filePath(QString::fromLatin1(learning::kFileName));
    learning::Record record = bigLearningRecord(kEntries);
    // Serialized once, before any game, so every floor write uses these same bytes.
    const QByteArray bytes = record.serialize();

    // Round 0 only warms up and its times are dropped; the timed rounds start at 1, so their names
    // differ from it.
    gameMs(record, path, 0); // warm-up of both
    writeOnceMs(bytes, path);
    std::vector<double> floor, game;
    // Floor and game alternate within each round, so drift affects both alike.
    for (int round = 1; round <= kRounds; ++round) {
        floor.push_back(writeOnceMs(bytes, path));
        game.push_back(gameMs(record, path, round));
    }
    const double f = median(floor), g = median(game);
    std::printf("Learning record, %d perfumes (%lld bytes), median of %d interleaved rounds\n", kEntries,
                qlonglong(bytes.size()), kRounds);
    std::printf("  floor: writing the file once      %8.1f ms\n", f);
    std::printf("  %d answers reviewed and saved   %8.1f ms\n", kQuestions, g);
    // Median game time is set against the median floor, with a goal ratio of 2.0.
    bench::printGoal("learning record save after a 300-question game", {"reviewing and saving", g},
                     {"writing the same bytes", f}, 2.0);
    return 0;
}
