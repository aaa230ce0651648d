#pragma once

#include <QString>

#include <functional>

class QWidget;

// Opens a web or "mailto:" address with the desktop's handler. The result is
// not reported: a link that cannot be opened gives no message.
void openAddress(const QString &address, QWidget *parent = nullptr);

// Replaces the desktop handler (tests); an empty function restores it.
void setAddressOpener(std::function<void(const QString &address)> opener);
