#include "Sjis.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

namespace sjis {

QByteArray encode(const QString &text)
{
    // QStringEncoder reports an unmappable character as FC FC and sets
    // hasError(); encode one character at a time so it can become "?".
    QStringEncoder encoder("CP932", QStringConverter::Flag::Stateless);
    QByteArray whole = encoder.encode(text);
    if (!encoder.hasError())
        return whole;

    QByteArray out;
    out.reserve(whole.size());
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype len = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        QStringEncoder one("CP932", QStringConverter::Flag::Stateless);
        const QByteArray bytes = one.encode(QStringView(text).mid(i, len));
        out += one.hasError() ? QByteArray("?") : bytes;
        i += len;
    }
    return out;
}

QString decode(const QByteArray &bytes)
{
    // Printable ASCII reads the same in code page 932; the score log is all
    // of it, so skip the converter there.
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return c >= 0x20 && c <= 0x7E; }))
        return QString::fromLatin1(bytes);
    QStringDecoder decoder("CP932", QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

QByteArray cut(const QByteArray &bytes, qsizetype limit)
{
    return bytes.size() <= limit ? bytes : bytes.left(limit);
}

QList<QByteArray> splitLines(const QByteArray &bytes)
{
    const qsizetype nul = bytes.indexOf('\0');
    const qsizetype end = nul < 0 ? bytes.size() : nul;

    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < end; ++i) {
        const char c = bytes.at(i);
        if (c != '\r' && c != '\n')
            continue;
        lines.append(bytes.mid(start, i - start));
        if (c == '\r' && i + 1 < end && bytes.at(i + 1) == '\n')
            ++i;
        start = i + 1;
    }
    if (start < end)
        lines.append(bytes.mid(start, end - start));
    return lines;
}

QString decodeFileName(const QByteArray &raw)
{
    if (std::all_of(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return QString::fromLatin1(raw);
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString name = utf8.decode(raw);
    return utf8.hasError() ? decode(raw) : name;
}

} // namespace sjis
