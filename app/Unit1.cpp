/*
 * The main quiz window. It builds its widgets at fixed positions, then its menus and signal
 * connections, and forwards the player's clicks and keys and two timers to m_game, which holds the
 * questions, score and learning record. The perfume catalogue is scanned on a worker thread
 * started in FormCreate, and awaitCatalogue takes the result in before anything reads the
 * catalogue. A question runs as a loop. A tmrQuestion tick sets up a question and starts the
 * tmrRest countdown. An answer, or a countdown that runs out, stops the countdown and restarts
 * tmrQuestion for the display pause. Settings are written to setting.dat and the learning record
 * is saved when the window closes and when a game ends.
 */
#include "Unit1.h"

#include "core/Catalogue.h"
#include "core/Deck.h"
#include "core/Errors.h"
#include "core/PerfumeFilter.h"
#include "core/Random.h"
#include "core/ScoreLog.h"
#include "core/SettingsFile.h"
#include "core/TextFile.h"
#include "dialogs/frmDB.h"
#include "dialogs/frmRanking.h"
#include "dialogs/frmResult.h"
#include "dialogs/frmReview.h"
#include "dialogs/frmSetting.h"
#include "dialogs/frmStats.h"
#include "dialogs/frmabout.h"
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
#include <array>

namespace {

constexpr int kStatusBarHeight = 19;

} // namespace

// The widgets are created before the menu, and both before connectHandlers, because the
// connections refer to members of both.
TMainForm::TMainForm(QWidget *parent) : QMainWindow(parent), m_game(tickCount)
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

    // The window stays narrow until widenForFirstQuestion widens it for a game.
    setOuterWidth(kNarrowWidth);
    // Centred after the size is fixed, so rect() is already the final size; with no primary screen
    // the window keeps its default position.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // Runs last, because enableCountItems needs the action group that createMenu builds.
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

    // The question panel stays hidden until the first question of a game and is hidden again in
    // mnuStopClick.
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

    Shape1 = place(new TShape(TShape::Kind::Rectangle, Qt::gray, QColor(), pnlQ), "Shape1", 8, 48, 337, 225);
    Bevel2 = place(new TBevel(TBevel::Edge::Box, pnlQ), "Bevel2", 35, 66, 47, 47);
    imgPerfume = place(new TImage(pnlQ), "imgPerfume", 42, 73, 32, 32);
    lblQuestion = place(new QLabel(pnlQ), "lblQuestion", 96, 74, 200, 13);
    lblTitle = placeLabel(pnlQ, QStringLiteral(">> この香水の名前はどれでしょう？"), 96, 90, "lblTitle");
    lblRest = place(new QLabel(QStringLiteral("10"), pnlQ), "lblRest", 296, 64, 26, 18);
    lblRest->setFont(gothicFont(16, true));
    lblRest->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // The four answer rows sit 32 pixels apart, and each gray rectangle, named Shape6 to Shape9,
    // starts one pixel above its button as that button's frame.
    const int answerTops[] = {129, 161, 193, 225};
    QPushButton **answers[] = {&spdAnswer1, &spdAnswer2, &spdAnswer3, &spdAnswer4};
    for (int k = 0; k < 4; ++k) {
        const QByteArray shapeName = "Shape" + QByteArray::number(6 + k);
        place(new TShape(TShape::Kind::Rectangle, Qt::gray, QColor(), pnlQ), shapeName.constData(), 32,
              answerTops[k] - 1, 289, 25);
        // The names spdAnswer1 to spdAnswer4 matter: answerButton finds the buttons by these
        // object names.
        const QByteArray name = "spdAnswer" + QByteArray::number(k + 1);
        auto *button = place(new QPushButton(pnlQ), name.constData(), 32, answerTops[k], 289, 25);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        // No answer button takes keyboard focus, so keys go to keyPressEvent and playByKey.
        button->setFocusPolicy(Qt::NoFocus);
        *answers[k] = button;
    }
    // A hidden button that stands at position 0 in spdAnswer1Click's list, the time-out answer.
    spdDummy = place(new QPushButton(QStringLiteral("skip"), pnlQ), "spdDummy", 288, 103, 33, 20);
    spdDummy->hide();
    // Raised above the answer buttons; DeadTime shows it between questions to cover them, and
    // setUpQuestion hides it.
    imgCover = place(new TImage(pnlQ), "imgCover", 24, 120, 305, 137);
    imgCover->raise();

    Bevel3 = place(new TBevel(TBevel::Edge::Right, client), "Bevel3", 480, 8, 26, 281);
    // Red circles named Shape2 to Shape5 back the four lifeline images, which sit 8 pixels below
    // each circle's top.
    const int lifelineTops[] = {16, 88, 160, 232};
    for (int k = 0; k < 4; ++k) {
        const QByteArray name = "Shape" + QByteArray::number(2 + k);
        place(new TShape(TShape::Kind::Circle, Qt::red, Qt::black, client), name.constData(), 528, lifelineTops[k], 49,
              49);
    }
    TImage **lifelines[] = {&imgSaving1, &imgSaving2, &imgSaving3, &imgSaving4};
    for (int k = 0; k < 4; ++k) {
        const QByteArray name = "imgSaving" + QByteArray::number(k + 1);
        // Only the fourth lifeline differs: it is one pixel further right and has its own tooltip.
        auto *image = place(new TImage(client), name.constData(), k == 3 ? 537 : 536, lifelineTops[k] + 8, 32, 32);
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
    // Shown only while a practice runs, through showGameStart, and hidden again in mnuStopClick.
    lblPractice = new QLabel(QStringLiteral("練習中"), stb);
    lblPractice->setObjectName(QStringLiteral("lblPractice"));
    lblPractice->setToolTip(QStringLiteral("練習の結果は記録（log.dat）にもランキングにも残りません。"));
    stb->addPermanentWidget(lblPractice);
    lblPractice->hide();

    // tmrRest drives the countdown of an open question, and tmrQuestion drives the pause before
    // the next question or the result.
    tmrRest = new TTimer(this);
    tmrRest->setObjectName(QStringLiteral("tmrRest"));
    tmrQuestion = new TTimer(this);
    tmrQuestion->setObjectName(QStringLiteral("tmrQuestion"));
}

