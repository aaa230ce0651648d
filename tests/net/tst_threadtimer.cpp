/*
 * Exercises TThreadTimer from the test side. It checks the timer's defaults and that each tick
 * calls the handler with the timer itself as sender. It checks the setups that must produce no
 * tick at all, and which setters restart the timer. It also checks that an exception thrown by the
 * handler goes to the error reporter while ticking goes on. The ticking tests wait with
 * QTRY_VERIFY, which keeps processing events and re-checking the condition until it holds or the
 * default timeout passes.
 */
#include "net/SockConn.h"

#include <QTest>

#include <climits>

class TestThreadTimer : public QObject
{
    Q_OBJECT

private slots:
    void ticksWithItselfAsSender();
    void staysSilent_data();
    void staysSilent();
    void setterRules();
    void handlerErrorGoesToErrorDisplay();
};

void TestThreadTimer::ticksWithItselfAsSender()
{
    // A fresh timer starts enabled with an interval of 1000, so the 5 ms interval set below is
    // what lets three ticks arrive within the wait.
    TThreadTimer timer;
    QCOMPARE(timer.enabled(), true);
    QCOMPARE(timer.interval(), 1000u);
    QList<QObject *> senders;
    timer.setInterval(5);
    timer.setOnTimer([&](QObject *sender) { senders << sender; });
    // At least three ticks show it keeps firing and not only once; only the first recorded sender
    // is compared with the timer.
    QTRY_VERIFY(senders.size() >= 3);
    QCOMPARE(senders.first(), &timer);
}

// Each value names one way the timer must end up never firing; staysSilent builds the timer
// according to it.
enum class Silence { ZeroInterval, Disabled, NoHandler, DisabledWhileRunning, ZeroedWhileRunning };
Q_DECLARE_METATYPE(Silence)

void TestThreadTimer::staysSilent_data()
{
    QTest::addColumn<Silence>("how");
    QTest::newRow("interval 0") << Silence::ZeroInterval;
    QTest::newRow("disabled") << Silence::Disabled;
    QTest::newRow("no handler") << Silence::NoHandler;
    QTest::newRow("disabled while running") << Silence::DisabledWhileRunning;
    QTest::newRow("interval 0 while running") << Silence::ZeroedWhileRunning;
}

// A second, running timer is the clock: once it has ticked many times, the
// silent one has had every chance to tick.
void TestThreadTimer::staysSilent()
{
    QFETCH(Silence, how);
    int ticks = 0;
    TThreadTimer timer;
    // Every case but ZeroInterval uses a 1 ms period, so only the case's own condition can keep
    // the timer quiet.
    timer.setInterval(how == Silence::ZeroInterval ? 0 : 1);
    timer.setEnabled(how != Silence::Disabled);
    if (how != Silence::NoHandler)
        timer.setOnTimer([&](QObject *) { ++ticks; });
    // These two cases first leave a timer that would tick (enabled, 1 ms, handler set) and only
    // then turn it off, so a stop after start is what is checked.
    if (how == Silence::DisabledWhileRunning)
        timer.setEnabled(false);
    if (how == Silence::ZeroedWhileRunning)
        timer.setInterval(0);

    int clockTicks = 0;
    TThreadTimer clock;
    clock.setInterval(1);
    clock.setOnTimer([&](QObject *) { ++clockTicks; });
    // Thirty 1 ms clock ticks give the silent timer many of its own periods; had any of them
    // fired, ticks would be above zero.
    QTRY_VERIFY(clockTicks >= 30);
    QCOMPARE(ticks, 0);
}

// A period the platform cannot schedule shows which setters restart the
// timer: only those raise "No Timer".
void TestThreadTimer::setterRules()
{
    // Runs a setter and gives true only if it threw an Exception whose message is exactly "No
    // Timer"; another message or no throw gives false, and exceptions of other types pass through.
    const auto noTimer = [](const auto &set) {
        try {
            set();
        } catch (const Exception &e) {
            return e.message() == QLatin1String("No Timer");
        }
        return false;
    };
    // One more than INT_MAX milliseconds, a period that does not fit in a signed int.
    constexpr quint32 tooLong = quint32(INT_MAX) + 1;
    const TNotifyEvent handler = [](QObject *) {};
    TThreadTimer timer;
    // Disabling first lets the long interval and the handler be stored without a throw, so the
    // first failing restart is the setEnabled(true) below.
    timer.setEnabled(false);
    timer.setInterval(tooLong);
    timer.setOnTimer(handler);

    QVERIFY(noTimer([&] { timer.setEnabled(true); }));
    QVERIFY(!noTimer([&] { timer.setEnabled(true); })); // same value: nothing
    QVERIFY(!noTimer([&] { timer.setInterval(tooLong); })); // same value: nothing
    QVERIFY(noTimer([&] { timer.setOnTimer(handler); })); // a handler always restarts
    // With interval 0 the timer does not start, so no scheduling error arises even though it is
    // enabled.
    QVERIFY(!noTimer([&] { timer.setInterval(0); })); // 0 never runs
}

void TestThreadTimer::handlerErrorGoesToErrorDisplay()
{
    QStringList shown;
    // The reporter collects each error's what() text; it is reset to empty at the end so later
    // tests cannot write into this local list.
    setErrorReporter([&](const std::exception &e) { shown << QString::fromUtf8(e.what()); });
    int ticks = 0;
    TThreadTimer timer;
    timer.setInterval(1);
    timer.setOnTimer([&](QObject *) {
        // Only the first call throws and later calls just count, so ticks reaching 2 proves the
        // timer survived the exception.
        if (++ticks == 1)
            throw Exception(QStringLiteral("tick failed"));
    });
    QTRY_VERIFY(ticks >= 2); // it keeps running after the error
    setErrorReporter({});
    // Exactly one entry: the throw happened once and the reporter received its message unchanged.
    QCOMPARE(shown, QStringList{QStringLiteral("tick failed")});
}

QTEST_GUILESS_MAIN(TestThreadTimer)
#include "tst_threadtimer.moc"
