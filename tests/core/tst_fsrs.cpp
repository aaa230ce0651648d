/*
 * Checks the fsrs scheduler against a reference scheduler run under Node. initTestCase builds 1500
 * seeded random review histories and 80 interval/elapsed pairs, sends them as one JSON object on
 * the child process's standard input, and keeps the parsed reply in m_reference.
 * agreesWithReferenceOnRandomHistories replays each history through Scheduler::review and compares
 * every card field after every review. fuzzRangesAgreeWithReference compares the fuzzRange bounds.
 * The remaining two tests need no reference: they pin down how elapsedDays counts calendar days
 * and how nextInterval relates to retrievability. The comparing tests rely on initTestCase having
 * filled the shared members, which QTest does by running it before any test slot.
 */
#include "core/Fsrs.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <cmath>

using fsrs::Card;
using fsrs::Grade;
using fsrs::State;

namespace {

constexpr qint64 kDay = 86400;
// Number of random histories; every third one, those with i % 3 == 0, starts from a fresh card, so
// 500 of the 1500 do.
constexpr int kHistoryCount = 1500;

// One graded review at an absolute time.
struct Review
{
    Grade grade;
    // Seconds since the epoch; multiplied by 1000 when sent, because the reference exchanges times
    // in milliseconds.
    qint64 at;
};

struct History
{
    // When true the history starts from a default Card and is sent with a null start; when false,
    // start holds a randomised card from randomStart.
    bool fromNew = true;
    Card start;
    std::vector<Review> reviews;
};

// A gap between reviews: the same second, minutes inside the learning
// steps, hours around a day's end, days around the interval, or months.
qint64 randomGap(QRandomGenerator &rng, qint64 interval)
{
    // bounded(7) picks one of seven cases. Cases 0 to 4 each have chance 1/7, and the default
    // covers 5 and 6, so gaps near the due time come up 2/7 of the time.
    switch (rng.bounded(7)) {
    case 0: return 0;
    case 1: return rng.bounded(60, 1800);
    case 2: return rng.bounded(3600, 2 * kDay);
    case 3: return rng.bounded(kDay, 60 * kDay);
    case 4: return qint64(rng.bounded(30, 4000)) * kDay + rng.bounded(kDay);
    default: // about when it falls due, early or late
        // Scatters the gap over about half the interval either side. For interval 60 the call is
        // bounded(-31, 32), giving -31..31 and a gap of 29..91 s. For interval 0 it gives -1..1,
        // clamped to a gap of 0 or 1 s.
        return std::max<qint64>(0, interval + qint64(rng.bounded(-interval / 2 - 1, interval / 2 + 2)));
    }
}

Card randomStart(QRandomGenerator &rng, qint64 now)
{
    Card card;
    // bounded(1, 4) yields 1 to 3, so a random start is never State(0); in stateName's order that
    // leaves learning, review and relearning.
    card.state = State(rng.bounded(1, 4));
    // Stability is log-uniform between 0.01 and 5000, so each decade of the range is drawn about
    // equally often.
    card.stability = std::exp(std::log(0.01) + rng.generateDouble() * (std::log(5000.0) - std::log(0.01)));
    card.difficulty = 1 + 9 * rng.generateDouble();
    card.lastReview = now - rng.bounded(0, 400 * int(kDay));
    // Review cards fall due 1 to 399 whole days after their last review, and the other states 600
    // s after it; this gap becomes the first interval in randomHistories.
    card.due = card.lastReview + (card.state == State::Review ? qint64(rng.bounded(1, 400)) * kDay : 600);
    card.step = card.state == State::Learning ? rng.bounded(2) : 0;
    card.reps = rng.bounded(1, 50);
    // lapses stays below reps, from 0 to reps - 1.
    card.lapses = rng.bounded(0, card.reps);
    return card;
}

std::vector<History> randomHistories(int count)
{
    // Fixed seed, so every run sends the same histories and any mismatch reproduces.
    QRandomGenerator rng(20261213);
    std::vector<History> histories;
    for (int i = 0; i < count; ++i) {
        History h;
        qint64 now = 1'700'000'000 + rng.bounded(0, 365 * int(kDay));
        h.fromNew = i % 3 == 0;
        if (!h.fromNew)
            h.start = randomStart(rng, now);
        // The starting interval is the gap from last review to due, clamped at zero; fresh cards
        // start at 0.
        qint64 interval = h.fromNew ? 0 : std::max<qint64>(0, h.start.due - h.start.lastReview);
        const int length = rng.bounded(1, 16);
        for (int k = 0; k < length; ++k) {
            // Each review is stamped with the current time before the gap is added, so the first
            // review falls at the start time and the last gap drawn is never used.
            h.reviews.push_back({Grade(rng.bounded(1, 5)), now});
            now += randomGap(rng, interval);
            // The interval doubles after each review, with a floor of 60 s: 0, 60, 120, 240, and
            // so on.
            interval = std::max<qint64>(60, interval * 2);
        }
        histories.push_back(std::move(h));
    }
    return histories;
}

QJsonObject cardJson(const Card &card)
{
    // Times go out as milliseconds in doubles, like the review times, and the state goes out as
    // its integer value.
    return {{"state", int(card.state)},
            {"stability", card.stability},
            {"difficulty", card.difficulty},
            {"due", double(card.due) * 1000},
            {"lastReview", double(card.lastReview) * 1000},
            {"step", card.step},
            {"reps", card.reps},
            {"lapses", card.lapses}};
}

bool closeEnough(double ours, double theirs)
{
    // Relative tolerance of one part in a million of the reference value: for 100, a difference of
    // 1e-4 still passes. The 1e-300 floor keeps the bound positive when the reference is 0, which
    // then demands a practically exact match.
    return std::abs(ours - theirs) <= 1e-6 * std::max(std::abs(theirs), 1e-300);
}

const char *stateName(int state)
{
    static const char *names[] = {"new", "learning", "review", "relearning"};
    // Names indexes 0 to 3 for failure messages; any other value prints "?".
    return state >= 0 && state < 4 ? names[state] : "?";
}

} // namespace

