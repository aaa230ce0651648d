/*
 * Checks showHelpTopic in two modes. With no viewer set, it opens a visible top-level dialog named
 * HelpWindow that has a read-only text pane, a title naming the topic and a contents list, and the
 * dialog is deleted when closed. Once setHelpViewer installs a function, the same call only passes
 * the path and context to that function and opens no window. helpWindow finds the dialog among the
 * top-level widgets by its object name.
 */
#include "platform/HelpViewer.h"

#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>

// The help window of our own and its seam.
class TestHelpViewer : public QObject
{
    Q_OBJECT

private slots:
    void showsTheTopicOfAContext_data();
    void showsTheTopicOfAContext();
    void replacedViewerGetsPathAndContext();

private:
    // Returns the first visible top-level widget named HelpWindow as a dialog, or null when none
    // is open or the widget is not a QDialog.
    static QDialog *helpWindow()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("HelpWindow") && w->isVisible())
                return qobject_cast<QDialog *>(w);
        return nullptr;
    }
};

void TestHelpViewer::showsTheTopicOfAContext_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("context");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("textPart");
    // The path of the help file shipped with the program, given at build time as a macro.
    const QString shipped = QStringLiteral(NIRVELLE_HELP_FILE);
    QTest::newRow("settings dialog") << shipped << 5 << "ヘルプ - ゲームセッティング"
                                     << "不正解時の表示時間";
    QTest::newRow("ranking dialog") << shipped << 4 << "ヘルプ - インターネットランキング"
                                    << "ハンドルネーム";
    QTest::newRow("how to play") << shipped << 1 << "ヘルプ - 遊び方"
                                 << "救済処置";
    QTest::newRow("review and practice") << shipped << 6 << "ヘルプ - 復習と練習"
                                         << "練習開始";
    // An unknown context or a missing file still opens the window, with the plain title and a
    // not-found text that names the context number.
    QTest::newRow("no such topic") << shipped << 99 << "ヘルプ"
                                   << "トピック 99 が見つかりません";
    QTest::newRow("no such file") << QStringLiteral("/nonexistent/perfume.hlp") << 5 << "ヘルプ"
                                  << "トピック 5 が見つかりません";
    // The %1 in the folder name must appear literally in the message, so the path must not be
    // filled in as an argument marker.
    QTest::newRow("place marker in the folder name")
        << QStringLiteral("/nonexistent/game%1/perfume.hlp") << 7 << "ヘルプ"
        << "game%1/perfume.hlp にトピック 7 が見つかりません";
}

void TestHelpViewer::showsTheTopicOfAContext()
{
    QFETCH(QString, file);
    QFETCH(int, context);
    QFETCH(QString, title);
    QFETCH(QString, textPart);

    showHelpTopic(file, context);
    QDialog *window = helpWindow();
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), title);
    const auto *text = window->findChild<QPlainTextEdit *>(QStringLiteral("text"));
    QVERIFY(text->isReadOnly());
    QVERIFY2(text->toPlainText().contains(textPart), qPrintable(text->toPlainText()));
    // Modal to the program, so it can be used over a modal dialog.
    QCOMPARE(window->windowModality(), Qt::ApplicationModal);

    // The contents list leads to the other topics.
    auto *contents = window->findChild<QListWidget *>(QStringLiteral("contents"));
    // Only rows that loaded a real topic have the four-entry contents list; the missing-topic and
    // missing-file rows skip this check.
    if (context != 99 && !file.startsWith(QStringLiteral("/nonexistent"))) {
        QCOMPARE(contents->count(), 4);
        // Selecting row 0 switches the window to the first topic, which the title then shows.
        contents->setCurrentRow(0);
        QCOMPARE(window->windowTitle(), QStringLiteral("ヘルプ - 遊び方"));
    }

    // QPointer becomes null once the dialog is deleted, which is how the test tells closing apart
    // from merely hiding.
    QPointer<QDialog> closed = window;
    window->close();
    QTRY_VERIFY(closed.isNull()); // deleted on close
}

void TestHelpViewer::replacedViewerGetsPathAndContext()
{
    QList<std::pair<QString, int>> calls;
    // The replacement records each call; the reset afterwards keeps it from outliving the captured
    // local list.
    setHelpViewer([&](const QString &path, int context) { calls.append({path, context}); });
    showHelpTopic(QStringLiteral("/x/perfume.hlp"), 4);
    setHelpViewer({});
    QCOMPARE(calls, (QList<std::pair<QString, int>>{{QStringLiteral("/x/perfume.hlp"), 4}}));
    // No built-in window opened while the replacement was installed.
    QVERIFY(!helpWindow());
}

QTEST_MAIN(TestHelpViewer)
#include "tst_helpviewer.moc"