void TMainForm::createMenu()
{
    auto addItem = [](QMenu *menu, const char *name, const QString &caption) {
        QAction *action = menu->addAction(caption);
        // Object names are looked up elsewhere: the smoke test triggers mnuEnd, and LoadData
        // matches count items by "mnu" plus the count.
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };

    mnuFile = menuBar()->addMenu(QStringLiteral("ﾌｧｲﾙ(&F)"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuStart = addItem(mnuFile, "mnuStart", QStringLiteral("ｹﾞｰﾑ開始(&S)"));
    mnuStop = addItem(mnuFile, "mnuStop", QStringLiteral("ｹﾞｰﾑ中止(&K)"));
    mnuReview = addItem(mnuFile, "mnuReview", QStringLiteral("復習(&R)"));
    mnuStats = addItem(mnuFile, "mnuStats", QStringLiteral("成績(&G)"));
    mnuFile->addSeparator()->setObjectName(QStringLiteral("N4"));
    mnuEnd = addItem(mnuFile, "mnuEnd", QStringLiteral("ｹﾞｰﾑ終了(&Q)"));

    mnuSetting = menuBar()->addMenu(QStringLiteral("ｾｯﾃｨﾝｸﾞ(&S)"));
    mnuSetting->setObjectName(QStringLiteral("mnuSetting"));
    mnuMondai = mnuSetting->addMenu(QStringLiteral("問題数(&C)"));
    mnuMondai->setObjectName(QStringLiteral("mnuMondai"));
    QuestionCountGroup = new QActionGroup(this);
    QuestionCountGroup->setObjectName(QStringLiteral("QuestionCountGroup"));
    QuestionCountGroup->setExclusive(true);
    // One checkable item per count, named for example mnu50. The 50 item starts checked; if
    // QuestionCounts held no 50, nothing would be checked and checkedQuestionCount would give 0
    // until the player picks a count.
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
    // Every count item shares mnu50Click, which reads the count from the item's caption.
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
    connect(mnuStats, &QAction::triggered, this, guarded([this] { mnuStatsClick(); }));
    connect(tmrQuestion, &TTimer::timer, this, guarded([this] { tmrQuestionTimer(); }));
    connect(tmrRest, &TTimer::timer, this, guarded([this] { tmrRestTimer(); }));
    for (QPushButton *button : {spdAnswer1, spdAnswer2, spdAnswer3, spdAnswer4, spdDummy})
        connect(button, &QPushButton::clicked, this, guarded([this, button] { spdAnswer1Click(button); }));
    for (TImage *image : {imgSaving1, imgSaving2, imgSaving3})
        connect(image, &TImage::clicked, this, guarded([this, image] { imgSaving1Click(image); }));
    connect(imgSaving4, &TImage::clicked, this, guarded([this] { imgSaving4Click(); }));
}

// Takes the outer width with the window frame and fixes the inner size: the width less
// kFrameWidth, and the menu bar's height plus kClientHeight, so the player cannot resize the
// window.
void TMainForm::setOuterWidth(int outerWidth)
{
    const int menuHeight = menuBar()->sizeHint().height();
    setFixedSize(outerWidth - kFrameWidth, menuHeight + kClientHeight);
}

void TMainForm::FormCreate()
{
    // File names are appended directly to this path below, so it is expected to end with a
    // separator.
    m_appDir = playerFolder();
    // A large catalogue takes a while to list: the window shows meanwhile,
    // with the count items disabled (as for an empty catalogue) until the
    // list is in.
    m_scan = QtConcurrent::run(catalogue::scan, catalogueFolder());
    // Parented to the window, so it is deleted with it; its finished signal brings the result in
    // on the GUI thread.
    auto *scanned = new QFutureWatcher<QStringList>(this);
    connect(scanned, &QFutureWatcherBase::finished, this, [this] { awaitCatalogue(); });
    scanned->setFuture(m_scan);
    // While the scan runs the catalogue is still empty, so this call disables the count items.
    enableCountItems();
}

void TMainForm::awaitCatalogue()
{
    // takeResult waits for the scan if it is still running. Once setPerfumeList has set
    // m_catalogueReady, later calls, including the watcher's own finished signal, do nothing.
    if (!m_catalogueReady)
        setPerfumeList(m_scan.takeResult()); // runs the scan here if no worker took it yet
}

const QStringList &TMainForm::PerfumeList()
{
    awaitCatalogue();
    return m_game.catalogue();
}

void TMainForm::setPerfumeList(const QStringList &entries)
{
    // The future is dropped because its result has been taken and must not be taken twice.
    m_scan = {};
    m_catalogueReady = true;
    m_game.setCatalogue(entries);
    m_onlyPictures = catalogue::onlyPictures(entries);
    // The match against the old catalogue is cleared, so reviewRows rebuilds it for the new
    // entries.
    m_match = {};
    enableCountItems();
    emit catalogueChanged();
}

void TMainForm::enableCountItems()
{
    // Each item is enabled according to its caption's count and the catalogue size.
    for (QAction *item : QuestionCountGroup->actions())
        item->setEnabled(catalogue::isCountEnabled(item->text(), m_game.catalogue().size()));
}

void TMainForm::startUp()
{
    // The settings are loaded before the learning record, whose reminder goes to the status bar.
    guarded([this] { LoadData(); })();
    loadLearningRecord();
}

TSetting &TMainForm::settingDialog()
{
    // Created once on first use and then kept; from that moment the dialog, not m_settings, holds
    // the current settings.
    if (!m_setting) {
        m_setting = new TSetting(this);
        m_setting->setSettings(m_settings);
        // accept runs only after SaveData returns, so the dialog closes only on a successful save.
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
    // Reads from whichever object holds the settings: the dialog if it exists, m_settings
    // otherwise.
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
    // The exclusive group already unchecks the others; checking here also covers a trigger that
    // did not check the item.
    item->setChecked(true);
    bool ok = false;
    const int count = item->text().toInt(&ok);
    // A caption that is not a number falls back to 50.
    m_questionCount = ok ? count : 50;
}

void TMainForm::mnuEndClick()
{
    close(); // closeEvent() asks and saves, for the close box as well
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    // Asks only during a game; refusing keeps the window open and the game running.
    if (m_game.playing() && !confirmDuringGame(QStringLiteral("現在はゲームプレイ中ですが、終了しますか？"), this)) {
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
    // Reached only after the settings were saved. Its own errors are reported inside
    // saveLearningRecord and do not stop the window closing.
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
    // An empty filter leaves the browser's current list as it is.
    if (filter.isEmpty())
        return;
    // Both the catalogue and m_onlyPictures are read below, so the scan must be in first.
    awaitCatalogue();
    TPDB &browser = databaseBrowser();
    const TPDB::SearchOptions options = browser.searchOptions();
    const PerfumeFilter rule(filter, options.containedText, options.all);
    browser.showPerfumes(catalogueFolder(), listedEntries(rule, m_game.catalogue(), m_onlyPictures));
}

void TMainForm::mnuAboutClick()
{
    TAbout About(this);
    awaitCatalogue();
    rng::randomize();
    const QStringList &perfumes = m_game.catalogue();
    if (!perfumes.isEmpty()) {
        // One random catalogue entry gives the About box its picture and name; an empty catalogue
        // leaves the box without a perfume.
        const QString &entry = perfumes.at(rng::random(int(perfumes.size())));
        About.setPerfume(QPixmap::fromImage(loadPerfumePicture(catalogueFolder(), entry)), deck::displayName(entry));
    }
    About.exec();
}

void TMainForm::mnuRankingClick()
{
    TRanking Ranking(m_appDir, this);
    Ranking.setIdentity(settings());
    connect(&Ranking, &TRanking::helpRequested, this, [this](int context) { Helper(context); });
    // The dialog opens only when OpenScoreLog succeeds.
    if (Ranking.OpenScoreLog())
        Ranking.exec();
}

void TMainForm::LoadData()
{
    const QString path = m_appDir + QStringLiteral("setting.dat");
    // With no file, the defaults stay and the question count keeps its starting check.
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
    // A saved "0" means no count was checked at save time, so the current check stays.
    if (count == QStringLiteral("0"))
        return;
    // Matched by object name; a count with no item matches nothing and leaves the current check.
    for (QAction *item : QuestionCountGroup->actions())
        if (item->objectName() == QStringLiteral("mnu") + count)
            item->setChecked(true);
}

void TMainForm::SaveData()
{
    // A data folder that cannot be written was reported at start-up: the
    // settings are not saved, and quitting is not held up for them.
    if (const QFileInfo folder(m_appDir); !folder.isDir() || !folder.isWritable())
        return;
    // The checked item, not QuestionCount: a run that neither picks a count
    // nor plays keeps the count loaded from the file.
    saveFileAtomically(m_appDir + QStringLiteral("setting.dat"),
                       settingsfile::encode(settings().texts(), checkedQuestionCount(), &m_settingsFile));
}

// ---------------------------------------------------------------------------
// The game: the window shows m_game and forwards the player's and the
// timers' events to it.

namespace {

// Shown in the status bar when m_game refuses a lifeline.
const QString kRescueRefused = QStringLiteral("すでに救済処置を使っているので使えません！");

// A name as a button caption, shown exactly as written: "&" is not an accelerator.
QString captionOf(const QString &name)
{
    // For example "A&B" becomes "A&&B", which the button shows as "A&B" with no underlined letter.
    return QString(name).replace(u'&', QStringLiteral("&&"));
}

} // namespace

QPushButton *TMainForm::answerButton(int k) const
{
    // k runs from 1 to 4; any other number finds no button and gives nullptr.
    return findChild<QPushButton *>(QStringLiteral("spdAnswer") + QString::number(k));
}

TImage *TMainForm::lifelineImage(int k) const
{
    // k must be from 1 to 4, and std::array::at throws for anything else.
    return std::array{imgSaving1, imgSaving2, imgSaving3, imgSaving4}.at(k - 1);
}

int TMainForm::checkedQuestionCount() const
{
    const QAction *checked = QuestionCountGroup->checkedAction();
    // With nothing checked the result is 0, which mnuStartClick refuses.
    return checked ? checked->text().toInt() : 0;
}

bool TMainForm::event(QEvent *event)
{
    // The status bar carries the game's messages; hovering over the menu
    // must not wipe them.
    if (event->type() == QEvent::StatusTip)
        return true;
    // The fixed layout stays its size, whatever a window manager asks.
    if (event->type() == QEvent::WindowStateChange && windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
    return QMainWindow::event(event);
}

void TMainForm::mnuStartClick()
{
    // The count is checked first, so a refusal never touches a running game.
    awaitCatalogue();
    const int count = checkedQuestionCount();
    const qsizetype perfumes = m_game.catalogue().size();
    // For example, a 50-question game with 30 perfumes shows a notice with 30 and 50 and returns
    // before closeRunningGame, so a running game is untouched. A count of 0 is refused the same
    // way.
    if (count < 1 || count > perfumes) {
        showNotice(QStringLiteral("香水データが%1件しかないため、%2問のゲームは開始できません。"
                                  "問題数を選び直してください。")
                       .arg(perfumes)
                       .arg(count),
                   this);
        return;
    }
    if (!closeRunningGame())
        return;

    // This stays up until setUpQuestion clears the status bar for the first question.
    stb->showMessage(QStringLiteral("現在問題をシャッフル中です..."));
    m_game.startRanked(count);
    m_questionCount = count;
    showGameStart();
}

bool TMainForm::closeRunningGame()
{
    if (!m_game.playing())
        return true;
    if (!confirmDuringGame(QStringLiteral("現在はゲームプレイ中ですが、すべて破棄して新しく開始しますか？"), this))
        return false;
    // The old game's open question closes at once.
    tmrRest->setEnabled(false);
    // Covers the answers and disables the lifelines; the caller then replaces or ends the game.
    DeadTime();
    return true;
}

void TMainForm::showGameStart()
{
    showScore();
    lblPractice->setVisible(m_game.practising());
    // During a display pause the running delay goes on; its tick shows question 1.
    tmrQuestion->setEnabled(true);
}

void TMainForm::mnuStopClick()
{
    // The learning record is saved after both timers stop, so no later tick changes it.
    m_game.stop();
    tmrRest->setEnabled(false);
    tmrQuestion->setEnabled(false);
    pnlQ->hide();
    setOuterWidth(kNarrowWidth);
    lblPractice->hide();
    saveLearningRecord();
    // A game or practice that ends while the progress window is open shows in it.
    if (m_stats)
        m_stats->refresh();
}

void TMainForm::tmrQuestionTimer()
{
    // A tick left over after a stop only switches the timer off.
    if (!m_game.playing()) {
        tmrQuestion->setEnabled(false);
        return;
    }
    if (m_game.atEnd()) {
        if (m_game.mode() == Game::Mode::Practice)
            finishPractice();
        else
            showResult();
        return;
    }
    // Question number 0 means the game has just started, so the panel is shown and the window
    // widened once.
    if (m_game.questionNo() == 0)
        widenForFirstQuestion();
    setUpQuestion();
}

void TMainForm::showResult()
{
    // The timer is stopped before the modal dialog, because its ticks would otherwise come back
    // here while the dialog is open.
    tmrQuestion->setEnabled(false);
    const GameScore &score = m_game.score();
    TGameResult result({.questionCount = QString::number(m_game.length()),
                        .score = QString::number(score.Score),
                        .time = clockText(score.PlayTime),
                        .correctAnswers = QString::number(score.CorrectCount),
                        .combo = QString::number(score.Combo)},
                       m_appDir + QStringLiteral("log.dat"), this);
    result.exec();
    // Runs after the dialog closes; it stops the game, narrows the window and saves the learning
    // record.
    mnuStopClick();
}

void TMainForm::widenForFirstQuestion()
{
    pnlQ->show();
    for (int k = 1; k <= Game::kLifelines; ++k)
        lifelineImage(k)->setVisible(!m_game.lifelineSpent(k));
    setOuterWidth(kWideWidth);
}

void TMainForm::setUpQuestion()
{
    // Uncovers the answers and re-enables every lifeline image; the images of spent lifelines stay
    // hidden.
    imgCover->hide();
    for (TImage *image : {imgSaving1, imgSaving2, imgSaving3, imgSaving4})
        image->setEnabled(true);
    stb->clearMessage();
    // questionNo counts from 0, so question 0 is shown as number 1.
    lblQuestion->setText(QStringLiteral("第 ") + QString::number(m_game.questionNo() + 1) + QStringLiteral(" 問"));
    try {
        // A picture that cannot be loaded leaves the question playable with an empty image.
        imgPerfume->setPixmap(QPixmap::fromImage(loadPerfumePicture(catalogueFolder(), m_game.nextEntry())));
    } catch (const Exception &) {
        // No box in the middle of a timed question: the picture stays empty.
        imgPerfume->clear();
    }

    m_game.nextQuestion();
    // Every button is shown again, which undoes what a lifeline hid on the previous question.
    for (int k = 1; k <= Game::kPositions; ++k) {
        QPushButton *button = answerButton(k);
        button->setText(captionOf(m_game.nameAt(k)));
        button->setEnabled(true);
        button->show();
    }
    lblRest->setText(QString::number(m_game.rest()));
    tmrRest->setEnabled(true);
    // Stops the pause timer so it cannot fire while the countdown runs; showAnswer starts it
    // again.
    tmrQuestion->setEnabled(false);
}

void TMainForm::showScore()
{
    lblScore->setText(QString::number(m_game.score().Score));
    lblTime->setText(clockText(m_game.score().PlayTime));
    lblCombo->setText(QString::number(m_game.score().Combo));
}

void TMainForm::tmrRestTimer()
{
    // The countdown label is refreshed on every tick; an answer comes back only when time runs
    // out.
    const std::optional<Game::Answer> timedOut = m_game.tick();
    lblRest->setText(QString::number(m_game.rest()));
    if (timedOut)
        showAnswer(*timedOut);
}

void TMainForm::DeadTime()
{
    imgCover->show();
    for (TImage *image : {imgSaving1, imgSaving2, imgSaving3, imgSaving4})
        image->setEnabled(false);
}

void TMainForm::spdAnswer1Click(QObject *Sender)
{
    const QList<QObject *> answers{spdDummy, spdAnswer1, spdAnswer2, spdAnswer3, spdAnswer4};
    // Position 0 is the dummy and 1 to 4 are the visible buttons; any other sender is ignored, and
    // when m_game.answer gives no answer nothing is shown.
    const qsizetype position = answers.indexOf(Sender); // spdDummy is the time-out
    if (position < 0)
        return;
    if (const std::optional<Game::Answer> answer = m_game.answer(int(position)))
        showAnswer(*answer);
}

void TMainForm::showAnswer(const Game::Answer &answer)
{
    // The countdown stops and the answers are covered before the result shows, so no second answer
    // can arrive.
    tmrRest->setEnabled(false);
    DeadTime();
    if (answer.outcome == Game::Outcome::Right) {
        stb->showMessage(QStringLiteral("○正解！！"));
        tmrQuestion->setInterval(settings().rightDisplayMs());
    } else {
        // A wrong answer also shows the right perfume's name.
        stb->showMessage(QStringLiteral("×不正解！！『") + answer.perfume + QStringLiteral("』です..."));
        tmrQuestion->setInterval(settings().wrongDisplayMs());
    }
    showScore();
    // The pause length depends on the outcome; the next tick shows the next question or, at the
    // end, the result.
    tmrQuestion->setEnabled(true);
}

void TMainForm::imgSaving1Click(QObject *Sender)
{
    const QList<QObject *> twoChoice{imgSaving1, imgSaving2, imgSaving3};
    const qsizetype k = twoChoice.indexOf(Sender);
    // Images 1 to 3 map to lifelines 1 to 3; any other sender is ignored.
    if (k >= 0)
        useLifeline(int(k) + 1);
}

void TMainForm::imgSaving4Click()
{
    useLifeline(4);
}

void TMainForm::useLifeline(int k)
{
    switch (m_game.useLifeline(k)) {
    // A refusal gets a status message; an unavailable lifeline is ignored without one.
    case Game::LifelineResult::Refused: stb->showMessage(kRescueRefused); return;
    case Game::LifelineResult::Unavailable: return;
    case Game::LifelineResult::Used: break;
    }
    lifelineImage(k)->hide();
    // Only the positions that m_game now marks hidden disappear; the rest stay visible.
    for (int position = 1; position <= Game::kPositions; ++position)
        answerButton(position)->setVisible(!m_game.hidden(position));
}

void TMainForm::Helper(int context)
{
    const QString path = helpFilePath();
    // With no help file present, a notice names the missing file.
    if (QFileInfo(path).isFile())
        showHelpTopic(path, context, this);
    else
        showNotice(QStringLiteral("ヘルプファイル『perfume.hlp』が見つかりません。"), this);
}

// ---------------------------------------------------------------------------
// Learning: keyboard play, the learning record, review and practice.

void TMainForm::keyPressEvent(QKeyEvent *event)
{
    try {
        // A held key repeats: it must not answer the next question as it appears.
        if (playByKey(event->key(), event->modifiers(), !event->isAutoRepeat()))
            return;
    } catch (const std::exception &error) {
        // The error is reported and the key counts as handled, so it does not reach the base
        // class.
        reportError(error);
        return;
    }
    QMainWindow::keyPressEvent(event);
}

bool TMainForm::playByKey(int key, Qt::KeyboardModifiers modifiers, bool act)
{
    const Game::KeyAction action = Game::keyAction(key, modifiers);
    // Keys act only while a question is open.
    const bool open = act && m_game.questionOpen();
    switch (action.kind) {
    case Game::KeyAction::None: return false;
    case Game::KeyAction::Answer:
        if (open)
            spdAnswer1Click(answerButton(action.number));
        return true;
    case Game::KeyAction::Lifeline:
        if (open)
            useLifeline(action.number);
        return true;
    }
    return false;
}

void TMainForm::loadLearningRecord()
{
    // m_learningSavable decides whether saveLearningRecord writes at all during this run.
    learning::LoadedRecord loaded = learning::loadRecordFile(m_appDir + QLatin1String(learning::kFileName));
    m_game.setLearningRecord(std::move(loaded.record));
    m_learningSavable = loaded.savable;
    if (!loaded.message.isEmpty())
        showMessage(loaded.message, MsgIcon::Warning, MsgButtons::Ok, 0, this);
    showDueReminder();
}

void TMainForm::showDueReminder()
{
    // No reminder during a game, or when the status bar already shows something.
    if (m_game.playing() || !stb->currentMessage().isEmpty())
        return;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const auto &entries = m_game.learningRecord().entries();
    // An entry counts as due when its due time, in seconds since the epoch, has been reached.
    const auto due = std::count_if(entries.begin(), entries.end(),
                                   [now](const learning::Entry &entry) { return entry.card.due <= now; });
    if (due > 0)
        stb->showMessage(QStringLiteral("いま復習する香水が %1 件あります（ﾌｧｲﾙ → 復習）").arg(due));
}

void TMainForm::saveLearningRecord()
{
    // Nothing is written when the record has not changed or cannot be saved.
    if (!m_game.learningChanged() || !m_learningSavable)
        return;
    try {
        learning::saveRecordFile(m_appDir + QLatin1String(learning::kFileName), m_game.learningRecord());
        // Marked saved only after the write succeeds, so a failed save is tried again later.
        m_game.markLearningSaved();
    } catch (const std::exception &error) {
        reportError(error); // kept in memory: the next game's end tries again
    }
}

std::vector<learning::ReviewRow> TMainForm::reviewRows()
{
    awaitCatalogue();
    // Built once per catalogue; setPerfumeList clears it when the catalogue changes.
    if (m_match.isEmpty())
        m_match = learning::CatalogueMatch(m_game.catalogue());
    return m_match.reviewRows(m_game.learningRecord());
}

void TMainForm::mnuReviewClick()
{
    std::vector<learning::ReviewRow> rows = reviewRows();
    // Perfumes with no review row are new; for example 120 perfumes with 45 rows give 75.
    const int newCount = int(m_match.perfumeCount() - qsizetype(rows.size()));
    TReview review(
        std::move(rows), [](const QString &entry) { return loadPerfumePicture(catalogueFolder(), entry); }, this);
    review.setNewCount(newCount);
    int practiceLength = 0;
    // The length is captured by reference; the dialog and its connection end with this function,
    // so the reference cannot outlive practiceLength.
    connect(&review, &TReview::practiceRequested, this, [&practiceLength](int length) { practiceLength = length; });
    review.exec();
    if (practiceLength > 0)
        startPractice(practiceLength);
}

void TMainForm::startPractice(int length)
{
    const QStringList questions = deck::practiceQuestions(reviewRows(), length, QDateTime::currentSecsSinceEpoch());
    // With no review rows to draw from, nothing starts.
    if (questions.isEmpty()) {
        showNotice(QStringLiteral("まだ出題された香水がないため、練習できません。先にゲームをしてください。"), this);
        return;
    }
    // Checked after the questions exist, so a refused practice never touches a running game.
    if (!closeRunningGame())
        return;
    m_game.startPractice(questions);
    showGameStart();
}

void TMainForm::mnuStatsClick()
{
    if (!m_stats) {
        // Made modeless once; a later click only brings the existing window forward. The lambda
        // builds the learning summary each time the window asks for it.
        m_stats = new TStats(
            m_appDir + QStringLiteral("log.dat"), [this] { return learningSummary(); }, this);
        m_stats->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_stats->show();
    m_stats->raise();
    m_stats->activateWindow();
}

progress::LearningSummary TMainForm::learningSummary()
{
    const std::vector<learning::ReviewRow> rows = reviewRows();
    std::vector<fsrs::Card> met;
    met.reserve(rows.size());
    for (const learning::ReviewRow &row : rows)
        met.push_back(row.entry.card);
    const int fresh = int(m_match.perfumeCount() - qsizetype(rows.size()));
    // Local midnight of today, in seconds since the epoch.
    const qint64 today = QDateTime(QDate::currentDate(), QTime(0, 0)).toSecsSinceEpoch();
    return progress::learningSummary(met, fresh, QDateTime::currentSecsSinceEpoch(), today, learning::scheduler());
}

void TMainForm::finishPractice()
{
    const GameScore &score = m_game.score();
    // The notice gives length, correct answers, score and time, and says the result goes into no
    // record or ranking.
    showNotice(QStringLiteral("練習が終わりました。\n%1問中%2問正解、スコア %3、タイム %4\n"
                              "（練習の結果は記録やランキングには残りません）")
                   .arg(m_game.length())
                   .arg(score.CorrectCount)
                   .arg(score.Score)
                   .arg(clockText(score.PlayTime)),
               this);
    // Ends the practice the same way as a stopped game: the panel hides and the learning record is
    // saved.
    mnuStopClick();
}
