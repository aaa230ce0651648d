/*
 * Feeds loadPerfumePicture files that are not valid pictures and checks that it throws Exception
 * instead of hanging or allocating a huge image; it also checks which frame of a multi-size icon
 * it returns. Every test function writes into the one QTemporaryDir, so each row uses its own
 * entry name. The icon and bitmapHeader helpers build little-endian file images byte by byte
 * through put. hugeFileIsNotReadWhole lowers the address-space limit around a single load and
 * restores it before asserting. fifoDoesNotHang runs the load on a second thread and waits for it
 * with a timeout.
 */
#include "core/Errors.h"
#include "platform/Picture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <future>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// Loading a perfume picture from files that are not what their name says.
class TestPicture : public QObject
{
    Q_OBJECT

private slots:
    void notAPicture_data();
    void notAPicture();
    void hugeFileIsNotReadWhole();
    void fifoDoesNotHang();
    void iconFrameNearestTheBox_data();
    void iconFrameNearestTheBox();

private:
    // One folder serves the whole run; Multi.ico is rewritten by each iconFrameNearestTheBox row.
    QTemporaryDir m_dir;

    void write(const QString &name, const QByteArray &bytes) const
    {
        QFile file(m_dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    static void put(QByteArray &b, int at, quint32 v, int size)
    {
        // Stores v little-endian in size bytes, so put(b, 2, 54, 4) writes 36 00 00 00 at offsets
        // 2 to 5; bits of v beyond size bytes are dropped.
        for (int i = 0; i < size; ++i)
            b[at + i] = char((v >> (8 * i)) & 0xFF);
    }

    // An icon file with one opaque square frame per size, in this order.
    static QByteArray icon(const QList<int> &sides)
    {
        // A 6-byte directory header and one 16-byte entry per frame come first; each frame is
        // appended after them, so the offset stored at entry + 12 is the file size just before
        // that frame.
        QByteArray file(6 + 16 * sides.size(), '\0');
        put(file, 2, 1, 2);
        put(file, 4, quint32(sides.size()), 2);
        for (int k = 0; k < sides.size(); ++k) {
            const int side = sides.at(k);
            // 40-byte info header, side*side 32-bit pixels and a 1-bit mask with rows padded to 32
            // bits: for side 16, 40 + 1024 + 64 = 1128 bytes.
            QByteArray frame(40 + side * side * 4 + ((side + 31) / 32) * 4 * side, '\0');
            put(frame, 0, 40, 4);
            put(frame, 4, quint32(side), 4);
            // The height is stored doubled because an icon frame counts its colour and mask halves
            // together.
            put(frame, 8, quint32(2 * side), 4);
            put(frame, 12, 1, 2);
            put(frame, 14, 32, 2);
            // Every pixel is the same opaque grey, so only a frame's size tells the frames apart.
            for (int p = 0; p < side * side; ++p)
                put(frame, 40 + 4 * p, 0xFF808080u, 4);
            const int entry = 6 + 16 * k;
            // Width and height get one byte each, so the sides used here stay below 256.
            put(file, entry, quint32(side), 1);
            put(file, entry + 1, quint32(side), 1);
            put(file, entry + 4, 1, 2);
            put(file, entry + 6, 32, 2);
            put(file, entry + 8, quint32(frame.size()), 4);
            put(file, entry + 12, quint32(file.size()), 4);
            file += frame;
        }
        return file;
    }

    // A bitmap file header and info header for a picture of w x h, 24 bits.
    static QByteArray bitmapHeader(qint32 w, qint32 h)
    {
        QByteArray b(54, '\0');
        b[0] = 'B';
        b[1] = 'M';
        // The file size and the pixel offset both equal the 54-byte header, so the header promises
        // w x h pixels but carries none.
        put(b, 2, 54, 4);
        put(b, 10, 54, 4);
        put(b, 14, 40, 4);
        put(b, 18, quint32(w), 4);
        put(b, 22, quint32(h), 4);
        put(b, 26, 1, 2);
        put(b, 28, 24, 2);
        return b;
    }
};

void TestPicture::notAPicture_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("zero bytes") << "Zero.bmp" << QByteArray();
    QTest::newRow("text as icon") << "Text.ico" << QByteArray("not an icon");
    // 1.2 GB of pixels: refused, not allocated.
    QTest::newRow("20000 x 20000 header") << "Huge.bmp" << bitmapHeader(20000, 20000);
    // A negative width and a height of -2147483647 (one above the smallest 32-bit int); the load
    // is expected to throw.
    QTest::newRow("negative size") << "Neg.bmp" << bitmapHeader(-5, -2147483647);
    // These rows carry no bytes; notAPicture turns them into a folder, a symlink to itself, and no
    // file at all.
    QTest::newRow("a folder") << "Folder.ico" << QByteArray();
    QTest::newRow("symlink loop") << "Loop.bmp" << QByteArray();
    QTest::newRow("missing") << "Gone.ico" << QByteArray();
}

void TestPicture::notAPicture()
{
    QFETCH(QString, entry);
    QFETCH(QByteArray, bytes);
    if (entry == QLatin1String("Folder.ico"))
        QVERIFY(QDir(m_dir.path()).mkdir(entry));
    else if (entry == QLatin1String("Loop.bmp"))
        QVERIFY(QFile::link(entry, m_dir.filePath(entry)));
    else if (entry != QLatin1String("Gone.ico"))
        write(entry, bytes);
    // Each row must end in Exception; a normal return or any other exception type fails the row.
    QVERIFY_THROWS_EXCEPTION(Exception, loadPerfumePicture(m_dir.path(), entry));
}

void TestPicture::hugeFileIsNotReadWhole()
{
    // A sparse 3 GB file that starts like a bitmap. With the address space
    // held to 2 GB, reading the file whole cannot succeed.
    write(QStringLiteral("Sparse.bmp"), bitmapHeader(20000, 20000));
    // resize extends the 54-byte file to 3 << 30 bytes without writing them; qint64 keeps the
    // shift from overflowing int.
    QVERIFY(QFile::resize(m_dir.filePath(QStringLiteral("Sparse.bmp")), qint64(3) << 30));
    rlimit saved{};
    QCOMPARE(::getrlimit(RLIMIT_AS, &saved), 0);
    rlimit held = saved;
    // Only the soft limit drops to 2 GiB, so the saved limit can be put back afterwards.
    held.rlim_cur = rlim_t(2) << 30;
    QCOMPARE(::setrlimit(RLIMIT_AS, &held), 0);
    // refused stays false if the load returns or throws bad_alloc, and either case fails the test;
    // the limit is restored before the QVERIFY that could return early.
    bool refused = false;
    try {
        loadPerfumePicture(m_dir.path(), QStringLiteral("Sparse.bmp"));
    } catch (const Exception &) {
        refused = true;
    } catch (const std::bad_alloc &) {}
    ::setrlimit(RLIMIT_AS, &saved);
    QVERIFY(refused);
}

void TestPicture::fifoDoesNotHang()
{
    const QString path = m_dir.filePath(QStringLiteral("Pipe.ico"));
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    // Opening a FIFO for reading blocks until a writer appears, so the load runs on its own
    // thread. The lambda returns true only when loadPerfumePicture threw Exception.
    auto load = std::async(std::launch::async, [&] {
        try {
            loadPerfumePicture(m_dir.path(), QStringLiteral("Pipe.ico"));
        } catch (const Exception &) {
            return true;
        }
        return false;
    });
    const bool finished = load.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    // The future from std::async waits for its thread when destroyed, so a still-blocked load is
    // released here before the test returns.
    if (!finished) {
        // Release the blocked open so the test can end.
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY);
        ::close(fd);
    }
    QVERIFY(finished);
    QVERIFY(load.get());
}

void TestPicture::iconFrameNearestTheBox_data()
{
    QTest::addColumn<QList<int>>("frames");
    QTest::addColumn<int>("shown");
    // The rows fit a target side of 32 whatever the frame order. 48 and 16 are both 16 away from
    // it, so the last row expects the earlier frame.
    QTest::newRow("16, 32, 48") << QList<int>{16, 32, 48} << 32;
    QTest::newRow("48, 16, 32") << QList<int>{48, 16, 32} << 32;
    QTest::newRow("16 only") << QList<int>{16} << 16;
    QTest::newRow("48, 16: the first of equals") << QList<int>{48, 16} << 48;
}

void TestPicture::iconFrameNearestTheBox()
{
    QFETCH(QList<int>, frames);
    QFETCH(int, shown);
    write(QStringLiteral("Multi.ico"), icon(frames));
    // Comparing only the size is enough, since every frame has the same colour.
    QCOMPARE(loadPerfumePicture(m_dir.path(), QStringLiteral("Multi.ico")).size(), QSize(shown, shown));
}

QTEST_GUILESS_MAIN(TestPicture)
#include "tst_picture.moc"
