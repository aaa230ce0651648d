#include "Picture.h"

#include "core/Catalogue.h"
#include "core/Errors.h"

#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>

#include <cstdlib>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Opens a regular file by its raw name for reading. Non-blocking, so a FIFO
// put in a picture's place cannot hang the program; false for anything but
// a regular file.
bool openRegularFile(QFile &file, const QByteArray &nativePath, struct stat &st)
{
    const int fd = ::open(nativePath.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)
        || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

FileStamp stampOf(const struct stat &st)
{
    return {qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// Windows icons often hold the same picture in several sizes; the one meant
// here is the frame nearest to the 32 x 32 box (the first of equals), as the
// system itself picks it.
void chooseIconFrame(QImageReader &reader)
{
    constexpr int kBox = 32;
    int best = 0;
    int bestDistance = std::numeric_limits<int>::max();
    for (int frame = 0; frame < reader.imageCount() && bestDistance > 0; ++frame) {
        if (!reader.jumpToImage(frame))
            break;
        const QSize size = reader.size();
        const int distance = std::abs(size.width() - kBox) + std::abs(size.height() - kBox);
        if (distance < bestDistance) {
            best = frame;
            bestDistance = distance;
        }
    }
    reader.jumpToImage(best);
}

// Works on the premultiplied form the screen wants, so the picture is
// converted once; a transparent pixel is 0 there.
void makeBackgroundTransparent(QImage &image)
{
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
    const int width = image.width();
    const int height = image.height();
    const QRgb background = reinterpret_cast<const QRgb *>(image.constScanLine(height - 1))[0];
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            if (line[x] == background)
                line[x] = 0;
    }
}

} // namespace

QImage fittedPicture(const QImage &picture, int side)
{
    if (picture.width() == side && picture.height() == side)
        return picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage box(side, side, QImage::Format_ARGB32_Premultiplied);
    box.fill(Qt::transparent);
    QPainter painter(&box);
    painter.drawImage((side - picture.width()) / 2, (side - picture.height()) / 2, picture);
    return box;
}

QImage loadPerfumePicture(const QString &perfumeFolder, const QString &entry, FileStamp *stamp)
{
    const catalogue::PictureKind kind = catalogue::pictureKind(entry);
    const bool icon = kind == catalogue::PictureKind::Icon;
    const bool bitmap = kind == catalogue::PictureKind::Bitmap;

    // The reader takes from the file only what the picture's header asks
    // for, so a huge file is not read whole.
    QImage image;
    QFile file;
    struct stat st
    {};
    if ((icon || bitmap) && openRegularFile(file, catalogue::nativePath(perfumeFolder, entry), st)) {
        if (stamp)
            *stamp = stampOf(st);
        QImageReader reader(&file, icon ? "ico" : "bmp");
        if (icon)
            chooseIconFrame(reader);
        image = reader.read();
    }
    if (image.isNull())
        throw Exception(QStringLiteral("「%1」は画像として読み込めません。").arg(entry));
    if (bitmap)
        makeBackgroundTransparent(image);
    return image;
}

std::optional<FileStamp> perfumePictureStamp(const QString &perfumeFolder, const QString &entry)
{
    struct stat st
    {};
    if (::stat(catalogue::nativePath(perfumeFolder, entry).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return stampOf(st);
}

QPixmap artworkPixmap(const QString &name)
{
    const QString base = QStringLiteral(":/assets/") + name;
    if (qGuiApp->devicePixelRatio() > 1) {
        QPixmap dense(base + QStringLiteral("@2x.png"));
        if (!dense.isNull()) {
            dense.setDevicePixelRatio(2);
            return dense;
        }
    }
    return QPixmap(base + QStringLiteral(".png"));
}

QIcon programIcon()
{
    QIcon icon;
    for (int size : kIconSizes)
        icon.addFile(QStringLiteral(":/assets/icons/%1.png").arg(size), QSize(size, size));
    return icon;
}
