// A 300-question game on a 100,000-perfume learning record: the answers
// recorded one by one and the record saved at the end, against the floor of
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
        const QString name = bigLearningName((round * 7919 + q * 331) % kEntries);
        switch (q % 3) {
        case 0: record.answerRight(name); break;
        case 1: record.answerWrong(name, bigLearningName(q), 1'765'596'600 + q); break;
        default: record.timeOut(name, 1'765'596'600 + q); break;
        }
    }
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
    const QByteArray bytes = record.serialize();

    gameMs(record, path, 0); // warm-up of both
    writeOnceMs(bytes, path);
    std::vector<double> floor, game;
    for (int round = 1; round <= kRounds; ++round) {
        floor.push_back(writeOnceMs(bytes, path));
        game.push_back(gameMs(record, path, round));
    }
    const double f = median(floor), g = median(game);
    std::printf("Learning record, %d perfumes (%lld bytes), median of %d interleaved rounds\n",
                kEntries, qlonglong(bytes.size()), kRounds);
    std::printf("  floor: writing the file once      %8.1f ms\n", f);
    std::printf("  %d answers recorded and saved   %8.1f ms\n", kQuestions, g);
    bench::printGoal("  a game's answers saved", {"recorded and saved", g}, {"writing the file once", f}, 2);
    return 0;
}
