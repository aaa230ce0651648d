/*
 * Reads FTP reply lines: the numeric code, its class digit, whether a multi-line reply goes on,
 * and the data port named in replies to PASV and EPSV. Every function works on the text it is
 * given and keeps no state between calls.
 */
#include "ReplyLine.h"

#include "SockConst.h"
#include "core/Errors.h"

#include <QRegularExpression>

#include <algorithm>

int parseReplyNumber(const QString &line)
{
    qint64 value = 0;
    // At most ten digits are read, so the value stays inside qint64 before the range check; "227
    // Entering" gives 227.
    for (qsizetype i = 0; i < std::min<qsizetype>(line.size(), 10); ++i) {
        const char16_t c = line.at(i).unicode();
        if (c < u'0' || c > u'9')
            break;
        value = value * 10 + (c - u'0');
    }
    if (value > 32767)
        throw Exception(sRangeCheck);
    return int(value);
}

namespace {

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// "xyz-": a code of three digits followed by a hyphen.
bool opensMultiLine(const QString &line)
{
    // "227-" opens a multi-line reply; "227 " and "22-" do not.
    return line.size() >= 4 && isDigit(line.at(0)) && isDigit(line.at(1)) && isDigit(line.at(2)) && line.at(3) == u'-';
}

} // namespace

bool replyContinues(const QString &first, const QString &line)
{
    if (line.isEmpty())
        return false;
    if (opensMultiLine(first))
        return line.size() < 4 || !line.startsWith(QStringView(first).left(3)) || line.at(3) == u'-';
    return line.startsWith(u' ') || (line.size() >= 4 && line.at(3) == u'-');
}

std::optional<quint16> passivePort(const QString &reply)
{
    // The digit look-arounds keep a number from being cut out of a longer run;
    // "(192,168,1,2,19,137)" gives 19 * 256 + 137 = 5001.
    static const QRegularExpression sixNumbers(
        QStringLiteral("(?<!\\d)(\\d{1,3})\\s*,\\s*(\\d{1,3})\\s*,\\s*(\\d{1,3})\\s*,\\s*(\\d{1,3})"
                       "\\s*,\\s*(\\d{1,3})\\s*,\\s*(\\d{1,3})(?!\\d)"));
    const QRegularExpressionMatch match = sixNumbers.match(reply);
    if (!match.hasMatch())
        return std::nullopt;
    int numbers[6];
    for (int i = 0; i < 6; ++i) {
        numbers[i] = match.capturedView(i + 1).toInt();
        if (numbers[i] > 255)
            return std::nullopt;
    }
    // The four address numbers are only range-checked; the port comes from the last two alone.
    const int port = numbers[4] * 256 + numbers[5];
    if (port == 0)
        return std::nullopt;
    return quint16(port);
}

std::optional<quint16> extendedPassivePort(const QString &reply)
{
    const auto at = [&reply](qsizetype i) { return i < reply.size() ? reply.at(i) : QChar(); };
    // Each '(' is tried in turn, so "(see below) (|||6446|)" skips the first bracket and gives
    // 6446.
    for (qsizetype open = reply.indexOf(u'('); open >= 0; open = reply.indexOf(u'(', open + 1)) {
        const QChar d = at(open + 1);
        if (d.unicode() < 33 || d.unicode() > 126 || at(open + 2) != d || at(open + 3) != d)
            continue;
        const qsizetype close = reply.indexOf(d, open + 4);
        if (close < 0 || at(close + 1) != u')')
            continue;
        const QStringView digits = QStringView(reply).sliced(open + 4, close - open - 4);
        // Once a bracket with the delimiter pattern is found, bad digits end the search with none
        // instead of trying a later bracket.
        if (digits.isEmpty() || digits.size() > 5 || !std::all_of(digits.begin(), digits.end(), isDigit))
            return std::nullopt;
        const int port = digits.toInt();
        if (port < 1 || port > 65535)
            return std::nullopt;
        return quint16(port);
    }
    return std::nullopt;
}

int replyClass(const QString &line)
{
    const auto digit = [&line](qsizetype i) { return i < line.size() && line.at(i) >= u'0' && line.at(i) <= u'9'; };
    // "150 Opening" gives 1; "1234" fails because a fourth digit follows, and a code starting with
    // '0' also gives 0.
    if (!digit(0) || !digit(1) || !digit(2) || digit(3) || line.at(0) == u'0')
        return 0;
    return line.at(0).unicode() - u'0';
}
