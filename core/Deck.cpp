#include "Deck.h"

#include "core/Random.h"

#include <QSet>

#include <algorithm>

namespace deck {

namespace {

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
    const int after = deckSize - question - 1;
    const bool fromLaterOnly = after >= kWrongNameCount;
    const int count = std::clamp(deckSize - 1, 0, kWrongNameCount);

    // Draws one position: after the question, or from all others but it.
    const auto drawOne = [&] {
        if (fromLaterOnly)
            return question + 1 + rng::random(after);
        const int r = rng::random(deckSize - 1);
        return r < question ? r : r + 1;
    };

    rng::randomize();
    QList<int> positions(count);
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
    return dot < 0 ? entry : entry.left(dot);
}

} // namespace deck
