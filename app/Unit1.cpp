#include "Unit1.h"

#include "core/Catalogue.h"
#include "core/Deck.h"
#include "core/Errors.h"
#include "core/PerfumeFilter.h"
#include "core/Random.h"
#include "core/ScoreLog.h"
#include "core/SettingsFile.h"
#include "core/TextFile.h"
#include "dialogs/frmabout.h"
#include "dialogs/frmDB.h"
#include "dialogs/frmRanking.h"
#include "dialogs/frmResult.h"
#include "dialogs/frmReview.h"
#include "dialogs/frmSetting.h"
#include "platform/Controls.h"
#include "platform/ErrorDisplay.h"
#include "platform/Fonts.h"
#include "platform/HelpViewer.h"
#include "platform/MessageBox.h"
#include "platform/Picture.h"
#include "platform/ProgramFolder.h"
#include "platform/TickCount.h"
#include "platform/Timer.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QtConcurrentRun>

#include <algorithm>
#include <iterator>

namespace {

constexpr int kStatusBarHeight = 19;

const int kQuestionCounts[] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 150, 200, 250, 300};

} // namespace

TMainForm::TMainForm(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(kApplicationTitle);
    // A fixed layout: minimise and close, but no maximise.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFont(uiFont(12));

    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setAutoFillBackground(true);
    client->setPalette(blackPalette());
    setCentralWidget(client);
    createControls(client);
    createMenu();
    connectHandlers();

    setOuterWidth(kNarrowWidth);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    FormCreate();
}

TMainForm::~TMainForm() = default;

