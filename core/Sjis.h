#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Code page 932 (Shift-JIS) helpers. The data files and the ranking record
// are code-page-932 bytes; every rule stated in bytes works on this form.
namespace sjis {

// Linux input methods type some characters as code points code page 932
// lacks (〜 U+301C, ‖ U+2016, − U+2212, ¢ U+00A2, £ U+00A3, ¬ U+00AC); each
// becomes the full-width form code page 932 holds (U+FF5E, U+2225, ...).
QString toCodePage932Forms(QString text);

// The text in code page 932, after toCodePage932Forms(); a character that
// code page 932 still cannot hold becomes "?".
QByteArray encode(const QString &text);

// The same, for text the player wrote: a character that cannot be held is
// refused with an Exception naming the field `fieldName` and the character.
QByteArray encodeField(const QString &text, const QString &fieldName);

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