class TestFsrs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void agreesWithReferenceOnRandomHistories();
    void fuzzRangesAgreeWithReference();
    void elapsedDaysCountUtcDates_data();
    void elapsedDaysCountUtcDates();
    void recallAtTheIntervalIsTheDesiredRetention_data();
    void recallAtTheIntervalIsTheDesiredRetention();

private:
    // Filled in initTestCase and read in the same order by the history test, so index i here pairs
    // with index i of the reference's "histories" array.
    std::vector<History> m_histories;
    // Sent under "fuzz" and answered under "fuzzRanges" in the same order, so the two lists pair
    // by index.
    QList<std::pair<int, qint64>> m_fuzzCases;
    // Parsed reply object from the reference process, shared by both comparing tests.
    QJsonObject m_reference;
};

void TestFsrs::initTestCase()
{
    m_histories = randomHistories(kHistoryCount);
    // Every interval is paired with every elapsed value, giving 16 × 5 = 80 cases, with intervals
    // on both sides of 36500.
    for (int interval : {1, 2, 3, 4, 6, 7, 8, 15, 19, 20, 21, 50, 300, 36499, 36500, 40000})
        for (qint64 elapsed : {0, 1, 5, 30, 400})
            m_fuzzCases.append({interval, elapsed});

    QJsonArray histories;
    for (const History &h : m_histories) {
        QJsonArray reviews;
        for (const Review &r : h.reviews)
            reviews.append(QJsonObject{{"grade", int(r.grade)}, {"at", double(r.at) * 1000}});
        // A fresh history sends null as its start; the others send their card through cardJson.
        histories.append(
            QJsonObject{{"start", h.fromNew ? QJsonValue() : QJsonValue(cardJson(h.start))}, {"reviews", reviews}});
    }
    QJsonArray fuzz;
    for (const auto &[interval, elapsed] : m_fuzzCases)
        fuzz.append(QJsonObject{{"interval", interval}, {"elapsed", double(elapsed)}});

    QProcess node;
    // Runs node with the script path and its directory, both fixed at build time by the
    // FSRS_ORACLE_SCRIPT and FSRS_ORACLE_DIR macros.
    node.start(QStringLiteral("node"), {QStringLiteral(FSRS_ORACLE_SCRIPT), QStringLiteral(FSRS_ORACLE_DIR)});
    QVERIFY2(node.waitForStarted(), "node is needed to run the reference scheduler");
    node.write(QJsonDocument(QJsonObject{{"histories", histories}, {"fuzz", fuzz}}).toJson(QJsonDocument::Compact));
    // Closing the write channel gives the child end-of-file on its standard input after the single
    // compact JSON document.
    node.closeWriteChannel();
    // Waits up to two minutes. A crash or a nonzero exit code fails the setup with the child's
    // standard error as the message.
    QVERIFY(node.waitForFinished(120000));
    QVERIFY2(node.exitStatus() == QProcess::NormalExit && node.exitCode() == 0,
             qPrintable(QString::fromUtf8(node.readAllStandardError())));
    QJsonParseError error;
    const QJsonDocument answer = QJsonDocument::fromJson(node.readAllStandardOutput(), &error);
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    // The reply object holds "histories", one array of cards per history, and "fuzzRanges" with
    // min_ivl and max_ivl per case.
    m_reference = answer.object();
}

