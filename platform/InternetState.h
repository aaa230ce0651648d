#pragma once

#include <functional>

// The machine's Internet state, as the ranking submission asks it before it
// logs in. Where the platform reports no state, the machine counts as
// connected and online.

// Whether the machine has a network connection at all.
bool isInternetConnected();

// Whether the machine is connected but working offline, so that a transfer
// would not reach the Internet.
bool isGlobalOffline();

// Tries to go online; 0 on success, non-zero when the machine stays offline.
int attemptInternetConnect();

// Answers that replace the platform's (tests). An unset member keeps the
// platform's answer for that question; setInternetState({}) restores all.
struct InternetStateAnswers
{
    std::function<bool()> connected;
    std::function<bool()> offline;
    std::function<int()> attemptConnect;
};
void setInternetState(InternetStateAnswers answers);
