#include "MessageBox.h"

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
    QMessageBox box(boxIcon(request.icon), request.caption, request.text, QMessageBox::NoButton,
                    request.parent);
    QPushButton *ok = nullptr, *yes = nullptr, *no = nullptr, *cancel = nullptr;
    switch (request.buttons) {
    case MsgButtons::Ok:
        ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        box.setEscapeButton(ok);
        break;
    case MsgButtons::YesNo:
        yes = box.addButton(QStringLiteral("はい(&Y)"), QMessageBox::YesRole);
        no = box.addButton(QStringLiteral("いいえ(&N)"), QMessageBox::NoRole);
        box.setEscapeButton(no);
        break;
    case MsgButtons::YesCancel:
        yes = box.addButton(QStringLiteral("はい(&Y)"), QMessageBox::YesRole);
        cancel = box.addButton(QStringLiteral("キャンセル"), QMessageBox::RejectRole);
        box.setEscapeButton(cancel);
        break;
    }
    box.exec();
    const auto *clicked = box.clickedButton();
    if (clicked == yes && yes)
        return MsgResult::Yes;
    if (clicked == ok && ok)
        return MsgResult::Ok;
    return no ? MsgResult::No : MsgResult::Cancel;
}

} // namespace

MsgResult showMessage(const QString &text, MsgIcon icon, MsgButtons buttons, int helpContext,
                      QWidget *parent)
{
    const MessageRequest request{text, captionFor(icon), icon, buttons, helpContext, parent};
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
    return showMessage(text, MsgIcon::Warning, MsgButtons::YesNo, 1, parent) == MsgResult::Yes;
}

void setMessageBoxHandler(MessageBoxHandler handler)
{
    handlerSlot() = std::move(handler);
}