void TestFsrs::agreesWithReferenceOnRandomHistories()
{
    // Default Parameters; only the fuzz test switches fuzz on.
    const fsrs::Scheduler scheduler;
    const QJsonArray reference = m_reference.value("histories").toArray();
    // One reference array per history is required, or the index pairing below would drift.
    QCOMPARE(reference.size(), qsizetype(m_histories.size()));

    QStringList mismatches;
    int startStates[4] = {};
    for (size_t i = 0; i < m_histories.size(); ++i) {
        const History &h = m_histories[i];
        // Tallies each history's starting state, fresh default cards included, for the coverage
        // check after the loop.
        ++startStates[int(h.start.state)];
        Card card = h.start;
        const QJsonArray expected = reference[qsizetype(i)].toArray();
        for (size_t k = 0; k < h.reviews.size(); ++k) {
            // Each review's result is the input to the next, so the comparison follows the whole
            // chain of reviews.
            card = scheduler.review(card, h.reviews[k].grade, h.reviews[k].at);
            const QJsonObject theirs = expected[qsizetype(k)].toObject();
            // The reference due is in milliseconds; dividing and truncating gives seconds that can
            // be compared exactly with our due.
            const qint64 due = qint64(theirs.value("due").toDouble() / 1000);
            // State, due, step, reps and lapses must match exactly; only stability and difficulty
            // get the relative tolerance of closeEnough.
            const bool same = int(card.state) == theirs.value("state").toInt()
                && closeEnough(card.stability, theirs.value("stability").toDouble())
                && closeEnough(card.difficulty, theirs.value("difficulty").toDouble()) && card.due == due
                && card.step == theirs.value("step").toInt() && card.reps == theirs.value("reps").toInt()
                && card.lapses == theirs.value("lapses").toInt();
            if (!same) {
                mismatches.append(QStringLiteral("history %1 review %2 (grade %3): ours %4 S=%5 D=%6 due=%7 step=%8 "
                                                 "lapses=%9, reference %10 S=%11 D=%12 due=%13 step=%14 lapses=%15")
                                      .arg(i)
                                      .arg(k)
                                      .arg(int(h.reviews[k].grade))
                                      .arg(stateName(int(card.state)))
                                      .arg(card.stability, 0, 'g', 12)
                                      .arg(card.difficulty, 0, 'g', 12)
                                      .arg(card.due)
                                      .arg(card.step)
                                      .arg(card.lapses)
                                      .arg(stateName(theirs.value("state").toInt()))
                                      .arg(theirs.value("stability").toDouble(), 0, 'g', 12)
                                      .arg(theirs.value("difficulty").toDouble(), 0, 'g', 12)
                                      .arg(due)
                                      .arg(theirs.value("step").toInt())
                                      .arg(theirs.value("lapses").toInt()));
                break; // later reviews of this history follow from the first difference
            }
        }
    }
    // Every starting state is exercised.
    for (int s = 0; s < 4; ++s)
        QVERIFY2(startStates[s] > 0, stateName(s));
    // Reports how many histories differ and the first ten mismatches, one per history, since each
    // history stops at its first.
    QVERIFY2(mismatches.isEmpty(),
             qPrintable(QString::number(mismatches.size()) + " histories differ, first:\n"
                        + mismatches.mid(0, 10).join('\n')));
}