void TMainForm::createControls(QWidget *client)
{
    imgNew = place(new TImage(client), "imgNew", 16, 16, 91, 51);
    imgNew->setPixmap(artworkPixmap(QStringLiteral("imgNew")));
    imgNew->setCursor(Qt::PointingHandCursor);
    Bevel1 = place(new TBevel(TBevel::Edge::Right, client), "Bevel1", 104, 8, 26, 281);
    imgDB = place(new TImage(client), "imgDB", 16, 168, 97, 106);
    imgDB->setPixmap(artworkPixmap(QStringLiteral("imgDB")));
    imgDB->setCursor(Qt::WhatsThisCursor);

    pnlQ = place(new QFrame(client), "pnlQ", 136, 8, 353, 281);
    pnlQ->hide();
    Panel1 = place(new QFrame(pnlQ), "Panel1", 8, 8, 337, 33);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    placeLabel(Panel1, QStringLiteral("Score :"), 9, 10);
    placeLabel(Panel1, QStringLiteral("Time :"), 129, 10);
    placeLabel(Panel1, QStringLiteral("Combo :"), 241, 10);
    lblScore = place(new QLabel(QStringLiteral("0"), Panel1), "lblScore", 48, 10, 57, 13);
    lblTime = place(new QLabel(QStringLiteral("00:00`00"), Panel1), "lblTime", 166, 10, 60, 13);
    lblCombo = place(new QLabel(QStringLiteral("0"), Panel1), "lblCombo", 288, 10, 25, 13);
    for (QLabel *value : {lblScore, lblTime, lblCombo})
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    Shape1 = place(new TShape(TShape::Kind::Rectangle, Qt::gray, QColor(), pnlQ), "Shape1", 8, 48,
                   337, 225);
    Bevel2 = place(new TBevel(TBevel::Edge::Box, pnlQ), "Bevel2", 35, 66, 47, 47);
    imgPerfume = place(new TImage(pnlQ), "imgPerfume", 42, 73, 32, 32);
    lblQuestion = place(new QLabel(pnlQ), "lblQuestion", 96, 74, 200, 13);
    lblTitle = placeLabel(pnlQ, QStringLiteral(">> この香水の名前はどれでしょう？"), 96, 90, "lblTitle");
    lblRest = place(new QLabel(QStringLiteral("10"), pnlQ), "lblRest", 296, 64, 26, 18);
    lblRest->setFont(gothicFont(16, true));
    lblRest->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    const int answerTops[] = {129, 161, 193, 225};
    QPushButton **answers[] = {&spdAnswer1, &spdAnswer2, &spdAnswer3, &spdAnswer4};
    for (int k = 0; k < 4; ++k) {
        const QByteArray shapeName = "Shape" + QByteArray::number(6 + k);
        place(new TShape(TShape::Kind::Rectangle, Qt::gray, QColor(), pnlQ), shapeName.constData(),
              32, answerTops[k] - 1, 289, 25);
        const QByteArray name = "spdAnswer" + QByteArray::number(k + 1);
        auto *button = place(new QPushButton(pnlQ), name.constData(), 32, answerTops[k], 289, 25);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::NoFocus);
        *answers[k] = button;
    }
    spdDummy = place(new QPushButton(QStringLiteral("skip"), pnlQ), "spdDummy", 288, 103, 33, 20);
    spdDummy->setProperty("tag", 1);
    spdDummy->hide();
    imgCover = place(new TImage(pnlQ), "imgCover", 24, 120, 305, 137);
    imgCover->raise();

    Bevel3 = place(new TBevel(TBevel::Edge::Right, client), "Bevel3", 480, 8, 26, 281);
    const int lifelineTops[] = {16, 88, 160, 232};
    for (int k = 0; k < 4; ++k) {
        const QByteArray name = "Shape" + QByteArray::number(2 + k);
        place(new TShape(TShape::Kind::Circle, Qt::red, Qt::black, client), name.constData(), 528,
              lifelineTops[k], 49, 49);
    }
    TImage **lifelines[] = {&imgSaving1, &imgSaving2, &imgSaving3, &imgSaving4};
    for (int k = 0; k < 4; ++k) {
        const QByteArray name = "imgSaving" + QByteArray::number(k + 1);
        auto *image = place(new TImage(client), name.constData(), k == 3 ? 537 : 536,
                            lifelineTops[k] + 8, 32, 32);
        image->setPixmap(artworkPixmap(QStringLiteral("lifeline")));
        image->setCursor(Qt::PointingHandCursor);
        image->setToolTip(k == 3 ? QStringLiteral("100%正解になります！")
                                 : QStringLiteral("選択肢を２つにしてくれます。"));
        *lifelines[k] = image;
    }

    stb = statusBar();
    stb->setObjectName(QStringLiteral("stb"));
    stb->setFixedHeight(kStatusBarHeight);
    stb->setSizeGripEnabled(false);
    stb->setAutoFillBackground(true);
    stb->setPalette(blackPalette());
    lblPractice = new QLabel(QStringLiteral("練習中"), stb);
    lblPractice->setObjectName(QStringLiteral("lblPractice"));
    lblPractice->setToolTip(QStringLiteral("練習の結果は記録（log.dat）にもランキングにも残りません。"));
    stb->addPermanentWidget(lblPractice);
    lblPractice->hide();

    tmrRest = new TTimer(this);
    tmrRest->setObjectName(QStringLiteral("tmrRest"));
    tmrQuestion = new TTimer(this);
    tmrQuestion->setObjectName(QStringLiteral("tmrQuestion"));
}

