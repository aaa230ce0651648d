/*
 * Works out where the program keeps its files and remembers the answer. dataFolders() picks the
 * portable layout when the marker file sits in the program folder, else the installed layout. The
 * result stays cached in a function-local optional until setProgramFolder clears it, so a new
 * folder must be set before the next dataFolders() call to take effect. Problems found on the way
 * are kept as text, and reportDataFolderProblems shows them later. holdPlayerFolder locks the
 * folder that playerFolder() yields.
 */
#include "ProgramFolder.h"

#include "MessageBox.h"

#include "core/FolderLock.h"
#include "core/LearningRecord.h"
#include "core/TextFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <memory>
#include <optional>

namespace {

// The folder given to setProgramFolder; empty means the executable's own folder is used.
QString &overrideFolder()
{
    static QString folder;
    return folder;
}

// Empty until the first dataFolders() call and again after setProgramFolder, so the next call
// works everything out anew.
std::optional<DataFolders> &cachedFolders()
{
    static std::optional<DataFolders> folders;
    return folders;
}

// Appends "/" only when it is missing, so "a" and "a/" both give "a/" and callers can append names
// directly.
QString withSlash(QString folder)
{
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Where an installed copy without a usable home keeps its files: a folder
// that cannot exist, so every read finds nothing and every write fails,
// even for root, and nothing is ever made.
const QString kNowhere = QStringLiteral("/dev/null/");

// Sets savable and adds at most one problem: one when the path is not a directory (missing or a
// file), another when it is a directory that cannot be written.
void checkPlayerFolder(DataFolders &folders)
{
    const QFileInfo info(folders.player);
    folders.savable = info.isDir() && info.isWritable();
    if (!info.isDir()) {
        folders.problems.append(QStringLiteral("データフォルダ『%1』を作成できません。設定と成績は保存されません。")
                                    .arg(native(folders.player)));
    } else if (!info.isWritable()) {
        folders.problems.append(QStringLiteral("データフォルダ『%1』に書き込めません。設定と成績は保存されません。")
                                    .arg(native(folders.player)));
    }
}

// Everything sits in the program folder itself: "/opt/p/" gives player "/opt/p/", catalogue
// "/opt/p/perfume" and help "/opt/p/perfume.hlp".
DataFolders portableFolders(const QString &program)
{
    DataFolders folders;
    folders.portable = true;
    folders.player = program;
    folders.catalogue = program + QStringLiteral("perfume");
    folders.helpFile = program + QStringLiteral("perfume.hlp");
    checkPlayerFolder(folders);
    // A missing perfume/ beside a portable program is an empty catalogue, as
    // always; only a file in its place is worth a word.
    if (QFileInfo(folders.catalogue).exists() && !QFileInfo(folders.catalogue).isDir())
        folders.problems.append(QStringLiteral("『%1』はフォルダではありません。パフュームの一覧は空になります。")
                                    .arg(native(folders.catalogue)));
    return folders;
}

DataFolders installedFolders(const QString &program)
{
    DataFolders folders;
    folders.portable = false;
    QString noHome;
    // When the result is empty, noHome holds the reason; the player folder then becomes kNowhere
    // and that reason becomes a problem.
    folders.player = userDataFolder(&noHome);
    if (folders.player.isEmpty()) {
        folders.player = kNowhere;
        folders.savable = false;
        folders.problems.append(noHome);
    } else {
        // The mkpath result is ignored; checkPlayerFolder reports a folder that could not be made
        // or written.
        QDir().mkpath(folders.player);
        checkPlayerFolder(folders);
    }

    // The shared folder lies beside the program folder's parent, with cleanPath resolving the
    // "..": "/usr/bin/" gives "/usr/share/nirvelle/".
    const QString shared = QDir::cleanPath(program + QStringLiteral("../share/nirvelle")) + QLatin1Char('/');
    folders.helpFile = shared + QStringLiteral("perfume.hlp");
    const QString installedCatalogue = shared + QStringLiteral("perfume");

    const QString ownCatalogue = folders.player + QStringLiteral("perfume");
    const QFileInfo own(ownCatalogue);
    // The user's own perfume folder wins, and the installed catalogue is then not checked at all.
    if (own.isDir()) {
        folders.catalogue = ownCatalogue;
        return folders;
    }
    // Something that is not a folder is in the way, so the player is warned and the installed
    // catalogue is used instead.
    if (own.exists())
        folders.problems.append(
            QStringLiteral("『%1』はフォルダではないため、インストールされたパフュームの一覧を使います。")
                .arg(native(ownCatalogue)));
    folders.catalogue = installedCatalogue;
    if (!QFileInfo(installedCatalogue).isDir())
        folders.problems.append(
            QStringLiteral("パフュームの一覧『%1』が見つかりません。").arg(native(installedCatalogue)));
    return folders;
}

} // namespace

// An absolute XDG_DATA_HOME comes first: "/data/" gives "/data/nirvelle/". Then an absolute HOME
// that does not clean to "/" is used: "/home/a" gives "/home/a/.local/share/nirvelle/".
QString userDataFolder(QString *problem)
{
    const QString app = QStringLiteral("nirvelle/");
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.startsWith(QLatin1Char('/')))
        return withSlash(QDir::cleanPath(dataHome)) + app;
    const bool homeSet = qEnvironmentVariableIsSet("HOME");
    const QString home = qEnvironmentVariable("HOME");
    const QString cleanHome = QDir::cleanPath(home);
    if (home.startsWith(QLatin1Char('/')) && cleanHome != QLatin1String("/"))
        return withSlash(cleanHome) + QStringLiteral(".local/share/") + app;
    // The reason follows the same order as the tests; the last branch remains only for an absolute
    // HOME that cleans to the root, such as "//".
    QString why;
    if (!homeSet)
        why = QStringLiteral("環境変数 HOME が設定されていない");
    else if (home.isEmpty())
        why = QStringLiteral("環境変数 HOME が空の");
    else if (!home.startsWith(QLatin1Char('/')))
        why = QStringLiteral("環境変数 HOME「%1」が絶対パスではない").arg(home);
    else
        why = QStringLiteral("環境変数 HOME がルートフォルダ「/」の");
    // problem may be null; the empty result is returned either way.
    if (problem)
        *problem = why
            + QStringLiteral("ため、データフォルダ（$HOME/.local/share/%1）を作成できません。"
                             "設定と成績は保存されません。")
                  .arg(app);
    return {};
}

