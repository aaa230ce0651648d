/*
 * Sends every message box through showMessage. It builds a request with a caption chosen from the
 * icon and passes it to a test handler if one is set, otherwise to a real QMessageBox.
 * createMessageBox adds the buttons by role and sets the escape button. runRealBox maps the role
 * of the clicked button back to a MsgResult.
 */
#include "MessageBox.h"

#include "core/HelpFile.h"

#include <QMessageBox>
#include <QPushButton>

namespace {

MessageBoxHandler &handlerSlot()
{
    static MessageBoxHandler handler;
    return handler;
}

QString captionFor(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::Warning: return QStringLiteral("警告");
    case MsgIcon::Error: return QStringLiteral("エラー");
    case MsgIcon::Information: return QStringLiteral("情報");
    case MsgIcon::Confirmation: return QStringLiteral("確認");
    case MsgIcon::None: break;
    }
    // MsgIcon::None, as showNotice uses, falls through to the application title.
    return kApplicationTitle;
}

QMessageBox::Icon boxIcon(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::Warning: return QMessageBox::Warning;
    case MsgIcon::Error: return QMessageBox::Critical;
    case MsgIcon::Information: return QMessageBox::Information;
    case MsgIcon::Confirmation: return QMessageBox::Question;
    case MsgIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

MsgResult runRealBox(const MessageRequest &request)
{
    const std::unique_ptr<QMessageBox> box = createMessageBox(request);
    box->exec();
    // A button with any other role, or no clicked button at all, reaches the default branch.
    switch (box->buttonRole(box->clickedButton())) {
    case QMessageBox::YesRole: return MsgResult::Yes;
    case QMessageBox::AcceptRole: return MsgResult::Ok;
    case QMessageBox::NoRole: return MsgResult::No;
    default: break;
    }
    // Closed without a button: as its escape button.
    return request.buttons == MsgButtons::YesNo ? MsgResult::No
        : request.buttons == MsgButtons::Ok     ? MsgResult::Ok
                                                : MsgResult::Cancel;
}

} // namespace

MsgResult showMessage(const QString &text, MsgIcon icon, MsgButtons buttons, int helpContext, QWidget *parent)
{
    const MessageRequest request{text, captionFor(icon), icon, buttons, helpContext, parent};
    // When a handler is set it answers instead, so no modal box appears.
    if (const auto &handler = handlerSlot())
        return handler(request);
    return runRealBox(request);
}

void showNotice(const QString &text, QWidget *parent)
{
    showMessage(text, MsgIcon::None, MsgButtons::Ok, 0, parent);
}

bool confirmDuringGame(const QString &text, QWidget *parent)
{
    // Only Yes counts; No or a box closed without a button gives false.
    return showMessage(text, MsgIcon::Warning, MsgButtons::YesNo, helptopic::kPlaying, parent) == MsgResult::Yes;
}

void setMessageBoxHandler(MessageBoxHandler handler)
{
    handlerSlot() = std::move(handler);
}

std::unique_ptr<QMessageBox> createMessageBox(const MessageRequest &request)
{
    auto box = std::make_unique<QMessageBox>(boxIcon(request.icon), request.caption, QString(), QMessageBox::NoButton,
                                             request.parent);
    box->setTextFormat(Qt::PlainText);
    box->setText(request.text);
    switch (request.buttons) {
    // The escape button is always the answer that does not go ahead: OK, No or Cancel.
    case MsgButtons::Ok: box->setEscapeButton(box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole)); break;
    case MsgButtons::YesNo:
        // The & marks Y and N as the buttons' accelerators.
        box->addButton(QStringLiteral("はい(&Y)"), QMessageBox::YesRole);
        box->setEscapeButton(box->addButton(QStringLiteral("いいえ(&N)"), QMessageBox::NoRole));
        break;
    case MsgButtons::YesCancel:
        box->addButton(QStringLiteral("はい(&Y)"), QMessageBox::YesRole);
        box->setEscapeButton(box->addButton(QStringLiteral("キャンセル"), QMessageBox::RejectRole));
        break;
    }
    return box;
}
