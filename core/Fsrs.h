#pragma once

#include <QtGlobal>

#include <array>
#include <utility>
#include <vector>

// The review scheduler: FSRS version 6 (Free Spaced Repetition Scheduler).
// Each perfume's memory is a stability S (days until recall falls to 90 %)
// and a difficulty D (1 to 10); a review with a grade moves both and sets
// the next due time. Same-day reviews and the learning steps (minutes, not
// days) take the short-term formulas. Deterministic: the result depends only
// on the card, the grade and the review time. Times are seconds since 1970
// UTC; elapsed days count UTC calendar days, as the reference scheduler does.
namespace fsrs {

enum class State { New = 0, Learning = 1, Review = 2, Relearning = 3 };
enum class Grade { Again = 1, Hard = 2, Good = 3, Easy = 4 };

struct Card
{
    State state = State::New;
    double stability = 0;
    double difficulty = 0;
    qint64 due = 0; // seconds since 1970 UTC
    qint64 lastReview = 0; // seconds since 1970 UTC; meaningless while New
    int step = 0; // index into the (re)learning steps
    int reps = 0;
    int lapses = 0;
};

constexpr int kWeightCount = 21;
// The published FSRS-6 defaults.
inline constexpr std::array<double, kWeightCount> kDefaultWeights = {
    0.212,  1.2931, 2.3065, 8.2956, 6.4133, 0.8334, 3.0194, 0.001,  1.8722, 0.1666, 0.796,
    1.4835, 0.0614, 0.2629, 1.6483, 0.6014, 1.8729, 0.5425, 0.0912, 0.0658, 0.1542};

constexpr double kMinStability = 0.001;
constexpr double kMaxStability = 36500;

struct Parameters
{
    std::array<double, kWeightCount> w = kDefaultWeights;
    double desiredRetention = 0.9;
    int maximumInterval = 36500; // days
    std::vector<int> learningSteps = {1, 10}; // minutes
    std::vector<int> relearningSteps = {10}; // minutes
    bool fuzz = false; // spread long intervals a little
};

class Scheduler
{
public:
    explicit Scheduler(Parameters parameters = {});

    // The card after a review with `grade` at `now`. `fuzzFactor` (0 to
    // below 1) picks the interval within its fuzz range when fuzz is on.
    Card review(const Card &card, Grade grade, qint64 now, double fuzzFactor = 0) const;

    // Predicted chance of recall at `now` (0 to 1), from the time since the
    // last review to the second; 0 for a new card.
    double retrievability(const Card &card, qint64 now) const;

    // The memory model's steps, exposed for tests and for converting old records.
    double forgettingCurve(double elapsedDays, double stability) const;
    double initialStability(Grade grade) const;
    double initialDifficulty(Grade grade) const;
    // Days until recall falls to the desired retention, whole, 1 to the maximum.
    int nextInterval(double stability) const;
    // The days a fuzzed interval is drawn from, both included.
    std::pair<int, int> fuzzRange(int interval, qint64 elapsedDays) const;

    const Parameters &parameters() const { return m_p; }

    // Whole UTC calendar days from `from` to `to`.
    static qint64 elapsedDays(qint64 from, qint64 to);

private:
    struct Memory
    {
        double difficulty;
        double stability;
    };
    Memory nextMemory(Memory memory, qint64 elapsedDays, Grade grade) const;
    double nextDifficulty(double difficulty, Grade grade) const;
    double recallStability(double d, double s, double r, Grade grade) const;
    double forgetStability(double d, double s, double r) const;
    double shortTermStability(double s, Grade grade) const;
    // Minutes until the next step for `grade`, or -1 when the card graduates.
    int stepMinutes(State state, int step, Grade grade, int *nextStep) const;
    int fuzzed(int interval, qint64 elapsedDays, double fuzzFactor) const;

    Parameters m_p;
    double m_decay;
    double m_factor;
    double m_intervalModifier;
};

} // namespace fsrs
