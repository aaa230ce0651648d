/*
 * Helpers shared by the benchmarks. The catalogue writers build tiny icon and bitmap files, or
 * hard links to two originals, and share pictureName so both produce the same names. Cache
 * dropping and peak memory read from /proc. The timing helpers turn runs into a median and print a
 * goal line through figureText.
 */
#include "BenchSupport.h"

#include "platform/ProgramFolder.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace bench {

namespace {

QByteArray encoded(const char *format, QColor colour)
{
    // A 16 x 16 transparent image with an opaque rectangle (columns 5 to 10, rows 3 to 13),
    // encoded in the given format into memory.
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 3; y < 14; ++y)
        for (int x = 5; x < 11; ++x)
            image.setPixelColor(x, y, colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QString pictureName(int k)
{
    // Zero-padded to six digits; even k gives ".ico" and odd k ".bmp", e.g. k = 7 gives "Perfume
    // 000007.bmp".
    return QStringLiteral("Perfume %1.%2").arg(k, 6, 10, QLatin1Char('0')).arg(k % 2 == 0 ? "ico" : "bmp");
}

} // namespace

void writeCatalogue(const QString &folder, int count)
{
    QDir().mkpath(folder);
    // Index k % 2 follows pictureName's extension rule, so each file holds bytes of the format its
    // name claims.
    const QByteArray pictures[] = {encoded("ico", Qt::darkMagenta), encoded("bmp", Qt::darkCyan)};
    for (int k = 0; k < count; ++k) {
        QFile file(folder + QLatin1Char('/') + pictureName(k));
        if (!file.open(QIODevice::WriteOnly) || file.write(pictures[k % 2]) != pictures[k % 2].size())
            qFatal("cannot write %s", qPrintable(file.fileName()));
    }
}

void linkCatalogue(const QString &folder, int count)
{
    const QString originals = folder + QStringLiteral(".originals");
    // Only the originals for k = 0 (.ico) and k = 1 (.bmp) exist; link k points to original k % 2,
    // so its extension and content still agree.
    writeCatalogue(originals, 2);
    QDir().mkpath(folder);
    for (int k = 0; k < count; ++k) {
        const QByteArray from = QFile::encodeName(originals + QLatin1Char('/') + pictureName(k % 2));
        const QByteArray to = QFile::encodeName(folder + QLatin1Char('/') + pictureName(k));
        if (::link(from.constData(), to.constData()) != 0)
            qFatal("cannot link %s", to.constData());
    }
}

QString dropFromPageCache(const QString &folder)
{
    ::sync();
    {
        QFile drop(QStringLiteral("/proc/sys/vm/drop_caches"));
        // Needs root; the sync before it lets dirty pages be dropped too. If the write fails, it
        // falls back to per-file advice.
        if (drop.open(QIODevice::WriteOnly) && drop.write("3\n") == 2 && drop.flush())
            return QStringLiteral("whole page cache dropped");
    }
    const QStringList names = QDir(folder).entryList(QDir::Files);
    for (const QString &name : names) {
        const int fd = ::open(QFile::encodeName(folder + QLatin1Char('/') + name).constData(), O_RDONLY);
        if (fd >= 0) {
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            ::close(fd);
        }
    }
    return QStringLiteral("each file's pages dropped (posix_fadvise)");
}

long peakMemoryKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

void prepareWindowedRun()
{
    // Line buffering prints each result as it is measured, even when stdout is a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

double msSince(const QElapsedTimer &clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // For an even count this is the upper middle value, e.g. index 2 of 4 values.
    return values[values.size() / 2];
}

void usePortableFolder(const QString &folder)
{
    QFile marker(QDir(folder).filePath(kPortableMarker));
    if (!marker.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(marker.fileName()));
    setProgramFolder(folder);
}

namespace {

QString figureText(const Figure &figure)
{
    // Three significant digits at least, without a long tail on large figures.
    const int decimals = figure.value < 1 ? 3 : figure.value < 100 ? 2 : 1;
    QString text = QString::number(figure.value, 'f', decimals) + QLatin1Char(' ') + QLatin1String(figure.unit);
    if (figure.name && *figure.name)
        text.prepend(QLatin1String(figure.name) + QLatin1Char(' '));
    return text;
}

} // namespace

bool printGoal(const char *what, const Figure &a, const Figure &b, double goal)
{
    // A zero floor gives infinity, or NaN when both are zero; neither compares <= goal, so the
    // line says NOT met.
    const double ratio = a.value / b.value;
    const bool met = ratio <= goal;
    std::printf("%s: %s vs %s = %.3g (goal \u2264 %.3g) %s\n", what, qPrintable(figureText(a)),
                qPrintable(figureText(b)), ratio, goal, met ? "met" : "NOT met");
    return met;
}

} // namespace bench
