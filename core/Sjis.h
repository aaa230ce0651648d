#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Code page 932 (Shift-JIS) helpers. The data files and the ranking record
// are code-page-932 bytes; every rule stated in bytes works on this form.
namespace sjis {

// A character that code page 932 cannot hold becomes "?".
QByteArray encode(const QString &text);
QString decode(const QByteArray &bytes);

// First byte of a double-byte character: 0x81-0x9F or 0xE0-0xFC.
constexpr bool isLeadByte(unsigned char b) noexcept
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// The first `limit` bytes; may split a double-byte character.
QByteArray cut(const QByteArray &bytes, qsizetype limit);

// Splits a text file into lines: a line ends at CR LF, a lone CR or a lone
// LF; a break after the last line adds no empty line; a NUL ends the text.
QList<QByteArray> splitLines(const QByteArray &bytes);

// A file name as the file system gives it: UTF-8 when it is valid UTF-8,
// otherwise code page 932 (a catalogue copied from an old Windows disk).
QString decodeFileName(const QByteArray &raw);

} // namespace sjis