void TestFsrs::fuzzRangesAgreeWithReference()
{
    fsrs::Parameters p;
    p.fuzz = true;
    const fsrs::Scheduler scheduler(p);
    const QJsonArray reference = m_reference.value("fuzzRanges").toArray();
    QCOMPARE(reference.size(), m_fuzzCases.size());
    for (qsizetype i = 0; i < m_fuzzCases.size(); ++i) {
        const auto [interval, elapsed] = m_fuzzCases[i];
        // The bounds must equal the reference's min_ivl and max_ivl exactly, as integers.
        const auto [low, high] = scheduler.fuzzRange(interval, elapsed);
        const QJsonObject theirs = reference[i].toObject();
        const QString where = QStringLiteral("interval %1, elapsed %2").arg(interval).arg(elapsed);
        QVERIFY2(low == theirs.value("min_ivl").toInt() && high == theirs.value("max_ivl").toInt(),
                 qPrintable(where
                            + QStringLiteral(": ours %1..%2, reference %3..%4")
                                  .arg(low)
                                  .arg(high)
                                  .arg(theirs.value("min_ivl").toInt())
                                  .arg(theirs.value("max_ivl").toInt())));
    }
}

void TestFsrs::elapsedDaysCountUtcDates_data()
{
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    QTest::addColumn<qint64>("days");
    const qint64 midnight = 1'767'225'600; // 2026-01-01T00:00:00Z
    QTest::newRow("same second") << midnight << midnight << qint64(0);
    // Counts dates passed, not 86400-second blocks: 86399 s inside one date gives 0, and two
    // minutes across midnight gives 1.
    QTest::newRow("same date, nearly a day") << midnight << midnight + kDay - 1 << qint64(0);
    QTest::newRow("across midnight, two minutes") << midnight - 60 << midnight + 60 << qint64(1);
    QTest::newRow("nearly two days, one midnight") << midnight + 1 << midnight + 2 * kDay - 1 << qint64(1);
    // The second before the epoch lies on the previous UTC date, so the count is floored rather
    // than truncated toward zero: from -1 to 0 is one day.
    QTest::newRow("before 1970") << qint64(-1) << qint64(0) << qint64(1);
    // Reversed arguments give a negative count.
    QTest::newRow("backwards") << midnight + kDay << midnight << qint64(-1);
}

void TestFsrs::elapsedDaysCountUtcDates()
{
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    QFETCH(qint64, days);
    QCOMPARE(fsrs::Scheduler::elapsedDays(from, to), days);
}

void TestFsrs::recallAtTheIntervalIsTheDesiredRetention_data()
{
    QTest::addColumn<double>("retention");
    QTest::addColumn<double>("stability");
    QTest::newRow("0.9, stability 10") << 0.9 << 10.0;
    QTest::newRow("0.8, stability 50") << 0.8 << 50.0;
    QTest::newRow("0.95, stability 200") << 0.95 << 200.0;
}

void TestFsrs::recallAtTheIntervalIsTheDesiredRetention()
{
    QFETCH(double, retention);
    QFETCH(double, stability);
    fsrs::Parameters p;
    p.desiredRetention = retention;
    const fsrs::Scheduler scheduler(p);
    Card card;
    card.state = State::Review;
    card.stability = stability;
    card.lastReview = 1'767'225'600;
    // The whole-day interval for this stability under the chosen retention; the checks around it
    // bracket where recall crosses the retention.
    const int days = scheduler.nextInterval(stability);
    // The whole-day interval is within half a day of where recall meets the goal.
    QVERIFY(scheduler.retrievability(card, card.lastReview + qint64(days - 1) * kDay) > retention);
    QVERIFY(scheduler.retrievability(card, card.lastReview + qint64(days + 1) * kDay) < retention);
    // No time has passed at lastReview, so recall must be 1.0.
    QCOMPARE(scheduler.retrievability(card, card.lastReview), 1.0);
}

QTEST_GUILESS_MAIN(TestFsrs)
#include "tst_fsrs.moc"
