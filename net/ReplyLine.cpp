#include "ReplyLine.h"

#include "SockConst.h"
#include "core/Errors.h"

#include <algorithm>

int parseReplyNumber(const QString &line)
{
    qint64 value = 0;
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

bool replyContinues(const QString &line)
{
    return line.startsWith(u' ') || (line.size() >= 4 && line.at(3) == u'-');
}

int replyClass(const QString &line)
{
    const auto digit = [&line](qsizetype i) { return i < line.size() && line.at(i) >= u'0' && line.at(i) <= u'9'; };
    if (!digit(0) || !digit(1) || !digit(2) || digit(3) || line.at(0) == u'0')
        return 0;
    return line.at(0).unicode() - u'0';
}