void TMainForm::createMenu()
{
    auto addItem = [this](QMenu *menu, const char *name, const QString &caption) {
        QAction *action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };

    mnuFile = menuBar()->addMenu(QStringLiteral("ﾌｧｲﾙ(&F)"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuStart = addItem(mnuFile, "mnuStart", QStringLiteral("ｹﾞｰﾑ開始(&S)"));
    mnuStop = addItem(mnuFile, "mnuStop", QStringLiteral("ｹﾞｰﾑ中止(&K)"));
    mnuReview = addItem(mnuFile, "mnuReview", QStringLiteral("復習(&R)"));
    mnuFile->addSeparator()->setObjectName(QStringLiteral("N4"));
    mnuEnd = addItem(mnuFile, "mnuEnd", QStringLiteral("ｹﾞｰﾑ終了(&Q)"));

    mnuSetting = menuBar()->addMenu(QStringLiteral("ｾｯﾃｨﾝｸﾞ(&S)"));
    mnuSetting->setObjectName(QStringLiteral("mnuSetting"));
    mnuMondai = mnuSetting->addMenu(QStringLiteral("問題数(&C)"));
    mnuMondai->setObjectName(QStringLiteral("mnuMondai"));
    QuestionCountGroup = new QActionGroup(this);
    QuestionCountGroup->setObjectName(QStringLiteral("QuestionCountGroup"));
    QuestionCountGroup->setExclusive(true);
    for (int count : QuestionCounts) {
        const QByteArray name = "mnu" + QByteArray::number(count);
        QAction *item = addItem(mnuMondai, name.constData(), QString::number(count));
        item->setCheckable(true);
        item->setChecked(count == 50);
        QuestionCountGroup->addAction(item);
    }
    mnuRanking = addItem(mnuSetting, "mnuRanking", QStringLiteral("ｲﾝﾀｰﾈｯﾄﾗﾝｷﾝｸﾞ(&R)"));
    mnuGameSetting = addItem(mnuSetting, "mnuGameSetting", QStringLiteral("ｹﾞｰﾑｾｯﾃｨﾝｸﾞ(S)"));

    mnuHelp = menuBar()->addMenu(QStringLiteral("ﾍﾙﾌﾟ(&H)"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    mnuDB = addItem(mnuHelp, "mnuDB", QStringLiteral("香水ﾃﾞｰﾀﾍﾞｰｽ(&D)"));
    mnuAbout = addItem(mnuHelp, "mnuAbout", QStringLiteral("このｿﾌﾄについて(&A)"));
}

void TMainForm::connectHandlers()
{
    // The count items are right whenever the player sees them.
    connect(mnuMondai, &QMenu::aboutToShow, this, [this] { awaitCatalogue(); });
    for (QAction *item : QuestionCountGroup->actions())
        connect(item, &QAction::triggered, this, guarded([this, item] { mnu50Click(item); }));
    connect(mnuEnd, &QAction::triggered, this, guarded([this] { mnuEndClick(); }));
    connect(mnuGameSetting, &QAction::triggered, this, guarded([this] { mnuGameSettingClick(); }));
    connect(mnuDB, &QAction::triggered, this, guarded([this] { mnuDBClick(); }));
    connect(imgDB, &TImage::clicked, this, guarded([this] { mnuDBClick(); }));
    connect(mnuAbout, &QAction::triggered, this, guarded([this] { mnuAboutClick(); }));
    connect(mnuRanking, &QAction::triggered, this, guarded([this] { mnuRankingClick(); }));

    // The game.
    connect(mnuStart, &QAction::triggered, this, guarded([this] { mnuStartClick(); }));
    connect(imgNew, &TImage::clicked, this, guarded([this] { mnuStartClick(); }));
    connect(mnuStop, &QAction::triggered, this, guarded([this] { mnuStopClick(); }));
    connect(mnuReview, &QAction::triggered, this, guarded([this] { mnuReviewClick(); }));
    connect(tmrQuestion, &TTimer::timer, this, guarded([this] { tmrQuestionTimer(); }));
    connect(tmrRest, &TTimer::timer, this, guarded([this] { tmrRestTimer(); }));
    for (QPushButton *button : {spdAnswer1, spdAnswer2, spdAnswer3, spdAnswer4, spdDummy})
        connect(button, &QPushButton::clicked, this, guarded([this, button] { spdAnswer1Click(button); }));
    for (TImage *image : {imgSaving1, imgSaving2, imgSaving3})
        connect(image, &TImage::clicked, this, guarded([this, image] { imgSaving1Click(image); }));
    connect(imgSaving4, &TImage::clicked, this, guarded([this] { imgSaving4Click(); }));
}

void TMainForm::setOuterWidth(int outerWidth)
{
    const int menuHeight = menuBar()->sizeHint().height();
    setFixedSize(outerWidth - kFrameWidth, menuHeight + kClientHeight);
}

void TMainForm::FormCreate()
{
    m_appDir = playerFolder();
    // A large catalogue takes a while to list: the window shows meanwhile,
    // with the count items disabled (as for an empty catalogue) until the
    // list is in.
    m_scan = QtConcurrent::run(catalogue::scan, catalogueFolder());
    auto *scanned = new QFutureWatcher<QStringList>(this);
    connect(scanned, &QFutureWatcherBase::finished, this, [this] { awaitCatalogue(); });
    scanned->setFuture(m_scan);
    enableCountItems();
    m_playing = false;
}

void TMainForm::awaitCatalogue()
{
    if (!m_catalogueReady)
        setPerfumeList(m_scan.takeResult()); // runs the scan here if no worker took it yet
}

const QStringList &TMainForm::PerfumeList()
{
    awaitCatalogue();
    return m_perfumeList;
}

void TMainForm::setPerfumeList(const QStringList &entries)
{
    m_scan = {};
    m_catalogueReady = true;
    m_perfumeList = entries;
    m_onlyPictures = std::all_of(entries.cbegin(), entries.cend(), [](const QString &entry) {
        return catalogue::pictureKind(entry) != catalogue::PictureKind::None;
    });
    m_entriesByName.clear();
    enableCountItems();
    emit catalogueChanged();
}

void TMainForm::enableCountItems()
{
    for (QAction *item : QuestionCountGroup->actions())
        item->setEnabled(catalogue::isCountEnabled(item->text(), m_perfumeList.size()));
}

void TMainForm::startUp()
{
    guarded([this] { LoadData(); })();
    loadLearningRecord();
}

TSetting &TMainForm::settingDialog()
{
    if (!m_setting) {
        m_setting = new TSetting(this);
        m_setting->setSettings(m_settings);
        connect(m_setting, &TSetting::saveRequested, this, guarded([this] {
                    SaveData();
                    m_setting->accept();
                }));
        connect(m_setting, &TSetting::helpRequested, this, [this](int context) { Helper(context); });
    }
    return *m_setting;
}

TPDB &TMainForm::databaseBrowser()
{
    if (!m_pdb) {
        m_pdb = new TPDB(this);
        connect(m_pdb, &TPDB::filterRequested, this, [this](const QString &filter) { SetPerfumeDB(filter); });
    }
    return *m_pdb;
}

GameSettings TMainForm::settings() const
{
    return m_setting ? m_setting->settings() : m_settings;
}

void TMainForm::setSettings(const GameSettings &settings)
{
    if (m_setting)
        m_setting->setSettings(settings);
    else
        m_settings = settings;
}

void TMainForm::mnu50Click(QObject *Sender)
{
    auto *item = qobject_cast<QAction *>(Sender);
    if (!item)
        return;
    item->setChecked(true);
    bool ok = false;
    const int count = item->text().toInt(&ok);
    m_questionCount = ok ? count : 50;
}

void TMainForm::mnuEndClick()
{
    close(); // closeEvent() asks and saves, for the close box as well
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    if (m_playing && !confirmDuringGame(QStringLiteral("現在はゲームプレイ中ですが、終了しますか？"), this)) {
        event->ignore();
        return;
    }
    try {
        SaveData();
    } catch (const std::exception &error) {
        // The window stays open: the player can mend the settings and quit again.
        reportError(error);
        event->ignore();
        return;
    }
    saveLearningRecord();
    QMainWindow::closeEvent(event);
}

void TMainForm::mnuGameSettingClick()
{
    settingDialog().exec();
}

void TMainForm::mnuDBClick()
{
    databaseBrowser().exec();
}

void TMainForm::SetPerfumeDB(const QString &filter)
{
    if (filter.isEmpty())
        return;
    awaitCatalogue();
    TPDB &browser = databaseBrowser();
    const TPDB::SearchOptions options = browser.searchOptions();
    const PerfumeFilter rule(filter, options.containedText, options.all);
    if (rule.matchesEveryEntry() && m_onlyPictures) {
        // Nothing to look at per entry: "ALL" on a large catalogue is listed at once.
        browser.showPerfumes(catalogueFolder(), m_perfumeList);
        return;
    }
    const auto listedEntry = [&rule](const QString &entry) {
        return rule.matches(entry) && catalogue::pictureKind(entry) != catalogue::PictureKind::None;
    };
    // When every entry is listed after all, the list still shares the catalogue.
    const auto firstLeftOut = std::find_if_not(m_perfumeList.cbegin(), m_perfumeList.cend(), listedEntry);
    QStringList listed = firstLeftOut == m_perfumeList.cend() ? m_perfumeList
                                                            : QStringList(m_perfumeList.cbegin(), firstLeftOut);
    if (firstLeftOut != m_perfumeList.cend())
        std::copy_if(firstLeftOut + 1, m_perfumeList.cend(), std::back_inserter(listed), listedEntry);
    browser.showPerfumes(catalogueFolder(), listed);
}

void TMainForm::mnuAboutClick()
{
    TAbout About(this);
    awaitCatalogue();
    rng::randomize();
    if (!m_perfumeList.isEmpty()) {
        const QString &entry = m_perfumeList.at(rng::random(int(m_perfumeList.size())));
        About.setPerfume(QPixmap::fromImage(loadPerfumePicture(catalogueFolder(), entry)),
                         deck::displayName(entry));
    }
    About.exec();
}

void TMainForm::mnuRankingClick()
{
    TRanking Ranking(m_appDir, this);
    Ranking.setIdentity(settings());
    connect(&Ranking, &TRanking::helpRequested, this, [this](int context) { Helper(context); });
    if (Ranking.OpenScoreLog())
        Ranking.exec();
}

void TMainForm::LoadData()
{
    const QString path = m_appDir + QStringLiteral("setting.dat");
    if (!QFileInfo::exists(path))
        return;
    m_settingsFile = settingsfile::readLines(path);
    const QStringList &lines = m_settingsFile.texts;

    // Apply what is there; a short file keeps the defaults for the rest.
    GameSettings loaded = settings();
    loaded.setTexts(lines);
    setSettings(loaded);
    if (const QString unreadable = settingsfile::undecodableMessage(path, m_settingsFile); !unreadable.isEmpty())
        showMessage(unreadable, MsgIcon::Information, MsgButtons::Ok, 0, this);
    if (lines.size() < settingsfile::kLineCount)
        throw Exception(settingsfile::missingLineMessage(path, int(lines.size()) + 1));

    const QString &count = lines.last();
    if (count == QStringLiteral("0"))
        return;
    for (QAction *item : QuestionCountGroup->actions())
        if (item->objectName() == QStringLiteral("mnu") + count)
            item->setChecked(true);
}

void TMainForm::SaveData()
{
    // The checked item, not QuestionCount: a run that neither picks a count
    // nor plays keeps the count loaded from the file.
    saveFileAtomically(m_appDir + QStringLiteral("setting.dat"),
                       settingsfile::encode(settings().texts(), checkedQuestionCount(), &m_settingsFile));
}

// ---------------------------------------------------------------------------
// The game: quiz, lifelines and the help launcher.

namespace {

const QString kRescueRefused = QStringLiteral("すでに救済処置を使っているので使えません！");

// A name as a button caption, shown exactly as written: "&" is not an accelerator.
QString captionOf(const QString &name)
{
    return QString(name).replace(u'&', QStringLiteral("&&"));
}

} // namespace

QPushButton *TMainForm::answerButton(int k) const
{
    return findChild<QPushButton *>(QStringLiteral("spdAnswer") + QString::number(k));
}

int TMainForm::checkedQuestionCount() const
{
    const QAction *checked = QuestionCountGroup->checkedAction();
    return checked ? checked->text().toInt() : 0;
}

bool TMainForm::event(QEvent *event)
{
    // The status bar carries the game's messages; hovering over the menu
    // must not wipe them.
    if (event->type() == QEvent::StatusTip)
        return true;
    // The fixed layout stays its size, whatever a window manager asks.
    if (event->type() == QEvent::WindowStateChange
        && windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
    return QMainWindow::event(event);
}

void TMainForm::mnuStartClick()
{
    // The count is checked first, so a refusal never touches a running game.
    awaitCatalogue();
    const int count = checkedQuestionCount();
    if (count < 1 || count > m_perfumeList.size()) {
        showNotice(QStringLiteral("香水データが%1件しかないため、%2問のゲームは開始できません。"
                                  "問題数を選び直してください。")
                       .arg(m_perfumeList.size())
                       .arg(count),
                   this);
        return;
    }
    if (!closeRunningGame())
        return;

    m_questionList = &m_perfumeList;
    stb->showMessage(QStringLiteral("現在問題をシャッフル中です..."));
    deck::shuffle(*m_questionList);
    m_questionCount = count;
    beginQuestions(count, false);
}

bool TMainForm::closeRunningGame()
{
    if (!m_playing)
        return true;
    if (!confirmDuringGame(
            QStringLiteral("現在はゲームプレイ中ですが、すべて破棄して新しく開始しますか？"), this))
        return false;
    // Nothing of the old game's open question may count in the new one.
    tmrRest->setEnabled(false);
    DeadTime();
    return true;
}

void TMainForm::beginQuestions(int length, bool practice)
{
    m_playing = true;
    m_questionNo = 0;
    m_score.reset();
    showScore();
    m_gameLength = length;
    m_practice = practice;
    lblPractice->setVisible(practice);
    m_learningGameBegun = false;
    // During a display pause the running delay goes on; its tick shows question 1.
    tmrQuestion->setEnabled(true);
}

void TMainForm::mnuStopClick()
{
    m_playing = false;
    tmrRest->setEnabled(false);
    tmrQuestion->setEnabled(false);
    pnlQ->hide();
    setOuterWidth(kNarrowWidth);
    m_practice = false;
    lblPractice->hide();
    saveLearningRecord();
}

void TMainForm::tmrQuestionTimer()
{
    if (!m_playing) {
        tmrQuestion->setEnabled(false);
        return;
    }
    if (m_questionNo == m_gameLength) {
        if (m_practice)
            finishPractice();
        else
            showResult();
        return;
    }
    if (m_questionNo == 0)
        widenForFirstQuestion();
    setUpQuestion();
}

void TMainForm::showResult()
{
    tmrQuestion->setEnabled(false);
    TGameResult result({.questionCount = QString::number(m_gameLength),
                        .score = QString::number(m_score.Score),
                        .time = lblTime->text(),
                        .correctAnswers = QString::number(m_score.CorrectCount),
                        .combo = lblCombo->text()},
                       m_appDir + QStringLiteral("log.dat"), this);
    result.exec();
    mnuStopClick();
}

void TMainForm::widenForFirstQuestion()
{
    pnlQ->show();
    for (TImage *image : {imgSaving1, imgSaving2, imgSaving3, imgSaving4})
        image->show();
    setOuterWidth(kWideWidth);
}

void TMainForm::setUpQuestion()
{
    m_rescueReady = true;
    imgCover->hide();
    for (int k = 1; k <= 4; ++k) {
        QPushButton *button = answerButton(k);
        button->setText(QString());
        button->setEnabled(true);
        button->show();
    }
    for (TImage *image : {imgSaving1, imgSaving2, imgSaving3, imgSaving4})
        image->setEnabled(true);
    stb->clearMessage();
    lblQuestion->setText(QStringLiteral("第 ") + QString::number(m_questionNo + 1) + QStringLiteral(" 問"));

    const QString entry = m_questionList->at(m_questionNo);
    try {
        imgPerfume->setPixmap(QPixmap::fromImage(loadPerfumePicture(catalogueFolder(), entry)));
    } catch (const Exception &) {
        // No box in the middle of a timed question: the picture stays empty.
        imgPerfume->clear();
    }

    const QStringList wrong = wrongNames(entry);
    const deck::AnswerPlacement placement = deck::placeAnswers();
    for (int i = 0; i < 3; ++i) {
        QPushButton *button = answerButton(placement.wrongButtons[i]);
        // A catalogue of fewer than four perfumes leaves a button empty.
        const QString name = i < wrong.size() ? wrong[i] : QString();
        button->setText(captionOf(name));
        button->setProperty("perfume", name);
        button->setProperty("tag", 1);
    }
    QPushButton *right = answerButton(placement.rightButton);
    right->setText(captionOf(deck::displayName(entry)));
    right->setProperty("perfume", deck::displayName(entry));
    right->setProperty("tag", 0);

    lblRest->setText(QStringLiteral("10"));
    tmrRest->setEnabled(true);
    ++m_questionNo;
    m_questionStartTick = tickCount();
    tmrQuestion->setEnabled(false);
}

void TMainForm::showScore()
{
    lblScore->setText(QString::number(m_score.Score));
    lblTime->setText(clockText(m_score.PlayTime));
    lblCombo->setText(QString::number(m_score.Combo));
}

void TMainForm::tmrRestTimer()
{
    lblRest->setText(QString::number(lblRest->text().toInt() - 1));
    if (lblRest->text() == QStringLiteral("0")) {
        DeadTime();
        spdAnswer1Click(spdDummy);
        tmrRest->setEnabled(false);
    }
}

void TMainForm::DeadTime()
{
    imgCover->show();
    for (TImage *image : {imgSaving1, imgSaving2, imgSaving3, imgSaving4})
        image->setEnabled(false);
}

void TMainForm::spdAnswer1Click(QObject *Sender)
{
    const QList<QObject *> answers{spdAnswer1, spdAnswer2, spdAnswer3, spdAnswer4, spdDummy};
    // Only an open question (its countdown running) is judged: a press held
    // on a button through the time-out must not answer it again on release.
    if (!answers.contains(Sender) || !tmrRest->enabled())
        return;
    tmrRest->setEnabled(false);
    DeadTime();
    recordAnswer(Sender);

    if (Sender->property("tag").toInt() == 0) {
        const int elapsed = static_cast<int>(tickCount() - m_questionStartTick);
        stb->showMessage(QStringLiteral("○正解！！"));
        tmrQuestion->setInterval(settings().rightDisplayMs());
        m_score.rightAnswer(elapsed);
    } else {
        stb->showMessage(QStringLiteral("×不正解！！『") + deck::displayName(m_questionList->at(m_questionNo - 1))
                         + QStringLiteral("』です..."));
        tmrQuestion->setInterval(settings().wrongDisplayMs());
        m_score.wrongAnswer();
    }
    showScore();
    tmrQuestion->setEnabled(true);
}

void TMainForm::imgSaving1Click(QObject *Sender)
{
    auto *image = qobject_cast<TImage *>(Sender);
    if (!image)
        return;
    if (!m_rescueReady) {
        stb->showMessage(kRescueRefused);
        return;
    }
    m_rescueReady = false;
    image->hide();
    int right = 1;
    while (right < 4 && answerButton(right)->property("tag").toInt() != 0)
        ++right;
    const auto [r1, r2] = deck::drawButtonsToHide(right);
    answerButton(r1)->hide();
    answerButton(r2)->hide();
}

void TMainForm::imgSaving4Click()
{
    if (!m_rescueReady) {
        stb->showMessage(kRescueRefused);
        return;
    }
    m_rescueReady = false;
    imgSaving4->hide();
    for (int k = 1; k <= 4; ++k) {
        QPushButton *button = answerButton(k);
        button->setVisible(button->property("tag").toInt() == 0);
    }
}

void TMainForm::Helper(int context)
{
    const QString path = helpFilePath();
    if (QFileInfo(path).isFile())
        showHelpTopic(path, context, this);
    else
        showNotice(QStringLiteral("ヘルプファイル『perfume.hlp』が見つかりません。"), this);
}

// ---------------------------------------------------------------------------
// Learning: keyboard play, the learning record, review and practice.

QStringList TMainForm::wrongNames(const QString &entry) const
{
    // Practice asks few perfumes: its wrong names come from the whole catalogue.
    if (m_practice)
        return learning::drawWrongNames(m_perfumeList, entry);
    QStringList names;
    for (int position : deck::drawWrongPositions(int(m_questionList->size()), m_questionNo))
        names.append(deck::displayName(m_questionList->at(position)));
    return names;
}

void TMainForm::keyPressEvent(QKeyEvent *event)
{
    try {
        // A held key repeats: it must not answer the next question as it appears.
        if (playByKey(event->key(), event->modifiers(), !event->isAutoRepeat()))
            return;
    } catch (const std::exception &error) {
        reportError(error);
        return;
    }
    QMainWindow::keyPressEvent(event);
}

bool TMainForm::playByKey(int key, Qt::KeyboardModifiers modifiers, bool act)
{
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    // Keys act only while a question is open, that is while its countdown runs.
    const bool open = act && tmrRest->enabled();
    if (key >= Qt::Key_1 && key <= Qt::Key_4) {
        QPushButton *button = answerButton(key - Qt::Key_1 + 1);
        if (open && !button->isHidden())
            spdAnswer1Click(button);
        return true;
    }
    const std::pair<int, TImage *> lifelines[] = {
        {Qt::Key_Q, imgSaving1}, {Qt::Key_W, imgSaving2}, {Qt::Key_E, imgSaving3}, {Qt::Key_R, imgSaving4}};
    for (const auto &[lifelineKey, image] : lifelines) {
        if (key != lifelineKey)
            continue;
        if (open && !image->isHidden() && image->isEnabled()) {
            if (image == imgSaving4)
                imgSaving4Click();
            else
                imgSaving1Click(image);
        }
        return true;
    }
    return false;
}

void TMainForm::recordAnswer(QObject *Sender)
{
    if (!m_learningGameBegun) {
        m_learning.beginGame();
        m_learningGameBegun = true;
    }
    const QString name = deck::displayName(m_questionList->at(m_questionNo - 1));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (Sender == spdDummy)
        m_learning.timeOut(name, now);
    else if (Sender->property("tag").toInt() == 0)
        m_learning.answerRight(name);
    else
        m_learning.answerWrong(name, Sender->property("perfume").toString(), now);
    m_learningChanged = true;
}

void TMainForm::loadLearningRecord()
{
    learning::LoadedRecord loaded = learning::loadRecordFile(m_appDir + QLatin1String(learning::kFileName));
    m_learning = std::move(loaded.record);
    m_learningSavable = loaded.savable;
    m_learningChanged = false;
    if (!loaded.message.isEmpty())
        showMessage(loaded.message, MsgIcon::Warning, MsgButtons::Ok, 0, this);
}

void TMainForm::saveLearningRecord()
{
    if (!m_learningChanged || !m_learningSavable)
        return;
    try {
        learning::saveRecordFile(m_appDir + QLatin1String(learning::kFileName), m_learning);
        m_learningChanged = false;
    } catch (const std::exception &error) {
        reportError(error); // kept in memory: the next game's end tries again
    }
}

std::vector<learning::ReviewRow> TMainForm::reviewRows()
{
    awaitCatalogue();
    if (m_entriesByName.isEmpty())
        m_entriesByName = learning::entriesByName(m_perfumeList);
    return learning::reviewRows(m_learning, m_entriesByName);
}

void TMainForm::mnuReviewClick()
{
    TReview review(reviewRows(),
                   [](const QString &entry) { return loadPerfumePicture(catalogueFolder(), entry); }, this);
    int practiceLength = 0;
    connect(&review, &TReview::practiceRequested, this, [&practiceLength](int length) { practiceLength = length; });
    review.exec();
    if (practiceLength > 0)
        startPractice(practiceLength);
}

void TMainForm::startPractice(int length)
{
    const QStringList questions = learning::practiceQuestions(reviewRows(), length);
    if (questions.isEmpty()) {
        showNotice(QStringLiteral("まだ出題された香水がないため、練習できません。先にゲームをしてください。"), this);
        return;
    }
    if (!closeRunningGame())
        return;
    m_practiceDeck = questions;
    m_questionList = &m_practiceDeck;
    beginQuestions(int(questions.size()), true);
}

void TMainForm::finishPractice()
{
    showNotice(QStringLiteral("練習が終わりました。\n%1問中%2問正解、スコア %3、タイム %4\n"
                              "（練習の結果は記録やランキングには残りません）")
                   .arg(m_gameLength)
                   .arg(m_score.CorrectCount)
                   .arg(m_score.Score)
                   .arg(lblTime->text()),
               this);
    mnuStopClick();
}
