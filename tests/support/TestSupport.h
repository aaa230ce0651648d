#pragma once

#include "platform/MessageBox.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

class QDialog;

// Shared fixtures for the window tests.

// Makes `bytes` the whole file at `path`; a file that cannot be written
// fails the test.
void writeFile(const QString &path, const QByteArray &bytes);
// The whole file at `path`, or "<missing>" when it cannot be read.
QByteArray readFile(const QString &path);

// A label's or tool tip's text as it shows to the eye: text that Qt would
// take for markup (by its format or, for AutoText, by its look) comes out
// rendered, a link as its caption and no tags.
QString shownText(const QString &text, Qt::TextFormat format = Qt::AutoText);

// The child control called `name` (its object name); a missing one ends the
// test run, as a misnamed control is a fault of the window.
template <typename T> T *control(const QObject &parent, const char *name)
{
    T *found = parent.findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}

// Records every message box and answers from a queue (default: the first
// button: Yes for questions, OK for notices). Restores the real boxes when
// it goes out of scope.
class MessageBoxRecorder
{
public:
    MessageBoxRecorder();
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder &) = delete;
    MessageBoxRecorder &operator=(const MessageBoxRecorder &) = delete;

    void answerNext(MsgResult answer) { m_answers.append(answer); }
    // Runs `action` while each box is up, before it is answered.
    void whileShowing(std::function<void(const MessageRequest &)> action) { m_action = std::move(action); }
    const QList<MessageRequest> &requests() const { return m_requests; }
    QStringList texts() const;
    // Each text as the real box would show it to the eye: markup a label
    // would render comes out rendered (a link as its caption, no tags).
    QStringList shownTexts() const;
    void clear() { m_requests.clear(); }

private:
    QList<MessageRequest> m_requests;
    QList<MsgResult> m_answers;
    std::function<void(const MessageRequest &)> m_action;
};

// A temporary portable program folder (marker file and perfume/ folder in
// it); the program is pointed at it for the fixture's lifetime.
class ProgramFolderFixture
{
public:
    ProgramFolderFixture();
    ~ProgramFolderFixture();

    QString path() const { return m_dir.path() + QLatin1Char('/'); }
    QString perfumeFolder() const { return path() + QStringLiteral("perfume"); }

    // Writes a real 32 x 32 picture (icon or bitmap by the name's extension).
    void addPicture(const QString &fileName) const;
    // Writes `count` pictures named P0000.bmp, P0001.bmp, ...
    void addPictures(int count) const;
    // Writes a file with arbitrary bytes into the perfume folder.
    void addRawFile(const QString &fileName, const QByteArray &bytes) const;

private:
    QTemporaryDir m_dir;
};

// Acts once on the next modal dialog as soon as its event loop runs, so a
// handler that calls exec() can be tested without blocking; the action is
// expected to close the dialog.
class ModalDialogAction
{
public:
    explicit ModalDialogAction(std::function<void(QDialog &)> action);
    ModalDialogAction(const ModalDialogAction &) = delete;
    ModalDialogAction &operator=(const ModalDialogAction &) = delete;

    bool done() const { return m_done; }

private:
    QTimer m_poll;
    std::function<void(QDialog &)> m_action;
    bool m_done = false;
};
