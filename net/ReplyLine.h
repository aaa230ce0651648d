#pragma once

#include <QString>

#include <optional>

// Rules for the lines of a server's reply.

// The leading decimal digits among the first ten characters of a reply line;
// 0 when it starts otherwise. Raises Exception("Range check error") above 32767.
int parseReplyNumber(const QString &line);

// True when another line of the reply that began with `first` follows
// `line` (the line read last; empty when the peer closed).
//
// RFC 959, 4.2: "the format for multi-line replies is that the first line
// will begin with the exact required reply code, followed immediately by a
// Hyphen, "-" [...]. The last line will begin with the same code, followed
// immediately by Space <SP>, optionally some text, and the Telnet end-of-line
// code." So after "227-" only a line opening with "227" and no hyphen ends
// the reply; the lines between may hold anything. A first line without its
// code and hyphen keeps the older reading: an indented line, or any code
// followed by a hyphen, goes on.
bool replyContinues(const QString &first, const QString &line);

// The port of the data connection that a reply to PASV names.
// RFC 959, 4.1.2 and 4.2.2: the server answers "227 Entering Passive Mode
// (h1,h2,h3,h4,p1,p2)", six decimal bytes, the port being p1 * 256 + p2. The
// text around them is free, and a multi-line reply may carry them on any
// line: the first run of six comma-separated numbers counts. None when there
// is no such run, a number is above 255 or the port is 0.
std::optional<quint16> passivePort(const QString &reply);

// The port of the data connection that a reply to EPSV names.
// RFC 2428, 3: the text "MUST be: <text indicating server is entering
// extended passive mode> (<d><d><d><tcp-port><d>)", the delimiter <d> being
// one character in ASCII 33-126 and the first two fields blank. None when
// the reply holds no such part or the port is not 1 to 65535.
std::optional<quint16> extendedPassivePort(const QString &reply);

// The class of a reply: the first digit of its three-digit code (1
// preliminary, 2 completion, 3 to 5 more needed or refused), or 0 when the
// line does not start with exactly three digits.
int replyClass(const QString &line);
