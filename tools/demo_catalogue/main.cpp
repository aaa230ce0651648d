// gen_demo_catalogue FOLDER [COUNT]
// Fills FOLDER with the demo perfume catalogue: invented perfumes, each a
// 32 x 32 bottle picture, half icons and half bitmaps. COUNT asks for that
// many perfumes instead of the demo's own set: fewer are the first of the
// set; more repeat its names with a number ("Amber No.2"). The .ico and
// .bmp files already in FOLDER are removed first; other files are left
// alone. The output is the same, byte for byte, on every run.

#include "DemoNames.h"
#include "DemoPictures.h"
#include "Prng.h"

#include "core/Catalogue.h"

#include <QCoreApplication>
#include <QDir>
#include <QImageWriter>

#include <cstdint>
#include <cstdio>
#include <unistd.h>

namespace {

constexpr std::uint64_t seed = 0x4E69727665ULL; // "Nirve"

int fail(const QString &message)
{
    std::fprintf(stderr, "gen_demo_catalogue: %s\n", qPrintable(message));
    return 1;
}

bool write(const QImage &image, const QString &path, const char *format)
{
    QImageWriter writer(path, format);
    return writer.write(image);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv); // finds the image plugins (ico)
    const QStringList args = QCoreApplication::arguments();
    bool countOk = true;
    const int count = args.size() == 3 ? args.at(2).toInt(&countOk) : 0;
    if (args.size() < 2 || args.size() > 3 || !countOk || (args.size() == 3 && count < 1)) {
        std::fprintf(stderr, "usage: gen_demo_catalogue FOLDER [COUNT]\n");
        return 2;
    }
    const QString folder = args.at(1);
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("cannot create the folder %1").arg(folder));

    // Pictures of an earlier run (or any other catalogue) would linger.
    for (const QString &entry : catalogue::scan(folder))
        if (::unlink(catalogue::nativePath(folder, entry).constData()) != 0)
            return fail(QStringLiteral("cannot remove %1/%2").arg(folder, entry));

    demo::Prng rng(seed);
    const QStringList names = demo::numberedNames(demo::perfumeNames(rng), count);
    const QList<bottles::Style> styles = demo::bottleStyles(rng, static_cast<int>(names.size()));
    int icons = 0;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QImage picture = demo::bottlePicture(styles.at(i));
        const QString base = folder + QLatin1Char('/') + names.at(i);
        const bool icon = i % 2 == 0;
        const bool ok = icon ? write(picture, base + QLatin1String(".ico"), "ico")
                             : write(demo::keyedBitmap(picture), base + QLatin1String(".bmp"), "bmp");
        if (!ok)
            return fail(QStringLiteral("cannot write the picture of %1 into %2").arg(names.at(i), folder));
        icons += icon ? 1 : 0;
    }
    std::printf("gen_demo_catalogue: %d perfumes (%d icons, %d bitmaps) in %s\n", static_cast<int>(names.size()), icons,
                static_cast<int>(names.size()) - icons, qPrintable(folder));
    return 0;
}
