#include "platform/Timer.h"

#include <QDialog>
#include <QSignalSpy>
#include <QTest>

// The windows' timer: enabling a running timer lets it run on, a new period
// applies from the next start, and ticks keep coming inside modal loops.
class TestTimer : public QObject
{
    Q_OBJECT

private slots:
    void startsDisabledWithOneSecond();
    void enablingARunningTimerLetsItRunOn();
    void newIntervalAppliesFromTheNextStart();
    void zeroOrLessTicksAtOnce_data();
    void zeroOrLessTicksAtOnce();
    void ticksArriveInsideAModalLoop();

private:
    // The running period, as the event loop schedules it.
    static const QTimer &scheduled(const TTimer &timer) { return *timer.findChild<QTimer *>(); }
};

void TestTimer::startsDisabledWithOneSecond()
{
    TTimer timer;
    QVERIFY(!timer.enabled());
    QCOMPARE(timer.interval(), 1000);
    QVERIFY(!scheduled(timer).isActive());
}

void TestTimer::enablingARunningTimerLetsItRunOn()
{
    TTimer timer;
    timer.setInterval(60000);
    timer.setEnabled(true);
    timer.setInterval(0);
    timer.setEnabled(true); // QTimer::start would restart with the new period
    QVERIFY(timer.enabled());
    QCOMPARE(scheduled(timer).interval(), 60000);
    QVERIFY(scheduled(timer).remainingTime() > 30000);
}

void TestTimer::newIntervalAppliesFromTheNextStart()
{
    TTimer timer;
    QSignalSpy ticks(&timer, &TTimer::timer);
    timer.setInterval(60000);
    timer.setEnabled(true);
    timer.setInterval(5);
    QCOMPARE(scheduled(timer).interval(), 60000);
    timer.setEnabled(false);
    QVERIFY(!scheduled(timer).isActive());
    timer.setEnabled(true);
    QCOMPARE(scheduled(timer).interval(), 5);
    QVERIFY(ticks.wait(5000));
}

void TestTimer::zeroOrLessTicksAtOnce_data()
{
    QTest::addColumn<int>("interval");
    QTest::newRow("0") << 0;
    QTest::newRow("negative") << -250;
}

void TestTimer::zeroOrLessTicksAtOnce()
{
    QFETCH(int, interval);
    TTimer timer;
    QSignalSpy ticks(&timer, &TTimer::timer);
    timer.setInterval(interval);
    timer.setEnabled(true);
    QCOMPARE(timer.interval(), interval);
    QCOMPARE(scheduled(timer).interval(), 0);
    QVERIFY(ticks.wait(5000));
}

void TestTimer::ticksArriveInsideAModalLoop()
{
    QDialog dialog;
    TTimer timer;
    timer.setInterval(10);
    connect(&timer, &TTimer::timer, &dialog, &QDialog::accept);
    QTimer::singleShot(5000, &dialog, &QDialog::reject); // bound the wait
    timer.setEnabled(true);
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
}

QTEST_MAIN(TestTimer)
#include "tst_timer.moc"
