#pragma once

#include "core/Fsrs.h"
#include "core/LearningRecord.h"

// How an answered question grades the perfume's review. The quiz knows more
// than right or wrong: how fast the name came and whether a lifeline helped.
namespace learning {

// Answer-time thresholds, inclusive: within the first Easy, within the
// second Good, later Hard.
inline constexpr int kEasyWithinMs = 2000;
inline constexpr int kGoodWithinMs = 5000;

struct Answer
{
    Outcome outcome = Outcome::Right;
    int answerMs = 0; // from the question shown to the answer
    bool twoChoiceUsed = false; // two wrong names were hidden
    bool sureAnswerUsed = false; // the right name was shown
};

// Wrong or timed out: Again. Right after the sure answer: Again too, the
// player did not know it. Right after two choices: Hard. Otherwise by time.
fsrs::Grade gradeOf(const Answer &answer);

} // namespace learning
