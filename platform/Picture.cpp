#include "Picture.h"

#include "core/Catalogue.h"
#include "core/Errors.h"

#include <QBuffer>
#include <QImageReader>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Empty when the file cannot be read; the caller reports it as not a picture.
QByteArray readWholeFile(const QByteArray &nativePath)
{
    const int fd = ::open(nativePath.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray data;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        data.resize(qsizetype(st.st_size));
        qsizetype got = 0;
        while (got < data.size()) {
            const ssize_t n = ::read(fd, data.data() + got, size_t(data.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
        data.truncate(got);
    }
    ::close(fd);
    return data;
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

QImage loadPerfumePicture(const QString &perfumeFolder, const QString &entry)
{
    const catalogue::PictureKind kind = catalogue::pictureKind(entry);
    const bool icon = kind == catalogue::PictureKind::Icon;
    const bool bitmap = kind == catalogue::PictureKind::Bitmap;
    QByteArray data = readWholeFile(catalogue::nativePath(perfumeFolder, entry));

    QImage image;
    if (icon || bitmap) {
        QBuffer buffer(&data);
        QImageReader reader(&buffer, icon ? "ico" : "bmp");
        image = reader.read();
    }
    if (image.isNull())
        throw Exception(QStringLiteral("「%1」は画像として読み込めません。").arg(entry));
    if (bitmap)
        makeBackgroundTransparent(image);
    return image;
}
