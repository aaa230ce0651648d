#include "PerfumeFilter.h"

#include "KanaFold.h"
#include "Sjis.h"

namespace {

// The code-page-932 bytes of the first character (a whole surrogate pair
// counts as one character); empty for an empty text.
QByteArray firstCharacterBytes(const QString &text)
{
    if (text.isEmpty())
        return {};
    const qsizetype length = text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1;
    return sjis::encode(text.left(length));
}

bool startsWithLeadByte(const QByteArray &bytes)
{
    return !bytes.isEmpty() && sjis::isLeadByte(static_cast<unsigned char>(bytes.at(0)));
}

} // namespace

PerfumeFilter::PerfumeFilter(const QString &filter, bool containedText, bool all)
{
    if (containedText) {
        m_rule = Rule::ContainedText;
        m_text = foldKanaAndWidth(filter);
    } else if (all) {
        m_rule = Rule::All;
    } else if (const QByteArray first = firstCharacterBytes(filter); startsWithLeadByte(first)) {
        m_rule = Rule::SameLeadCharacter;
        m_firstBytes = first;
    } else {
        m_rule = Rule::SingleByteFirst;
    }
}

bool PerfumeFilter::matches(const QString &entry) const
{
    switch (m_rule) {
    case Rule::ContainedText:
        // Searching the text, not its bytes, keeps every match on a
        // character boundary.
        return foldKanaAndWidth(entry).contains(m_text);
    case Rule::All:
        return true;
    case Rule::SameLeadCharacter:
        return firstCharacterBytes(entry) == m_firstBytes;
    case Rule::SingleByteFirst: {
        const QByteArray first = firstCharacterBytes(entry);
        return !first.isEmpty() && !startsWithLeadByte(first);
    }
    }
    return false;
}
