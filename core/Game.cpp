/*
 * Runs one quiz game over a deck. startRanked or startPractice sets the deck and resets the state.
 * nextQuestion places four names on the buttons and opens the question. answer, tick or
 * useLifeline then act on the open question until it is judged. m_deck points either at the
 * catalogue, shuffled in place, or at a copy of the practice questions. Each judged answer updates
 * the score and the learning record and is emitted as answered.
 */
#include "Game.h"

#include "core/Deck.h"
#include "core/ReviewGrade.h"

#include <QDateTime>

Game::Game(Clock clock, QObject *parent) : QObject(parent), m_clock(std::move(clock)) {}

void Game::setCatalogue(const QStringList &entries)
{
    m_catalogue = entries;
}

void Game::startRanked(int length)
{
    m_deck = &m_catalogue;
    // Shuffles the stored catalogue itself, so the order given to setCatalogue is not kept.
    deck::shuffle(m_catalogue);
    begin(length, Mode::Ranked);
}

void Game::startPractice(const QStringList &questions)
{
    // Kept as a member so m_deck stays valid after the caller's list is gone.
    m_practiceDeck = questions;
    m_deck = &m_practiceDeck;
    begin(int(questions.size()), Mode::Practice);
}

void Game::begin(int length, Mode mode)
{
    // Nothing of an old game's open question may count in the new one.
    m_open = false;
    m_playing = true;
    m_mode = mode;
    m_length = length;
    m_questionNo = 0;
    m_score.reset();
    m_spent.fill(false);
    m_learningGameBegun = false;
}

void Game::stop()
{
    m_playing = false;
    m_open = false;
    m_mode = Mode::Ranked;
}

void Game::nextQuestion()
{
    Q_ASSERT(m_playing && !atEnd());
    m_rescueReady = true;
    m_lifelineUsed = Lifeline::None;
    m_hidden.fill(false);

    const QStringList wrong = wrongNames();
    const deck::AnswerPlacement placement = deck::placeAnswers();
    for (int i = 0; i < deck::kWrongNameCount; ++i)
        m_names.at(placement.wrongButtons[i] - 1) = i < wrong.size() ? wrong[i] : QString();
    m_rightPosition = placement.rightButton;
    m_names.at(m_rightPosition - 1) = deck::displayName(nextEntry());

    m_rest = kCountdownSeconds;
    m_open = true;
    // Counted after the names are drawn: during the draw, m_questionNo is the 0-based position of
    // this question, and askedName later reads m_questionNo - 1.
    ++m_questionNo;
    m_questionStartTick = m_clock();
}

QStringList Game::wrongNames() const
{
    // Practice asks few perfumes: its wrong names come from the whole catalogue.
    if (m_mode == Mode::Practice)
        return deck::drawWrongNames(m_catalogue, nextEntry());
    QStringList names;
    // Positions index the current deck, with m_questionNo as the question's own position.
    for (int position : deck::drawWrongPositions(int(m_deck->size()), m_questionNo))
        names.append(deck::displayName(m_deck->at(position)));
    return names;
}

QString Game::askedName() const
{
    return m_questionNo > 0 ? deck::displayName(m_deck->at(m_questionNo - 1)) : QString();
}

std::optional<Game::Answer> Game::answer(int position)
{
    // Only an open question is judged: a press held on a button through the
    // time-out must not answer it again on release.
    if (!m_open || position < 0 || position > kPositions || (position > 0 && hidden(position)))
        return std::nullopt;
    // Position 0 is the time-out that tick sends; 1 to kPositions are the buttons, and a hidden
    // button cannot be picked.
    m_open = false;

    Answer answer;
    answer.perfume = askedName();
    // Milliseconds on the injected clock since nextQuestion opened the question.
    answer.answerMs = static_cast<int>(m_clock() - m_questionStartTick);
    answer.lifeline = m_lifelineUsed;
    if (position == 0) {
        answer.outcome = Outcome::TimedOut;
    } else {
        answer.picked = nameAt(position);
        answer.outcome = position == m_rightPosition ? Outcome::Right : Outcome::Wrong;
    }
    if (answer.outcome == Outcome::Right)
        answer.points = m_score.rightAnswer(answer.answerMs);
    else
        m_score.wrongAnswer();
    learn(answer);
    return answer;
}

std::optional<Game::Answer> Game::tick()
{
    if (!m_open)
        return std::nullopt;
    // The tick that brings m_rest down to 0 judges the question as timed out.
    if (--m_rest > 0)
        return std::nullopt;
    return answer(0);
}

Game::LifelineResult Game::useLifeline(int lifeline)
{
    // A bad or already spent lifeline reports Unavailable even when another lifeline was used on
    // this question. Only a valid, unspent lifeline can get Refused from the one-per-question
    // rule.
    if (!m_open || lifeline < 1 || lifeline > kLifelines || lifelineSpent(lifeline))
        return LifelineResult::Unavailable;
    if (!m_rescueReady)
        return LifelineResult::Refused;
    m_rescueReady = false;
    m_spent.at(lifeline - 1) = true;
    // The last lifeline hides all three wrong buttons. The others hide two, leaving the right
    // button and one wrong one.
    if (lifeline == kLifelines) {
        m_lifelineUsed = Lifeline::SureAnswer;
        for (int position = 1; position <= kPositions; ++position)
            m_hidden.at(position - 1) = position != m_rightPosition;
    } else {
        m_lifelineUsed = Lifeline::TwoChoice;
        const auto [first, second] = deck::drawButtonsToHide(m_rightPosition);
        m_hidden.at(first - 1) = true;
        m_hidden.at(second - 1) = true;
    }
    return LifelineResult::Used;
}

Game::KeyAction Game::keyAction(int key, Qt::KeyboardModifiers modifiers)
{
    // Shift is not among the refused modifiers, so it does not block a key.
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return {};
    if (key >= Qt::Key_1 && key <= Qt::Key_4)
        return {KeyAction::Answer, key - Qt::Key_1 + 1};
    const int lifelineKeys[kLifelines] = {Qt::Key_Q, Qt::Key_W, Qt::Key_E, Qt::Key_R};
    for (int k = 0; k < kLifelines; ++k)
        if (key == lifelineKeys[k])
            return {KeyAction::Lifeline, k + 1};
    return {};
}

void Game::setLearningRecord(learning::Record record)
{
    m_learning = std::move(record);
    m_learningChanged = false;
}

void Game::learn(const Answer &answer)
{
    // A game stopped before its first answer leaves the last game's outcomes.
    if (!m_learningGameBegun) {
        m_learning.beginGame();
        m_learningGameBegun = true;
    }
    const learning::Outcome outcome = answer.outcome == Outcome::Right ? learning::Outcome::Right
        : answer.outcome == Outcome::Wrong                             ? learning::Outcome::Wrong
                                                                       : learning::Outcome::TimedOut;
    const learning::Answer graded{outcome, answer.answerMs, answer.lifeline == Lifeline::TwoChoice,
                                  answer.lifeline == Lifeline::SureAnswer};
    m_learning.answer(answer.perfume, outcome, answer.picked, learning::gradeOf(graded),
                      QDateTime::currentSecsSinceEpoch());
    // Marks the record as differing from the one last given to setLearningRecord, which clears
    // this mark.
    m_learningChanged = true;
    emit answered(answer);
}
