/*
 * Test fixtures: a recorder that replaces the message-box handler with one that logs and answers
 * each request, whole-file read and write helpers, a temporary portable program folder the program
 * is pointed at, and a timer-driven action on the next modal dialog. The recorder and the folder
 * fixture each set global state in their constructor and reset it in their destructor, so each
 * must outlive the code it serves. A second recorder replaces the first one's handler, and either
 * destructor clears whatever handler is set.
 */
#include "TestSupport.h"

#include "platform/ProgramFolder.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QTest>
#include <QTextDocument>

MessageBoxRecorder::MessageBoxRecorder()
{
    // Each request is logged before the action runs, so whileShowing sees it already in
    // requests(). Queued answers are used oldest first. When none are left, an Ok-only box gets Ok
    // and any other box gets Yes.
    setMessageBoxHandler([this](const MessageRequest &request) {
        m_requests.append(request);
        if (m_action)
            m_action(request);
        if (!m_answers.isEmpty())
            return m_answers.takeFirst();
        return request.buttons == MsgButtons::Ok ? MsgResult::Ok : MsgResult::Yes;
    });
}

MessageBoxRecorder::~MessageBoxRecorder()
{
    // Resets to an empty handler whichever handler is current, not only the one this recorder
    // installed.
    setMessageBoxHandler({});
}

QStringList MessageBoxRecorder::texts() const
{
    QStringList texts;
    for (const MessageRequest &request : m_requests)
        texts.append(request.text);
    return texts;
}

QStringList MessageBoxRecorder::shownTexts() const
{
    QStringList shown;
    // Taken by value, so clearing the parent leaves the recorded request untouched.
    for (MessageRequest request : m_requests) {
        request.parent = nullptr; // it may be gone by now
        // Builds a real box from the request and reads its label through Qt's internal object
        // name, so the text is whatever that box would render.
        const auto box = createMessageBox(request);
        const auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        shown.append(shownText(label->text(), label->textFormat()));
    }
    return shown;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // On failure QVERIFY2 returns from this function, so nothing is written.
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // An unreadable file gives this marker rather than empty bytes, so a missing file never
    // compares equal to an expected empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QString shownText(const QString &text, Qt::TextFormat format)
{
    // AutoText counts as rich only when Qt::mightBeRichText guesses markup, as QLabel decides. For
    // example "<b>x</b>" comes out as "x", while plain "a < b" is returned unchanged.
    const bool rich = format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    if (!rich)
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

ProgramFolderFixture::ProgramFolderFixture()
{
    // path() already ends in '/', so the marker path is the folder followed directly by the
    // marker's name.
    QDir(m_dir.path()).mkpath(QStringLiteral("perfume"));
    QFile marker(path() + kPortableMarker);
    if (!marker.open(QIODevice::WriteOnly))
        qFatal("cannot write the portable marker in %s", qPrintable(path()));
    // The program is pointed at the folder only after its marker exists.
    setProgramFolder(path());
}

ProgramFolderFixture::~ProgramFolderFixture()
{
    setProgramFolder({});
}

void ProgramFolderFixture::addPicture(const QString &fileName) const
{
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The hue comes from the name's hash, so within one run the same name always gets the same
    // colour and different names usually differ.
    painter.setBrush(QColor::fromHsv(int(qHash(fileName) % 360), 200, 230));
    painter.drawRoundedRect(8, 6, 16, 24, 3, 3);
    painter.end();
    const bool icon = fileName.endsWith(QLatin1String(".ico"), Qt::CaseInsensitive);
    QFile file(perfumeFolder() + QLatin1Char('/') + fileName);
    file.open(QIODevice::WriteOnly);
    image.save(&file, icon ? "ico" : "bmp");
}

void ProgramFolderFixture::addPictures(int count) const
{
    for (int i = 0; i < count; ++i)
        addPicture(QStringLiteral("P%1.bmp").arg(i, 4, 10, QLatin1Char('0')));
}

void ProgramFolderFixture::addRawFile(const QString &fileName, const QByteArray &bytes) const
{
    QFile file(perfumeFolder() + QLatin1Char('/') + fileName);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

ModalDialogAction::ModalDialogAction(std::function<void(QDialog &)> action) : m_action(std::move(action))
{
    // Polls only while an event loop runs, that is inside the dialog's exec().
    m_poll.setInterval(0);
    // The timer is stopped before the action runs, so it acts on one dialog only, even if the
    // action opens another.
    QObject::connect(&m_poll, &QTimer::timeout, [this] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        m_poll.stop();
        m_done = true;
        m_action(*dialog);
    });
    m_poll.start();
}
