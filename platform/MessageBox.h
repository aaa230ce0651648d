#pragma once

#include <QString>

#include <functional>
#include <memory>

class QMessageBox;
class QWidget;

// Every modal message box of the program goes through showMessage(), so a
// test can install a handler that records the request and answers it.

inline const QString kApplicationTitle = QStringLiteral("Nirvelle");

enum class MsgIcon { None, Warning, Error, Information, Confirmation };
enum class MsgButtons { Ok, YesNo, YesCancel };
enum class MsgResult { Ok, Yes, No, Cancel };

struct MessageRequest
{
    QString text;
    QString caption; // the application title for plain boxes, else the icon's caption
    MsgIcon icon = MsgIcon::None;
    MsgButtons buttons = MsgButtons::Ok;
    int helpContext = 0;
    QWidget *parent = nullptr;
};

MsgResult showMessage(const QString &text, MsgIcon icon = MsgIcon::None, MsgButtons buttons = MsgButtons::Ok,
                      int helpContext = 0, QWidget *parent = nullptr);

// A plain notice with an OK button, titled with the application title.
void showNotice(const QString &text, QWidget *parent = nullptr);

// The question asked during a game: warning icon, Yes and No, help context 1.
bool confirmDuringGame(const QString &text, QWidget *parent = nullptr);

using MessageBoxHandler = std::function<MsgResult(const MessageRequest &)>;

// Replaces the real boxes; an empty handler restores them.
void setMessageBoxHandler(MessageBoxHandler handler);

// The real box for a request, not yet shown. Its text is always plain: a
// server reply or a file name that looks like markup shows as written.
std::unique_ptr<QMessageBox> createMessageBox(const MessageRequest &request);
