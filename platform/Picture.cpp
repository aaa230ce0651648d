#include "Picture.h"

#include "core/Catalogue.h"
#include "core/Errors.h"

#include <QBuffer>
#include <QImageReader>

#include <fstream>
#include <iterator>

namespace {

QByteArray readWholeFile(const QByteArray &nativePath)
{
    std::ifstream in(nativePath.constData(), std::ios::binary);
    if (!in)
        return {};
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

void makeBackgroundTransparent(QImage &image)
{
    image = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb background = image.pixel(0, image.height() - 1);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (line[x] == background)
                line[x] = qRgba(0, 0, 0, 0);
    }
}

} // namespace

QImage loadPerfumePicture(const QString &perfumeFolder, const QString &entry)
{
    const bool icon = entry.endsWith(QLatin1String(".ico"), Qt::CaseInsensitive);
    const bool bitmap = entry.endsWith(QLatin1String(".bmp"), Qt::CaseInsensitive);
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
