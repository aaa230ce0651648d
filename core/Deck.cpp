/*
 * Draws for the quiz: the deck order, the positions or names of wrong answers, the answer buttons,
 * the buttons to hide and the practice questions. Each drawing function reseeds the random source
 * once before its draws. It then relies on rng::random(n) giving 0 to n - 1. The functions share
 * no state, so callers may use them in any order.
 */
#include "Deck.h"

#include "core/Random.h"

#include <QSet>

#include <algorithm>

namespace deck {

namespace {

// True when no position repeats: the set drops duplicates, so any repeat makes it smaller than the
// list.
bool allDistinct(const QList<int> &positions)
{
    return QSet<int>(positions.begin(), positions.end()).size() == positions.size();
}

} // namespace

void shuffle(QStringList &deck)
{
    // Fisher-Yates: every order is equally likely, at every position.
    rng::randomize();
    for (int i = static_cast<int>(deck.size()) - 1; i > 0; --i)
        deck.swapItemsAt(i, rng::random(i + 1));
}

QList<int> drawWrongPositions(int deckSize, int question)
{
    Q_ASSERT(question >= 0 && question < deckSize);
    // These are the positions after the question. In a deck of 10, question 8 has one later
    // position, which is too few, so the draw falls back to every position but 8.
    const int after = deckSize - question - 1;
    const bool fromLaterOnly = after >= kWrongNameCount;
    // A deck with fewer than three other entries caps the count: a deck of 2 gives one position
    // and a deck of 1 gives none.
    const int count = std::clamp(deckSize - 1, 0, kWrongNameCount);

    // Draws one position: after the question, or from all others but it.
    const auto drawOne = [&] {
        if (fromLaterOnly)
            return question + 1 + rng::random(after);
        const int r = rng::random(deckSize - 1);
        // r spans 0 to deckSize - 2, and a value at or past the question moves up by one to skip
        // it. For example, question 8 of 10 maps r = 8 to 9.
        return r < question ? r : r + 1;
    };

    rng::randomize();
    QList<int> positions(count);
    // The whole set is redrawn until all positions differ. Count never exceeds the positions on
    // offer, so a distinct set exists.
    do
        std::generate(positions.begin(), positions.end(), drawOne);
    while (!allDistinct(positions));
    return positions;
}

AnswerPlacement placeAnswers()
{
    QList<int> freeButtons{1, 2, 3, 4};
    AnswerPlacement placement{};
    rng::randomize();
    for (int &button : placement.wrongButtons)
        button = freeButtons.takeAt(rng::random(static_cast<int>(freeButtons.size())));
    placement.rightButton = freeButtons.constFirst();
    return placement;
}

std::pair<int, int> drawButtonsToHide(int rightButton)
{
    rng::randomize();
    int r1;
    int r2;
    do {
        r1 = rng::random(4) + 1;
        r2 = rng::random(4) + 1;
    } while (r1 == r2 || r1 == rightButton || r2 == rightButton);
    return {r1, r2};
}

QString displayName(const QString &entry)
{
    const qsizetype dot = entry.lastIndexOf(u'.');
    // Only the last dot counts: "a.b.png" gives "a.b", and a name without a dot is kept whole.
    return dot < 0 ? entry : entry.left(dot);
}

QStringList drawWrongNames(const QStringList &catalogue, const QString &rightEntry)
{
    const QString right = displayName(rightEntry);
    QStringList names;
    rng::randomize();
    // Random draws find three names at once in any real catalogue; the
    // scan below only serves catalogues with few distinct names.
    const int n = int(catalogue.size());
    for (int attempt = 0; attempt < 64 && names.size() < kWrongNameCount; ++attempt) {
        const QString name = displayName(catalogue.at(rng::random(n)));
        if (name != right && !names.contains(name))
            names.append(name);
    }
    // The scan gathers every unused distinct name in catalogue order, with the right name marked
    // as seen beforehand. It then draws from these without repeats.
    if (names.size() < kWrongNameCount) {
        QSet<QString> seen(names.cbegin(), names.cend());
        seen.insert(right);
        QStringList others;
        for (const QString &entry : catalogue) {
            const QString name = displayName(entry);
            if (!seen.contains(name)) {
                seen.insert(name);
                others.append(name);
            }
        }
        while (names.size() < kWrongNameCount && !others.isEmpty())
            names.append(others.takeAt(rng::random(int(others.size()))));
    }
    return names;
}

QStringList practiceQuestions(const std::vector<learning::ReviewRow> &rows, int length, qint64 now)
{
    // The first `due` rows are taken as the due ones, so rows must come with the due rows first.
    // Example: with 20 rows, 5 due and a length of 8, the game takes all 5 due rows and the 3
    // weakest of the other 15.
    const size_t due = size_t(learning::dueCount(rows, now));
    const size_t take = std::min(rows.size(), size_t(std::max(length, 0)));
    QStringList questions;
    questions.reserve(qsizetype(take));
    for (size_t i = 0; i < due && i < take; ++i)
        questions.append(rows[i].pictureEntry);
    if (questions.size() < qsizetype(take)) {
        // The weakest of the rest: lowest predicted recall first.
        std::vector<std::pair<double, const learning::ReviewRow *>> rest;
        rest.reserve(rows.size() - due);
        for (size_t i = due; i < rows.size(); ++i)
            rest.push_back({learning::scheduler().retrievability(rows[i].entry.card, now), &rows[i]});
        const auto more = rest.begin() + qsizetype(take - size_t(questions.size()));
        std::partial_sort(rest.begin(), more, rest.end(), [](const auto &a, const auto &b) {
            // Equal recall falls back to the name, so the choice does not depend on the order of
            // the rows.
            return a.first != b.first ? a.first < b.first : a.second->entry.name < b.second->entry.name;
        });
        for (auto it = rest.begin(); it != more; ++it)
            questions.append(it->second->pictureEntry);
    }
    shuffle(questions);
    return questions;
}

} // namespace deck