QString programFolder()
{
    // The override also gets its trailing slash here.
    return withSlash(overrideFolder().isEmpty() ? QCoreApplication::applicationDirPath() : overrideFolder());
}

void setProgramFolder(const QString &folder)
{
    overrideFolder() = folder;
    // Clearing the cache makes the next dataFolders() call use the new folder.
    cachedFolders().reset();
}

const DataFolders &dataFolders()
{
    std::optional<DataFolders> &folders = cachedFolders();
    if (!folders) {
        const QString program = programFolder();
        // The marker file decides the layout, and it is checked only when the cache is filled.
        folders = QFileInfo::exists(program + kPortableMarker) ? portableFolders(program) : installedFolders(program);
    }
    return *folders;
}

QString playerFolder()
{
    return dataFolders().player;
}

QString catalogueFolder()
{
    return dataFolders().catalogue;
}

QString helpFilePath()
{
    return dataFolders().helpFile;
}

void reportDataFolderProblems(QWidget *parent)
{
    // Shows one message box per problem, in the order found; with no problems, nothing is shown.
    for (const QString &problem : dataFolders().problems)
        showMessage(problem, MsgIcon::Warning, MsgButtons::Ok, 0, parent);
}

bool holdPlayerFolder(QWidget *parent)
{
    // The static keeps the lock alive until the program ends.
    static std::unique_ptr<FolderLock> lock;
    lock.reset(); // a test may hold another folder before
    lock = std::make_unique<FolderLock>(playerFolder());
    // Only HeldByOther stops the program; any other state returns true.
    if (lock->state() == FolderLock::State::HeldByOther) {
        showMessage(QStringLiteral("データフォルダ『%1』は、すでに起動している別の Nirvelle が使っています。"
                                   "二つで同じ記録を書き換えると片方の結果が失われるため、こちらは終了します。")
                        .arg(native(playerFolder())),
                    MsgIcon::Warning, MsgButtons::Ok, 0, parent);
        return false;
    }
    // Leftover files beside the two save files are removed only when this copy really holds the
    // lock.
    if (lock->state() == FolderLock::State::Held)
        removeStaleSiblings(playerFolder(), {QStringLiteral("setting.dat"), QString::fromLatin1(learning::kFileName)});
    return true;
}
