#pragma once

#include <QString>

// Rules for the lines of a server's reply.

// The leading decimal digits among the first ten characters of a reply line;
// 0 when it starts otherwise. Raises Exception("Range check error") above 32767.
int parseReplyNumber(const QString &line);

// True when another line of the same reply follows this one: the line is
// indented, or its number is followed by a hyphen ("220-Welcome").
bool replyContinues(const QString &line);

// The class of a reply: the first digit of its three-digit code (1
// preliminary, 2 completion, 3 to 5 more needed or refused), or 0 when the
// line does not start with exactly three digits.
int replyClass(const QString &line);
