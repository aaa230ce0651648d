#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

// Which catalogue entries the database browser lists for a filter text.
// Everything that depends only on the filter is decided once, here; then
// matches() is asked for each entry. One filter serves one thread: it
// remembers what it judged.
class PerfumeFilter
{
public:
    // `containedText`: the search condition is applied (the filter is a text
    // to look for). `all`: the search method shown is "ALL".
    PerfumeFilter(const QString &filter, bool containedText, bool all);

    // The first rule that applies decides:
    // 1. contained text: the filter occurs in the entry, extension included,
    //    both folded so that kana, width and letter case do not matter
    //    (core/KanaFold.h);
    // 2. all: every entry;
    // 3. the filter begins with a double-byte character: the entry begins
    //    with the very same character;
    // 4. otherwise: the entry begins with a single-byte character.
    // Double-byte and single-byte are judged on the code-page-932 form, where
    // a character that code page cannot hold is the single byte "?".
    bool matches(const QString &entry) const;
    // Whether matches() holds for every entry whatever it is.
    bool matchesEveryEntry() const { return m_rule == Rule::All; }

private:
    enum class Rule { ContainedText, All, SameLeadCharacter, SingleByteFirst };
    bool firstCharacterMatches(const QString &entry) const;

    Rule m_rule;
    QString m_text; // ContainedText
    QByteArray m_firstBytes; // SameLeadCharacter: the filter's first character
    // The two first-character rules, judged once per first character (its
    // one or two UTF-16 units): encoding costs a converter per call, and a
    // catalogue of 100,000 names has only a few hundred first characters.
    mutable QHash<quint32, bool> m_judged;
};

// The browser's list for a filter: the catalogue entries it matches that
// have a picture extension, in catalogue order. `onlyPictures` says every
// entry has one: then "ALL" lists the catalogue without looking at an
// entry. A list of every entry shares the catalogue's storage.
QStringList listedEntries(const PerfumeFilter &rule, const QStringList &catalogue, bool onlyPictures);
