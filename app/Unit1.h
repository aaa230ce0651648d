#pragma once

#include "core/Game.h"
#include "core/LearningRecord.h"
#include "core/Progress.h"
#include "core/Scoring.h"
#include "core/SettingsFile.h"

#include <QFuture>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

class QAction;
class QActionGroup;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QStatusBar;
class TBevel;
class TImage;
class TPDB;
class TSetting;
class TShape;
class TStats;
class TTimer;

// The main window: the frame of the whole program. It shows the game (a
// core/Game it owns, with the catalogue) and forwards the player's and the
// timers' events to it, and opens every other dialog. Its controls are its
// own; tests read the game through game() and the accessors and find the
// controls by object name.
class TMainForm : public QMainWindow
{
    Q_OBJECT
public:
    explicit TMainForm(QWidget *parent = nullptr);
    ~TMainForm() override;

    // Outer widths of the window outside and during a game; the lifeline
    // column lies beyond the narrow width. The frame adds kFrameWidth to the
    // inner width.
    static constexpr int kNarrowWidth = 503;
    static constexpr int kWideWidth = 610;
    static constexpr int kClientHeight = 313;
    static constexpr int kFrameWidth = 6;
    void setOuterWidth(int outerWidth);

    // Start-up: runs once while the window is created. The catalogue is
    // scanned on a worker meanwhile, so the window shows at once.
    void FormCreate();
    // The catalogue: its entries in order, and the question counts it allows.
    // Outside a game only: a running game's deck is the catalogue itself.
    // A list set here replaces the start-up scan's, even one still running.
    void setPerfumeList(const QStringList &entries);
    // Whether the catalogue is in. Until then the count items are disabled,
    // and whatever needs the catalogue (the count menu opened, a game, the
    // browser's listing, the About picture, review) waits for the scan.
    bool catalogueReady() const { return m_catalogueReady; }
    // Takes the start-up scan's list now, waiting for the scan if need be.
    void awaitCatalogue();

    // Question-count items, quitting and the dialogs created at start-up.
    void mnu50Click(QObject *Sender);
    void mnuEndClick();
    void mnuGameSettingClick();
    void mnuDBClick();

    // The database browser's filling and the About dialog.
    void SetPerfumeDB(const QString &filter);
    void mnuAboutClick();
    // Internet ranking: opens the ranking dialog on the score log.
    void mnuRankingClick();

    // setting.dat
    void LoadData();
    void SaveData();

    // Start-up once the window is made: reads setting.dat. A file that
    // cannot be read is reported and the defaults stay.
    void startUp();

    // The settings dialog and the database browser live for the whole run
    // from the moment they are first needed.
    TSetting &settingDialog();
    TPDB &databaseBrowser();

    // The game: start, stop, the two timers' ticks, the answers, the
    // lifelines and the help launcher.
    void mnuStartClick();
    void mnuStopClick();
    // Ends the display pause: the result after the last question, else the
    // next question.
    void tmrQuestionTimer();
    void tmrRestTimer();
    // Judges an answer; the sender is an answer button or spdDummy (a time-out).
    void spdAnswer1Click(QObject *Sender);
    // Closes the open question: covers the answers, disables the lifelines.
    void DeadTime();
    // The two-choice lifelines imgSaving1 to imgSaving3.
    void imgSaving1Click(QObject *Sender);
    // The sure-answer lifeline.
    void imgSaving4Click();
    // Opens a topic of perfume.hlp beside the program, or says it is missing.
    void Helper(int context);

    // Learning: keyboard play, the learning record, the review window and
    // the practice game.
    // Keys 1 to 4 answer (main row or keypad), Q, W, E and R use the
    // lifelines, while a question is open; true when the key is one of them.
    // With `act` false the key is only recognised (a held key's repeats).
    bool playByKey(int key, Qt::KeyboardModifiers modifiers, bool act = true);
    // Opens the review window; it may start a practice game.
    void mnuReviewClick();
    // Opens the progress window "成績" beside the game, or brings it up.
    void mnuStatsClick();
    // A game on the met perfumes, due ones first, outside the score log.
    void startPractice(int length);
    bool practising() const { return m_game.practising(); }
    const learning::Record &learningRecord() const { return m_game.learningRecord(); }
    // Reads learning.txt beside setting.dat; a damaged one is reported and
    // moved aside.
    void loadLearningRecord();
    // Writes the record when a game changed it; a failure is reported.
    void saveLearningRecord();

