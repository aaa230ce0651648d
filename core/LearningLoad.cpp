/*
 * Loads the learning record file and decides, on each kind of failure, whether the file may be
 * saved over later. When some lines fail to parse, the good lines are kept: the bad ones are
 * appended to a set-aside file and the record is saved again without them. A file that cannot be
 * read as a record is renamed aside and play starts with an empty record. If the rename fails, or
 * the file names a later version, savable is turned off so the file is not overwritten.
 */
#include "core/LearningLoad.h"

#include "core/Errors.h"
#include "core/LearningRecord.h"
#include "core/TextFile.h"

#include <QFile>
#include <QFileInfo>

#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace learning {

namespace {

// A name for the damaged file beside the original that is not taken yet.
QString asideName(const QString &path)
{
    // Tries ".damaged", then ".damaged-2", "-3" and so on, up to the first name that does not
    // exist.
    const QString base = path + QStringLiteral(".damaged");
    QString name = base;
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = base + QLatin1Char('-') + QString::number(n);
    return name;
}

} // namespace

namespace {

// Appends the lines to the file, each ending in a line feed, and waits for
// the disk. Throws EInOutError.
void appendLines(const QString &path, const std::vector<Record::BadLine> &lines)
{
    QByteArray text;
    for (const Record::BadLine &line : lines)
        text += line.bytes + '\n';
    // O_APPEND keeps lines set aside on earlier loads; O_NOFOLLOW refuses a symbolic link at that
    // path.
    const int fd = openRegularFile(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW);
    int error = writeAllBytes(fd, text);
    // The first error is the one reported; close runs even after a failed write or fsync.
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0)
        throw EInOutError::forFile(path, error);
}

QString badLinesText(const std::vector<Record::BadLine> &lines)
{
    constexpr size_t kListed = 5;
    QStringList text;
    // Eight bad lines show five reasons and a further line counting the other 3.
    for (size_t i = 0; i < lines.size() && i < kListed; ++i)
        text.append(lines[i].reason);
    if (lines.size() > kListed)
        text.append(QStringLiteral("ほか %1 行").arg(lines.size() - kListed));
    return text.join(QLatin1Char('\n'));
}

// Sets the bad lines aside and writes the record again without them, so
// they are reported once.
void setAside(const QString &path, LoadedRecord &loaded, const std::vector<Record::BadLine> &lines)
{
    const QString file = QFileInfo(path).fileName();
    const QString asidePath = path + QLatin1String(kSetAsideSuffix);
    const QString aside = QFileInfo(asidePath).fileName();
    try {
        appendLines(asidePath, lines);
    } catch (const Exception &error) {
        // The bad lines exist only in the record file, so saving over it would lose them.
        loaded.savable = false;
        loaded.message = QStringLiteral("学習記録『%1』の %2 行が読めず、『%3』に移せませんでした。"
                                        "ファイルはそのまま残し、今回の学習記録は保存しません。\n%4\n%5")
                             .arg(file, QString::number(lines.size()), aside, error.message(), badLinesText(lines));
        return;
    }
    loaded.message = QStringLiteral("学習記録『%1』の %2 行が読めないため、その行を『%3』に移しました。"
                                    "ほかの行はそのまま使います。\n%4")
                         .arg(file, QString::number(lines.size()), aside, badLinesText(lines));
    try {
        // The rewrite is what keeps the same lines from being set aside and reported on the next
        // load.
        saveRecordFile(path, loaded.record);
    } catch (const Exception &) {
        // The lines stay in the record file as well and are set aside again
        // next time; nothing is lost. The next save reports its own failure.
    }
}

} // namespace

LoadedRecord loadRecordFile(const QString &path, qint64 now)
{
    // A missing file is no damage: the default result is returned, with no message.
    if (!QFileInfo::exists(path))
        return {};
    QString reason;
    try {
        // A file over kMaxFileSize gives no bytes; it falls through to the rename below with its
        // size as the reason.
        if (const std::optional<QByteArray> bytes = readFileUpTo(path, kMaxFileSize)) {
            std::vector<Record::BadLine> badLines;
            LoadedRecord loaded{Record::parse(*bytes, &badLines, now), QString(), true};
            if (!badLines.empty())
                setAside(path, loaded, badLines);
            return loaded;
        }
        reason = QStringLiteral("%1 MiB を超えるファイルは学習記録として読みません。").arg(kMaxFileSize >> 20);
    } catch (const LaterRecordVersion &error) {
        LoadedRecord later;
        later.savable = false;
        later.message = QStringLiteral(
                            "学習記録『%1』は、このプログラムより新しい版 (%2) で書かれているため読めません。"
                            "ファイルはそのまま残し、今回の学習記録は保存しません。")
                            .arg(QFileInfo(path).fileName())
                            .arg(error.version());
        return later;
    } catch (const DamagedRecord &error) {
        reason = error.reason();
    } catch (const Exception &error) {
        reason = error.message();
    }
    LoadedRecord fresh;
    const QString aside = asideName(path);
    // Renaming frees the path, so the next save writes a new file instead of overwriting the
    // damaged one.
    if (QFile::rename(path, aside)) {
        fresh.message = QStringLiteral("学習記録『%1』が壊れているため、新しい記録で始めます。"
                                       "壊れたファイルは『%2』として残しました。\n%3")
                            .arg(QFileInfo(path).fileName(), QFileInfo(aside).fileName(), reason);
    } else {
        fresh.message = QStringLiteral("学習記録『%1』が壊れています。別の名前で残せなかったため、"
                                       "今回の学習記録は保存しません。\n%2")
                            .arg(QFileInfo(path).fileName(), reason);
        fresh.savable = false;
    }
    return fresh;
}

void saveRecordFile(const QString &path, Record &record)
{
    const QByteArray text = record.serialize();
    saveFileAtomically(path, text);
    // Reached only when the save did not throw; only then is the record rebased on the text
    // written.
    record.rebase(text);
}

} // namespace learning
