/*
 * Shows help topics through a replaceable viewer function or, when none is set, in an
 * application-modal window that returns at once. showHelpTopic checks the static viewer slot
 * first. Otherwise it creates a HelpWindow that reads and parses the help file, lists every topic
 * title and selects the first topic whose context matches. The window deletes itself when closed.
 */
#include "HelpViewer.h"

#include "core/HelpFile.h"
#include "platform/Controls.h"
#include "platform/Fonts.h"

#include <QDialog>
#include <QFile>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPlainTextEdit>

namespace {

HelpViewer &viewerSlot()
{
    // The function-local static is created on first use, and setHelpViewer overwrites it.
    static HelpViewer viewer;
    return viewer;
}

QList<HelpTopic> readTopics(const QString &helpFile)
{
    QFile file(helpFile);
    // An unreadable file gives no topics, so the window shows the not-found text.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parseHelpFile(file.readAll());
}

// The contents on the left, the chosen topic's text on the right.
class HelpWindow : public QDialog
{
public:
    HelpWindow(const QString &helpFile, int context, QWidget *owner) : QDialog(owner), m_topics(readTopics(helpFile))
    {
        setObjectName(QStringLiteral("HelpWindow"));
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowModality(Qt::ApplicationModal);
        setFont(uiFont(12));
        setPalette(blackPalette());
        setAutoFillBackground(true);
        resize(600, 400);

        m_contents->setObjectName(QStringLiteral("contents"));
        m_contents->setFixedWidth(170);
        m_text->setObjectName(QStringLiteral("text"));
        m_text->setReadOnly(true);
        m_text->setFont(uiFont(14));
        auto *layout = new QHBoxLayout(this);
        layout->addWidget(m_contents);
        layout->addWidget(m_text, 1);

        int current = -1;
        for (const HelpTopic &topic : m_topics) {
            // The current < 0 test keeps the first match when several topics share a context.
            if (topic.context == context && current < 0)
                current = m_contents->count();
            m_contents->addItem(topic.title);
        }
        // It is connected before setCurrentRow, so selecting the row fills in the title and text.
        connect(m_contents, &QListWidget::currentRowChanged, this, &HelpWindow::showTopic);
        if (current >= 0) {
            m_contents->setCurrentRow(current);
        } else {
            setWindowTitle(QStringLiteral("ヘルプ"));
            m_text->setPlainText(
                // One arg() call: a "%1" in the folder name is not a place marker.
                QStringLiteral("ヘルプファイル %1 にトピック %2 が見つかりません。")
                    .arg(helpFile, QString::number(context)));
        }
    }

private:
    void showTopic(int row)
    {
        // Rows match m_topics one to one because the list was filled in the same order.
        const HelpTopic &topic = m_topics.at(row);
        setWindowTitle(QStringLiteral("ヘルプ - ") + topic.title);
        m_text->setPlainText(topic.text);
    }

    QList<HelpTopic> m_topics;
    // These are created in the member initialisers with this as parent, so the dialog owns and
    // deletes them.
    QListWidget *m_contents = new QListWidget(this);
    QPlainTextEdit *m_text = new QPlainTextEdit(this);
};

} // namespace

void showHelpTopic(const QString &helpFile, int context, QWidget *owner)
{
    if (const HelpViewer &viewer = viewerSlot()) {
        viewer(helpFile, context);
        return;
    }
    // show() returns at once, and WA_DeleteOnClose frees the window when the player closes it.
    auto *window = new HelpWindow(helpFile, context, owner);
    window->show();
    window->raise();
    window->activateWindow();
}

void setHelpViewer(HelpViewer viewer)
{
    viewerSlot() = std::move(viewer);
}
