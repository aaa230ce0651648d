/*
 * Opens an address through a replaceable function; while none is set, QDesktopServices opens it,
 * and the parent widget is unused.
 */
#include "ShellOpen.h"

#include <QDesktopServices>
#include <QUrl>

namespace {
std::function<void(const QString &)> &opener()
{
    static std::function<void(const QString &)> fn;
    return fn;
}
} // namespace

void openAddress(const QString &address, QWidget *)
{
    if (const auto &fn = opener())
        fn(address);
    else
        QDesktopServices::openUrl(QUrl(address));
}

void setAddressOpener(std::function<void(const QString &)> fn)
{
    opener() = std::move(fn);
}
