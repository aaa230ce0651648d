#include "PerfumeFilter.h"

#include "Catalogue.h"
#include "KanaFold.h"
#include "Sjis.h"

#include <algorithm>
#include <iterator>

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
    case Rule::All: return true;
    case Rule::SameLeadCharacter:
    case Rule::SingleByteFirst: return firstCharacterMatches(entry);
    }
    return false;
}

bool PerfumeFilter::firstCharacterMatches(const QString &entry) const
{
    if (entry.isEmpty())
        return false; // no first character: neither double- nor single-byte
    // The units firstCharacterBytes takes: a high surrogate with the next one.
    const bool pair = entry.at(0).isHighSurrogate() && entry.size() > 1;
    const quint32 key = pair ? quint32(entry.at(0).unicode()) << 16 | entry.at(1).unicode() : entry.at(0).unicode();
    if (const auto known = m_judged.constFind(key); known != m_judged.cend())
        return *known;
    const QByteArray first = firstCharacterBytes(entry);
    const bool match = m_rule == Rule::SameLeadCharacter ? first == m_firstBytes
                                                         : !first.isEmpty() && !startsWithLeadByte(first);
    m_judged.insert(key, match);
    return match;
}

QStringList listedEntries(const PerfumeFilter &rule, const QStringList &catalogue, bool onlyPictures)
{
    // Nothing to look at per entry: "ALL" on a large catalogue is listed at once.
    if (rule.matchesEveryEntry() && onlyPictures)
        return catalogue;
    const auto listedEntry = [&rule](const QString &entry) {
        return rule.matches(entry) && catalogue::pictureKind(entry) != catalogue::PictureKind::None;
    };
    // When every entry is listed after all, the list still shares the catalogue.
    const auto firstLeftOut = std::find_if_not(catalogue.cbegin(), catalogue.cend(), listedEntry);
    if (firstLeftOut == catalogue.cend())
        return catalogue;
    QStringList listed(catalogue.cbegin(), firstLeftOut);
    std::copy_if(firstLeftOut + 1, catalogue.cend(), std::back_inserter(listed), listedEntry);
    return listed;
}