    // The game's state, read-only.
    const Game &game() const { return m_game; }
    bool Playing() const { return m_game.playing(); }
    quint32 QuestionStartTick() const { return m_game.questionStartTick(); }
    bool RescueReady() const { return m_game.rescueReady(); }
    // The catalogue, waiting for the start-up scan if it is not in yet.
    const QStringList &PerfumeList();
    // The deck of the game: the catalogue itself, shuffled at the start.
    const QStringList *QuestionList() const { return m_game.deck(); }
    const QString &AppDir() const { return m_appDir; } // the player's files, ending in "/"
    int QuestionNo() const { return m_game.questionNo(); }
    int QuestionCount() const { return m_questionCount; }
    // The running totals: Score, Combo, CorrectCount, PlayTime.
    const GameScore &score() const { return m_game.score(); }

signals:
    // The catalogue is in place: the start-up scan is in, or a list was set.
    void catalogueChanged();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // Quitting, by the close box or "ｹﾞｰﾑ終了": asks during a game, then
    // saves the settings; a failed save keeps the window open.
    void closeEvent(QCloseEvent *event) override;

private:
    void createControls(QWidget *client);
    void enableCountItems();
    // The learning record's rows for review and practice, the catalogue in.
    std::vector<learning::ReviewRow> reviewRows();
    void createMenu();
    void connectHandlers();

    // The steps of the question timer's tick.
    void showResult();
    void widenForFirstQuestion();
    void setUpQuestion();
    // The score panel shows the game's score; called after every change of it.
    void showScore();
    // A judged answer: the question under the cover, its verdict in the
    // status bar, and the display pause.
    void showAnswer(const Game::Answer &answer);
    // Lifeline 1 to 4, by click or key.
    void useLifeline(int k);

    // A start or restart: asks first during a game and closes its open
    // question; false when the player keeps the running game.
    bool closeRunningGame();
    // A game just started: the cleared score, the practice mark, and the
    // question timer whose tick shows question 1.
    void showGameStart();
    void finishPractice();
    // The progress window's learning figures as they are now.
    progress::LearningSummary learningSummary();
    // Outside a game, with nothing else in the status bar: how many perfumes are due.
    void showDueReminder();

    QPushButton *answerButton(int k) const;
    TImage *lifelineImage(int k) const;
    // The question count of the checked count item; 0 when none is checked.
    int checkedQuestionCount() const;

    // The settings: the settings dialog's fields once it exists, this value
    // until then.
    GameSettings settings() const;
    void setSettings(const GameSettings &settings);
    GameSettings m_settings;
    settingsfile::FileLines m_settingsFile; // as loaded: untouched fields are saved byte for byte
    TSetting *m_setting = nullptr;
    TPDB *m_pdb = nullptr;

    Game m_game;
    bool m_onlyPictures = true; // every catalogue entry has a picture extension
    // The start-up scan, until its list is taken or replaced.
    QFuture<QStringList> m_scan;
    bool m_catalogueReady = false;
    QString m_appDir;
    // The checked count as last picked; a count picked during a game applies
    // from the next one.
    int m_questionCount = 0;

    bool m_learningSavable = true;
    QPointer<TStats> m_stats; // the progress window while it is open
    // The catalogue entry of each perfume met, made when first needed and
    // kept until the catalogue changes.
    learning::CatalogueMatch m_match;

    // Controls, named as in the design.
    TImage *imgNew;
    TBevel *Bevel1;
    TImage *imgDB;
    QFrame *pnlQ;
    QFrame *Panel1;
    QLabel *lblScore;
    QLabel *lblTime;
    QLabel *lblCombo;
    TShape *Shape1;
    TBevel *Bevel2;
    TImage *imgPerfume;
    QLabel *lblQuestion;
    QLabel *lblTitle;
    QLabel *lblRest;
    QPushButton *spdAnswer1;
    QPushButton *spdAnswer2;
    QPushButton *spdAnswer3;
    QPushButton *spdAnswer4;
    QPushButton *spdDummy;
    TImage *imgCover;
    TBevel *Bevel3;
    TImage *imgSaving1;
    TImage *imgSaving2;
    TImage *imgSaving3;
    TImage *imgSaving4;
    QStatusBar *stb;
    QLabel *lblPractice; // in the status bar while a practice game runs

    // Menu.
    QMenu *mnuFile;
    QAction *mnuStart;
    QAction *mnuStop;
    QAction *mnuReview;
    QAction *mnuStats;
    QAction *mnuEnd;
    QMenu *mnuSetting;
    QMenu *mnuMondai;
    QActionGroup *QuestionCountGroup;
    QAction *mnuRanking;
    QAction *mnuGameSetting;
    QMenu *mnuHelp;
    QAction *mnuDB;
    QAction *mnuAbout;

    // The countdown (one tick a second while a question is open) and the
    // delay before each question.
    TTimer *tmrRest;
    TTimer *tmrQuestion;
};
