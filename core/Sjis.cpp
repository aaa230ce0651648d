#include "Sjis.h"

#include "Errors.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

namespace sjis {

namespace {

char16_t codePage932Form(char16_t c)
{
    switch (c) {
    case 0x301C: return 0xFF5E; // wave dash
    case 0x2016: return 0x2225; // double vertical line
    case 0x2212: return 0xFF0D; // minus sign
    case 0x00A2: return 0xFFE0; // cent sign
    case 0x00A3: return 0xFFE1; // pound sign
    case 0x00AC: return 0xFFE2; // not sign
    default: return c;
    }
}

} // namespace

QString toCodePage932Forms(QString text)
{
    // Written only where a character changes, so most texts are not copied.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (const char16_t mapped = codePage932Form(c); mapped != c)
            text[i] = QChar(mapped);
    }
    return text;
}

namespace {

// Encodes character by character; `onUnencodable` receives each character
// code page 932 cannot hold and returns what to write in its place.
template <typename OnUnencodable> QByteArray encodeEach(const QString &text, OnUnencodable onUnencodable)
{
    // QStringEncoder reports an unmappable character as FC FC and sets
    // hasError(); only then is the text gone through a character at a time.
    QStringEncoder encoder("CP932", QStringConverter::Flag::Stateless);
    QByteArray whole = encoder.encode(text);
    if (!encoder.hasError())
        return whole;

    QByteArray out;
    out.reserve(whole.size());
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype len = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const QStringView character = QStringView(text).mid(i, len);
        QStringEncoder one("CP932", QStringConverter::Flag::Stateless);
        const QByteArray bytes = one.encode(character);
        out += one.hasError() ? onUnencodable(character) : bytes;
        i += len;
    }
    return out;
}

} // namespace

QByteArray encode(const QString &text)
{
    return encodeEach(toCodePage932Forms(text), [](QStringView) { return QByteArray("?"); });
}

QByteArray encodeField(const QString &text, const QString &fieldName)
{
    return encodeEach(toCodePage932Forms(text), [&](QStringView character) -> QByteArray {
        const char32_t code = character.toUcs4().value(0);
        throw Exception(
            QStringLiteral("%1の文字「%2」(U+%3) は Shift-JIS で表せないため、保存も送信もできません。"
                           "別の文字に替えてください。")
                .arg(fieldName, character.toString(), QString::number(code, 16).toUpper().rightJustified(4, u'0')));
    });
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
