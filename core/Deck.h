#pragma once

#include "core/LearningRules.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <utility>
#include <vector>

// The game's deck rules. The deck is the catalogue list itself; every draw
// reseeds the random source first (core/Random.h).
namespace deck {

// The wrong names each question offers beside the right one.
inline constexpr int kWrongNameCount = 3;

// Shuffles in place (Fisher-Yates): the random source is reseeded once,
// then for each i from n - 1 down to 1 entry i swaps with a random entry at
// 0 to i.
void shuffle(QStringList &deck);

// The deck positions of the wrong names for the question at `question`
// (0 <= question < deckSize): three distinct positions drawn from those
// after it. When fewer than three remain after it, they are drawn from every
// position but `question`, so the last questions of a small deck still work.
// A deck of fewer than four entries yields deckSize - 1 positions: the caller
// leaves the remaining buttons empty.
QList<int> drawWrongPositions(int deckSize, int question);

// Which answer button (1 to 4) gets each name of a question.
struct AnswerPlacement
{
    std::array<int, kWrongNameCount> wrongButtons; // for the first, second and third wrong name
    int rightButton;
};

// Places the three wrong names on random free buttons in turn; the right
// name gets the button left over.
AnswerPlacement placeAnswers();

// The two-choice lifeline: two distinct wrong buttons (1 to 4) to hide,
// given the button holding the right name.
std::pair<int, int> drawButtonsToHide(int rightButton);

// An entry's name as shown: the file name without its last extension.
QString displayName(const QString &entry);

// Up to three distinct display names from the whole catalogue, none the
// display name of `rightEntry`; fewer only when the catalogue has fewer
// other names.
QStringList drawWrongNames(const QStringList &catalogue, const QString &rightEntry);

// The catalogue entries of a practice game, at most `length`: the rows due
// at `now` first (the most overdue first), then the others with the lowest
// predicted recall now; shuffled, so the game does not always open alike.
QStringList practiceQuestions(const std::vector<learning::ReviewRow> &rows, int length, qint64 now);

} // namespace deck
