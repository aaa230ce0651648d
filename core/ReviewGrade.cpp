/*
 * Maps one quiz answer to an FSRS grade, checking the outcome and lifelines before time, so a fast
 * answer after a lifeline never grades Easy.
 */
#include "core/ReviewGrade.h"

namespace learning {

fsrs::Grade gradeOf(const Answer &answer)
{
    if (answer.outcome != Outcome::Right || answer.sureAnswerUsed)
        return fsrs::Grade::Again;
    if (answer.twoChoiceUsed)
        return fsrs::Grade::Hard;
    if (answer.answerMs <= kEasyWithinMs)
        return fsrs::Grade::Easy;
    if (answer.answerMs <= kGoodWithinMs)
        return fsrs::Grade::Good;
    return fsrs::Grade::Hard;
}

} // namespace learning
