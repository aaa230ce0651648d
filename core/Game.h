#pragma once

#include "core/LearningRecord.h"
#include "core/Scoring.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

// The quiz as a model of its own: the catalogue and the deck, the question
// in progress with the position (1 to 4) that holds the right name, its
// countdown, the lifelines, the running score with its play clock, and the
// learning record each answer updates. It knows nothing of windows: the main
// window forwards the player's and the timers' events to it and shows what
// it says changed.
//
// A game goes: start (ranked or practice), then for each question
// nextQuestion() opens it, and answer(), a lifeline or the countdown's last
// tick() closes it, until atEnd(); stop() ends it.
class Game : public QObject
{
    Q_OBJECT
public:
    // The millisecond tick count answer times are measured with; readings
    // wrap at 32 bits, so only differences count.
    using Clock = std::function<quint32()>;

    // Ranked games are played over the shuffled catalogue and end in the
    // result dialog; practice asks perfumes already met and ends in a notice,
    // outside the score log.
    enum class Mode { Ranked, Practice };
    // The lifelines: numbers 1 to 3 leave two choices, number 4 the right one.
    enum class Lifeline { None, TwoChoice, SureAnswer };
    enum class Outcome { Right, Wrong, TimedOut };

    static constexpr int kPositions = 4;
    static constexpr int kLifelines = 4;
    static constexpr int kCountdownSeconds = QuestionTime / 1000;

    // One answered question, as it is scored and learnt from.
    struct Answer
    {
        QString perfume; // the display name asked
        Outcome outcome = Outcome::Right;
        QString picked; // the display name picked; empty on a time-out
        int answerMs = 0; // from the question's opening to the answer
        Lifeline lifeline = Lifeline::None; // used on this question
        int points = 0;
    };

    // What a lifeline did.
    enum class LifelineResult {
        Used,
        Refused, // another lifeline was used on this question already
        Unavailable, // no open question, or this lifeline is spent
    };

    explicit Game(Clock clock, QObject *parent = nullptr);

    // The catalogue: entries in order. A ranked game shuffles it in place.
    void setCatalogue(const QStringList &entries);
    const QStringList &catalogue() const { return m_catalogue; }

    // Starts a ranked game of `length` questions over the catalogue, which
    // is shuffled first. An open question of a running game is closed.
    void startRanked(int length);
    // Starts a practice game asking `questions` (catalogue entries) in turn.
    void startPractice(const QStringList &questions);
    // Ends the game; a question left open is closed unanswered.
    void stop();

    bool playing() const { return m_playing; }
    Mode mode() const { return m_mode; }
    bool practising() const { return m_playing && m_mode == Mode::Practice; }
    // The deck being asked: the catalogue itself in a ranked game.
    const QStringList *deck() const { return m_deck; }
    // Questions in this game, and how many have been shown.
    int length() const { return m_length; }
    int questionNo() const { return m_questionNo; }
    // Every question shown; the pause after the last one runs.
    bool atEnd() const { return m_questionNo == m_length; }
    const GameScore &score() const { return m_score; }

    // The entry the next question asks about.
    const QString &nextEntry() const { return m_deck->at(m_questionNo); }
    // Opens the next question: draws its wrong names and their positions,
    // starts the countdown and the answer clock, and makes a lifeline ready.
    void nextQuestion();
    // The open question's names at positions 1 to 4 (empty when the
    // catalogue has fewer than four perfumes) and the right one's position.
    const QString &nameAt(int position) const { return m_names.at(position - 1); }
    int rightPosition() const { return m_rightPosition; }
    // A lifeline hid the name at `position` on this question.
    bool hidden(int position) const { return m_hidden.at(position - 1); }
    // The perfume asked by the question shown last, by its display name.
    QString askedName() const;
    // Whether the question shown last still takes an answer.
    bool questionOpen() const { return m_open; }
    quint32 questionStartTick() const { return m_questionStartTick; }
    // Seconds left on the countdown.
    int rest() const { return m_rest; }

    // The player's answer at `position` (1 to 4; 0 is the time-out). An
    // answer to a question that is not open, or at a hidden or unknown
    // position, counts nothing and gives no value.
    std::optional<Answer> answer(int position);
    // A second of the countdown. Its last second closes the question as a
    // time-out and gives that answer.
    std::optional<Answer> tick();

    // Lifeline 1 to 4 on the open question.
    LifelineResult useLifeline(int lifeline);
    bool lifelineSpent(int lifeline) const { return m_spent.at(lifeline - 1); }
    // A lifeline may be used on this question (the first one on it).
    bool rescueReady() const { return m_rescueReady; }

    // What a key does during a game: keys 1 to 4 answer (main row or
    // keypad), Q, W, E and R use the lifelines. Other keys, and any key with
    // Ctrl, Alt or Meta, are not the game's.
    struct KeyAction
    {
        enum Kind { None, Answer, Lifeline } kind = None;
        int number = 0; // the position or the lifeline
    };
    static KeyAction keyAction(int key, Qt::KeyboardModifiers modifiers);

    // The learning record every answer updates.
    const learning::Record &learningRecord() const { return m_learning; }
    learning::Record &learningRecord() { return m_learning; }
    void setLearningRecord(learning::Record record);
    // The record changed since it was set or marked saved.
    bool learningChanged() const { return m_learningChanged; }
    void markLearningSaved() { m_learningChanged = false; }

signals:
    // Each answered question, once, as the learning record takes it.
    void answered(const Game::Answer &answer);

private:
    void begin(int length, Mode mode);
    QStringList wrongNames() const;
    // The one place an answer is learnt from.
    void learn(const Answer &answer);

    Clock m_clock;
    QStringList m_catalogue;
    QStringList m_practiceDeck;
    const QStringList *m_deck = &m_catalogue;
    Mode m_mode = Mode::Ranked;
    bool m_playing = false;
    int m_length = 0;
    int m_questionNo = 0;
    GameScore m_score;

    std::array<QString, kPositions> m_names;
    std::array<bool, kPositions> m_hidden{};
    int m_rightPosition = 0;
    bool m_open = false;
    int m_rest = kCountdownSeconds;
    quint32 m_questionStartTick = 0;
    bool m_rescueReady = false;
    std::array<bool, kLifelines> m_spent{};
    Lifeline m_lifelineUsed = Lifeline::None;

    learning::Record m_learning;
    bool m_learningChanged = false;
    bool m_learningGameBegun = false;
};
