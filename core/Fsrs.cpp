/*
 * Implements the scheduler's memory model and review rules. The constructor derives the curve's
 * decay, its factor and the interval modifier from the weights and the desired retention. review
 * computes the new difficulty and stability through nextMemory. It then asks stepMinutes whether
 * the grade keeps the card on a minute step. Otherwise it turns stability into whole days through
 * nextInterval and fuzzed. Model values pass through round8 at each step.
 */
#include "core/Fsrs.h"

#include <algorithm>
#include <cmath>

namespace fsrs {

namespace {

constexpr qint64 kSecondsPerDay = 86400;

// The reference rounds every model step to eight decimals; doing the same
// keeps long histories in step with it.
double round8(double x)
{
    return std::round(x * 1e8) / 1e8;
}

int grade(Grade g)
{
    return static_cast<int>(g);
}

// Days from 1970-01-01 to the UTC date of `t`.
qint64 utcDay(qint64 t)
{
    // This is floor division, so times before 1970 fall on the earlier day: t = -1 gives -1, and t
    // = 86399 gives 0.
    return t >= 0 ? t / kSecondsPerDay : -((-t + kSecondsPerDay - 1) / kSecondsPerDay);
}

} // namespace

Scheduler::Scheduler(Parameters parameters) : m_p(std::move(parameters))
{
    // R(t, S) = (1 + FACTOR * t / S) ^ DECAY, with FACTOR chosen so that R(S, S) = 0.9.
    m_decay = -m_p.w[20];
    // At t = S the curve becomes (1 + FACTOR) ^ DECAY = 0.9. The default w[20] = 0.1542 gives
    // DECAY = -0.1542.
    m_factor = round8(std::exp(std::log(0.9) / m_decay) - 1);
    // Scales S to the days at which recall reaches desiredRetention. At the default of 0.9 the
    // modifier is 1, so the interval is S rounded.
    m_intervalModifier = round8((std::pow(m_p.desiredRetention, 1 / m_decay) - 1) / m_factor);
}

qint64 Scheduler::elapsedDays(qint64 from, qint64 to)
{
    return utcDay(to) - utcDay(from);
}

double Scheduler::forgettingCurve(double elapsedDays, double stability) const
{
    return round8(std::pow(1 + m_factor * elapsedDays / stability, m_decay));
}

double Scheduler::initialStability(Grade g) const
{
    // Grades 1 to 4 pick w[0] to w[3]; the default for Again is 0.212. No starting stability goes
    // below 0.1.
    return std::max(m_p.w[grade(g) - 1], 0.1);
}

double Scheduler::initialDifficulty(Grade g) const
{
    // Not clamped here. With the defaults, Again gives 6.4133 and Good about 2.12, while Easy
    // falls below 1; review clamps this for new cards.
    return round8(m_p.w[4] - std::exp((grade(g) - 1) * m_p.w[5]) + 1);
}

int Scheduler::nextInterval(double stability) const
{
    const double days = std::round(stability * m_intervalModifier);
    // A stability of 0.3 rounds to 0 days and is raised to 1.
    return static_cast<int>(std::clamp(days, 1.0, double(m_p.maximumInterval)));
}

double Scheduler::nextDifficulty(double d, Grade g) const
{
    // Again raises D by 2 × w[6] and Hard by w[6]; Good leaves it, and Easy lowers it by w[6].
    const double delta = -m_p.w[6] * (grade(g) - 3);
    // Linear damping: the change shrinks as D nears 10.
    const double damped = d + round8(delta * (10 - d) / 9);
    // Mean reversion towards the difficulty of a first Easy.
    const double easy = initialDifficulty(Grade::Easy);
    const double reverted = round8(m_p.w[7] * easy + (1 - m_p.w[7]) * damped);
    return std::clamp(reverted, 1.0, 10.0);
}

double Scheduler::recallStability(double d, double s, double r, Grade g) const
{
    // Hard shrinks the growth by w[15] and Easy enlarges it by w[16]. A lower recall r, that is a
    // longer wait, gives a larger growth through the last factor.
    const double hardPenalty = g == Grade::Hard ? m_p.w[15] : 1;
    const double easyBonus = g == Grade::Easy ? m_p.w[16] : 1;
    const double next = s
        * (1
           + std::exp(m_p.w[8]) * (11 - d) * std::pow(s, -m_p.w[9]) * (std::exp((1 - r) * m_p.w[10]) - 1) * hardPenalty
               * easyBonus);
    return std::clamp(round8(next), kMinStability, kMaxStability);
}

double Scheduler::forgetStability(double d, double s, double r) const
{
    const double next = m_p.w[11] * std::pow(d, -m_p.w[12]) * (std::pow(s + 1, m_p.w[13]) - 1)
        * std::exp((1 - r) * m_p.w[14]);
    return std::clamp(round8(next), kMinStability, kMaxStability);
}

double Scheduler::shortTermStability(double s, Grade g) const
{
    double increase = std::exp(m_p.w[17] * (grade(g) - 3 + m_p.w[18])) * std::pow(s, -m_p.w[19]);
    // Within a day only Again lowers stability.
    if (g != Grade::Again)
        increase = std::max(increase, 1.0);
    return std::clamp(round8(s * increase), kMinStability, kMaxStability);
}

Scheduler::Memory Scheduler::nextMemory(Memory m, qint64 t, Grade g) const
{
    // t counts whole UTC days, so a second review on the same calendar day has t = 0 and takes the
    // short-term formula.
    const double r = forgettingCurve(double(t), m.stability);
    double s;
    if (t == 0) {
        s = shortTermStability(m.stability, g);
    } else if (g == Grade::Again) {
        // A lapse never leaves more stability than a same-day Again would.
        const double ceiling = round8(m.stability / std::exp(m_p.w[17] * m_p.w[18]));
        // forgetStability is already at least kMinStability, so the bounds stay ordered. The
        // result is the smaller of the ceiling and the post-lapse stability, never below the
        // minimum.
        s = std::clamp(ceiling, kMinStability, forgetStability(m.difficulty, m.stability, r));
    } else {
        s = recallStability(m.difficulty, m.stability, r, g);
    }
    return {nextDifficulty(m.difficulty, g), s};
}

int Scheduler::stepMinutes(State state, int step, Grade g, int *nextStep) const
{
    // Review and Relearning cards use the relearning steps; New and Learning cards use the
    // learning steps.
    const bool relearning = state == State::Review || state == State::Relearning;
    const std::vector<int> &steps = relearning ? m_p.relearningSteps : m_p.learningSteps;
    const int count = int(steps.size());
    // An empty list, or a step outside it, graduates the card.
    if (count == 0 || step < 0 || step >= count)
        return -1;
    switch (g) {
    case Grade::Again: *nextStep = 0; return steps[0];
    case Grade::Hard:
        if (state == State::Review)
            return -1;
        // Halfway between the first two steps, or the only one and a half
        // times; the card stays on its step.
        *nextStep = step;
        // With the default learning steps 1 and 10, Hard waits lround(5.5) = 6 minutes. With the
        // single default relearning step of 10, it waits 15.
        return count == 1 ? int(std::lround(steps[0] * 1.5)) : int(std::lround((steps[0] + steps[1]) / 2.0));
    case Grade::Good:
        // Good moves the card to the next step. From the last step (step 1 with the defaults) the
        // card graduates.
        if (state == State::Review || step + 1 >= count)
            return -1;
        *nextStep = step + 1;
        return steps[step + 1];
    case Grade::Easy: return -1;
    }
    return -1;
}

std::pair<int, int> Scheduler::fuzzRange(int interval, qint64 elapsedDays) const
{
    struct Range
    {
        double start, end, factor;
    };
    // The longer the interval, the smaller its share that is spread.
    static constexpr Range ranges[] = {{2.5, 7, 0.15}, {7, 20, 0.1}, {20, 1e300, 0.05}};
    double delta = 1;
    for (const Range &range : ranges)
        delta += range.factor * std::max(std::min(double(interval), range.end) - range.start, 0.0);
    const int maximum = m_p.maximumInterval;
    const double ivl = std::min(interval, maximum);
    qint64 low = std::max<qint64>(2, std::llround(ivl - delta));
    const qint64 high = std::min<qint64>(std::llround(ivl + delta), maximum);
    // Never due again before the time already waited.
    if (ivl > elapsedDays)
        low = std::max<qint64>(low, elapsedDays + 1);
    // Keeps low at or below high when the raised low would pass high.
    low = std::min(low, high);
    return {int(low), int(high)};
}

int Scheduler::fuzzed(int interval, qint64 elapsedDays, double fuzzFactor) const
{
    // Intervals under 3 days stay as they are, and so does every interval when fuzz is off.
    if (!m_p.fuzz || interval < 3)
        return interval;
    const auto [low, high] = fuzzRange(interval, elapsedDays);
    // fuzzFactor spreads evenly over the range's days: 0.5 over 8 to 12 gives floor(10.5) = 10.
    const int chosen = int(std::floor(fuzzFactor * (high - low + 1) + low));
    return std::min(chosen, m_p.maximumInterval);
}

Card Scheduler::review(const Card &card, Grade g, qint64 now, double fuzzFactor) const
{
    Card next = card;
    next.lastReview = now;
    ++next.reps;

    // New cards count no elapsed time. A review time before the last one gives 0 rather than a
    // negative gap.
    const qint64 t = card.state == State::New ? 0 : std::max<qint64>(0, elapsedDays(card.lastReview, now));
    const auto memoryAfter = [&](Grade grade) {
        if (card.state == State::New)
            return Memory{std::clamp(initialDifficulty(grade), 1.0, 10.0), initialStability(grade)};
        return nextMemory({card.difficulty, card.stability}, t, grade);
    };
    const auto intervalAfter = [&](Grade grade) {
        return fuzzed(nextInterval(memoryAfter(grade).stability), t, fuzzFactor);
    };
    const auto graduate = [&](int days) {
        next.state = State::Review;
        next.step = 0;
        next.due = now + qint64(days) * kSecondsPerDay;
    };

    const Memory memory = memoryAfter(g);
    next.difficulty = memory.difficulty;
    next.stability = memory.stability;

    int nextStep = 0;
    // The step is decided from the card's state before the review. A New card graded Easy gets -1
    // and graduates at once.
    const int minutes = stepMinutes(card.state, card.step, g, &nextStep);
    if (card.state == State::Review && g == Grade::Again)
        ++next.lapses;
    if (minutes >= 0) {
        // A New card enters Learning and a Review card enters Relearning on a step; Learning and
        // Relearning cards keep their state.
        next.state = card.state == State::New ? State::Learning
            : card.state == State::Review     ? State::Relearning
                                              : card.state;
        next.step = nextStep;
        next.due = now + qint64(minutes) * 60;
        return next;
    }

    if (card.state == State::Review && g != Grade::Again) {
        // Harder grades never get longer intervals than easier ones.
        int hard = intervalAfter(Grade::Hard);
        int good = intervalAfter(Grade::Good);
        hard = std::min(hard, good);
        good = std::max(good, hard + 1);
        const int easy = std::max(intervalAfter(Grade::Easy), good + 1);
        graduate(g == Grade::Hard ? hard : g == Grade::Good ? good : easy);
        return next;
    }
    // Cards that graduate from New or from (re)learning take the interval of their own grade, as
    // does a Review lapse when there are no relearning steps.
    graduate(intervalAfter(g));
    return next;
}

double Scheduler::retrievability(const Card &card, qint64 now) const
{
    if (card.state == State::New || card.stability <= 0)
        return 0;
    // Unlike forgettingCurve, time counts in fractional days to the second and is not rounded, so
    // recall falls continuously within a day.
    const double days = std::max<qint64>(0, now - card.lastReview) / double(kSecondsPerDay);
    return std::pow(1 + m_factor * days / card.stability, m_decay);
}

} // namespace fsrs
