/*
 * Tests the whole-file helpers and the catalogue functions in temporary folders. The save tests
 * check exact bytes on disk, created folders, errors raised as Exception or EInOutError with
 * messages naming the path, and refusal of FIFOs and symbolic links. They also check that a save
 * killed part-way or run alongside another leaves only the file and at most one sibling.
 * removeStaleSiblings is checked to remove only the siblings a save leaves for the known file
 * names. The catalogue tests cover scan order and filtering, a missing folder, code page 932
 * names, when a question count is enabled and how an entry's picture kind is judged.
 */
#include "core/Catalogue.h"
#include "core/Errors.h"
#include "core/TextFile.h"
#include "tests/support/FullDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <functional>
#include <latch>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The whole-file helpers and the catalogue scan, on small folders.
class TestFiles : public QObject
{
    Q_OBJECT

private slots:
    void saveString_data();
    void saveString();
    void saveStringCreatesFolders();
    void saveStringUncreatableFolder();
    void saveStringDiskFull();
    void atomicSaveKeepsOldFileOnFailure_data();
    void atomicSaveKeepsOldFileOnFailure();
    void notARegularFile_data();
    void notARegularFile();
    void saveStringNeverFollowsALink();
    void atomicSaveKilledLeavesOneSiblingForTheNextStart();
    void atomicSaveNeverWritesThroughALink();
    void atomicSavesThatMeetBothKeepTheirWord();
    void staleSiblings_data();
    void staleSiblings();

    void scanOrderAndNames();
    void scanMissingFolder();
    void scanCodePage932Name();
    void countEnabled_data();
    void countEnabled();
    void pictureKind_data();
    void pictureKind();

private:
    static QByteArray read(const QString &path)
    {
        QFile f(path);
        // A file that cannot be opened reads as "<missing>", which differs from an empty file.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    static void write(const QString &path, const QByteArray &bytes)
    {
        // Opening for writing truncates any old content.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

void TestFiles::saveString_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("new file") << QByteArray() << QByteArray("1200*00:10`00\t1\r\n");
    // A shorter save must cut the old file to the new length, so none of the old bytes remain.
    QTest::newRow("empty text empties an old file") << QByteArray("old content") << QByteArray();
    QTest::newRow("longer old content is gone") << QByteArray(1000, 'x') << QByteArray("ab");
    // The bytes end with a lone lead byte and must be written unchanged, with no text conversion.
    QTest::newRow("split double-byte character kept") << QByteArray() << QByteArray("\x83\x4A\x83");
}

void TestFiles::saveString()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, data);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("_temp.dat"));
    // An empty before means no file exists when the save runs.
    if (!before.isEmpty())
        write(path, before);
    SaveStringToFile(path, data);
    QCOMPARE(read(path), data);
}

void TestFiles::saveStringCreatesFolders()
{
    QTemporaryDir dir;
    // Two missing folder levels must be created.
    const QString path = dir.filePath(QStringLiteral("a/b/x.dat"));
    SaveStringToFile(path, "x");
    QCOMPARE(read(path), QByteArray("x"));
}

void TestFiles::saveStringUncreatableFolder()
{
    QTemporaryDir dir;
    // A regular file named "file" makes the folder "file/sub" impossible to create.
    write(dir.filePath(QStringLiteral("file")), "x");
    const QString folder = dir.filePath(QStringLiteral("file/sub"));
    try {
        SaveStringToFile(folder + QStringLiteral("/x.dat"), "y");
        QFAIL("no error");
    } catch (const Exception &e) {
        // The message names the folder, not the file that was to be saved.
        QCOMPARE(e.message(), QStringLiteral("ディレクトリ") + folder + QStringLiteral("が作れません。"));
    }
}

void TestFiles::saveStringDiskFull()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("_temp.dat"));
    QVERIFY(failsWithFullDisk([&] { SaveStringToFile(path, QByteArray(4096, 'r')); }));
}

void TestFiles::atomicSaveKeepsOldFileOnFailure_data()
{
    QTest::addColumn<bool>("diskFull");
    QTest::newRow("read-only folder") << false;
    QTest::newRow("disk full part-way") << true;
}

void TestFiles::atomicSaveKeepsOldFileOnFailure()
{
    QFETCH(bool, diskFull);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("setting.dat"));
    write(path, "old\r\n");
    const QByteArray longer(4096, 'n');

    if (diskFull) {
        QVERIFY(failsWithFullDisk([&] { saveFileAtomically(path, longer); }));
    } else {
        // Permission bits do not stop root, so the read-only case cannot fail for it.
        if (::geteuid() == 0)
            QSKIP("root writes into read-only folders");
        // Without write permission on the folder, no sibling can be created and the save must
        // throw.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
        QVERIFY_THROWS_EXCEPTION(EInOutError, saveFileAtomically(path, longer));
        // Write permission is given back so the temporary folder can be removed.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Either way the old content stays and no sibling is left behind.
    QCOMPARE(read(path), QByteArray("old\r\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"setting.dat"});
}

void TestFiles::notARegularFile_data()
{
    QTest::addColumn<QString>("operation");
    QTest::newRow("read") << "read";
    QTest::newRow("save") << "save";
    QTest::newRow("atomic save") << "atomic";
}

// A FIFO in a data file's place would block a plain open for ever; a device
// would be read or written. Both are refused at once, naming the file.
void TestFiles::notARegularFile()
{
    QFETCH(QString, operation);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("setting.dat"));
    // mkfifo returns 0 once the FIFO exists at the data file's path.
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    try {
        if (operation == "read")
            readWholeFile(path);
        else if (operation == "save")
            SaveStringToFile(path, "x");
        else
            saveFileAtomically(path, "x");
        QFAIL("no error");
    } catch (const EInOutError &e) {
        QVERIFY2(e.message().contains(path) && e.message().contains(QStringLiteral("通常のファイルではありません")),
                 qPrintable(e.message()));
    }
    // The FIFO stays in place; even the atomic save does not replace it with a regular file.
    QVERIFY(!QFileInfo(path).isFile()); // left as it was
}

// _temp.dat through a link planted in its place would overwrite the link's target.
void TestFiles::saveStringNeverFollowsALink()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("precious"));
    write(target, "keep");
    const QString path = dir.filePath(QStringLiteral("_temp.dat"));
    // On Unix QFile::link creates a symbolic link.
    QVERIFY(QFile::link(target, path));
    QVERIFY_THROWS_EXCEPTION(EInOutError, SaveStringToFile(path, "record"));
    QCOMPARE(read(target), QByteArray("keep"));
}

// A save killed at a random moment leaves the old or the new file whole and
// at most its own sibling, which the next start's clean-up removes.
void TestFiles::atomicSaveKilledLeavesOneSiblingForTheNextStart()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("setting.dat"));
    const QByteArray content(64 * 1024, 's');
    for (int round = 0; round < 40; ++round) {
        int ready[2];
        QCOMPARE(::pipe(ready), 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            ::close(ready[0]);
            for (bool told = false;; told = true) {
                if (!told && ::write(ready[1], "r", 1) != 1)
                    ::_exit(1);
                try {
                    saveFileAtomically(path, content);
                } catch (...) {
                    ::_exit(2);
                }
            }
        }
        ::close(ready[1]);
        char c = 0;
        // Waiting for the byte ensures the child has reached its first save before the count
        // starts.
        QCOMPARE(::read(ready[0], &c, 1), ssize_t(1));
        ::close(ready[0]);
        // A few saves in, so the kill lands at a different step each round.
        for (int spin = 0; spin < round * 1000; ++spin)
            QFileInfo::exists(path);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // At most the file and one sibling may exist after the kill.
        QVERIFY(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size() <= 2);
        if (QFileInfo::exists(path))
            QVERIFY(read(path).isEmpty() || read(path) == content);
        removeStaleSiblings(dir.path(), {QStringLiteral("setting.dat")});
        const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        // After clean-up only setting.dat, or nothing, may remain.
        QVERIFY2(left.isEmpty() || left == QStringList{"setting.dat"}, qPrintable(left.join(u' ')));
    }
    // A save after the 40 kills still works and leaves no sibling.
    saveFileAtomically(path, "done");
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"setting.dat"});
    QCOMPARE(read(path), QByteArray("done"));
}

// A link planted under a sibling's name is never written through, and the
// clean-up removes the link, not its target.
void TestFiles::atomicSaveNeverWritesThroughALink()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("precious"));
    write(target, "keep");
    const QString path = dir.filePath(QStringLiteral("setting.dat"));
    // Links to the target sit under both the plain ".tmp" name and a six-character name.
    for (const char *sibling : {".tmp", ".tmp-AAAAAA"})
        QVERIFY(QFile::link(target, path + QLatin1String(sibling)));
    saveFileAtomically(path, "new\r\n");
    QCOMPARE(read(path), QByteArray("new\r\n"));
    QCOMPARE(read(target), QByteArray("keep"));
    removeStaleSiblings(dir.path(), {QStringLiteral("setting.dat")});
    // The listing shows the links gone and both regular files kept.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::System), (QStringList{"precious", "setting.dat"}));
    QCOMPARE(read(target), QByteArray("keep"));
}

// Two saves of one file at the same moment: each renames its own sibling,
// so both are told the truth and the file holds one of them whole. With one
// shared sibling name, one save renamed the other's content and was told
// "saved", while the other was told it failed.
void TestFiles::atomicSavesThatMeetBothKeepTheirWord()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("learning.txt"));
    // The two contents differ in length and letter, so a mix of both would be caught.
    const QByteArray contents[2] = {QByteArray(8192, 'a'), QByteArray(4096, 'b')};
    for (int round = 0; round < 200; ++round) {
        // The latch releases both threads together, so the saves overlap.
        std::latch start(2);
        // Each thread writes only its own slot; join makes both visible before they are read.
        QString errors[2];
        const auto save = [&](int k) {
            start.arrive_and_wait();
            try {
                saveFileAtomically(path, contents[k]);
            } catch (const Exception &e) {
                errors[k] = e.message();
            }
        };
        std::thread other(save, 1);
        save(0);
        other.join();
        // Neither save may report an error.
        QVERIFY2(errors[0].isEmpty() && errors[1].isEmpty(), qPrintable(errors[0] + errors[1]));
        const QByteArray onDisk = read(path);
        QVERIFY(onDisk == contents[0] || onDisk == contents[1]);
        // No sibling may be left after the two saves.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"learning.txt"});
    }
}

void TestFiles::staleSiblings_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("removed");

    // Removed names are a known file's name plus ".tmp", alone or followed by "-" and exactly six
    // letters or digits.
    QTest::newRow("a save's sibling") << "setting.dat.tmp-x7Qa0Z" << true;
    // learning.txt is among the known names passed below, so its sibling goes too.
    QTest::newRow("of the other file") << "learning.txt.tmp-ABCDEF" << true;
    QTest::newRow("an earlier version's sibling") << "setting.dat.tmp" << true;
    QTest::newRow("the file itself") << "setting.dat" << false;
    QTest::newRow("another file's sibling") << "notes.txt.tmp-ABCDEF" << false;
    QTest::newRow("five letters") << "setting.dat.tmp-ABCDE" << false;
    QTest::newRow("seven letters") << "setting.dat.tmp-ABCDEFG" << false;
    QTest::newRow("not letters") << "setting.dat.tmp-ABC.EF" << false;
    QTest::newRow("a backup") << "setting.dat.bak" << false;
}

// Only what a save of ours leaves is removed.
void TestFiles::staleSiblings()
{
    QFETCH(QString, name);
    QFETCH(bool, removed);
    QTemporaryDir dir;
    write(dir.filePath(name), "x");
    // A folder with a sibling-like name must be left alone.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("setting.dat.tmp-folder")));
    removeStaleSiblings(dir.path(), {QStringLiteral("setting.dat"), QStringLiteral("learning.txt")});
    QCOMPARE(QFileInfo::exists(dir.filePath(name)), !removed);
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("setting.dat.tmp-folder"))).isDir());
}

void TestFiles::scanOrderAndNames()
{
    QTemporaryDir dir;
    // Mixes letter cases, hidden names, other extensions, no extension and names that are only
    // ".ico" or ".BMP".
    const QStringList files = {"A.ico",      "B.bmp", "C.ico",       "Eau.de.X.ico", "X.ICO", "Y.Bmp",
                               "readme.txt", "x.png", ".hidden.bmp", "noext",        ".ico",  ".BMP"};
    for (const QString &name : files)
        write(dir.filePath(name), "not checked while scanning");
    // A folder with an icon extension must not be listed.
    QDir(dir.path()).mkdir(QStringLiteral("folder.ico"));

    // Enough names that the file system's order is not the sorted one.
    QStringList icons = {"A.ico", "C.ico", "Eau.de.X.ico", "X.ICO"};
    // The bare names ".ico" and ".BMP" are in neither group, so the scan leaves them out.
    QStringList bitmaps = {"B.bmp", "Y.Bmp", ".hidden.bmp"};
    for (int k = 0; k < 20; ++k) {
        icons.append(QStringLiteral("Icon %1.ico").arg(k));
        bitmaps.append(QStringLiteral("Bitmap %1.bmp").arg(k));
        write(dir.filePath(icons.last()), "");
        write(dir.filePath(bitmaps.last()), "");
    }

    // Icons first, then bitmaps; within a group the file system's order.
    const QStringList listed = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    QStringList expected;
    for (const QStringList *group : {&icons, &bitmaps})
        for (const QString &name : listed)
            if (group->contains(name))
                expected.append(name);
    // All 47 expected names must be in the listing.
    QCOMPARE(expected.size(), icons.size() + bitmaps.size());
    QCOMPARE(catalogue::scan(dir.path()), expected);
}

void TestFiles::scanMissingFolder()
{
    QTemporaryDir dir;
    // A folder that does not exist gives an empty list and no error.
    QVERIFY(catalogue::scan(dir.filePath(QStringLiteral("perfume"))).isEmpty());
}

void TestFiles::scanCodePage932Name()
{
    QTemporaryDir dir;
    // "カサ.ico" as an old Windows disk spells it, and a name that is neither
    // UTF-8 nor code page 932, which no text could open again: left out.
    const QByteArray raw = QFile::encodeName(dir.path()) + "/\x83\x4A\x83\x54.ico";
    // Both names are created from raw bytes with open, bypassing name conversion.
    for (const QByteArray &path : {raw, QFile::encodeName(dir.path()) + "/Bad\xFF\xFEName.ico"}) {
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    const QStringList list = catalogue::scan(dir.path());
    QCOMPARE(list, QStringList{QStringLiteral("カサ.ico")});
    // nativePath turns the listed name back into the raw bytes on disk.
    QCOMPARE(catalogue::nativePath(dir.path(), list.first()), raw);
}

void TestFiles::countEnabled_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("enabled");
    // A catalogue with no entries enables no count.
    QTest::newRow("empty catalogue") << "10" << 0 << false;
    // A number caption is enabled when the catalogue holds at least that many entries: 49 allows
    // 40 but not 50.
    QTest::newRow("40 of 49") << "40" << 49 << true;
    QTest::newRow("50 of 49") << "50" << 49 << false;
    QTest::newRow("50 of 50") << "50" << 50 << true;
    QTest::newRow("300 of 300") << "300" << 300 << true;
    // A caption that is not a number needs 1000 entries: 999 is too few.
    QTest::newRow("not a number") << "abc" << 999 << false;
    QTest::newRow("not a number, big catalogue") << "abc" << 1000 << true;
}

void TestFiles::countEnabled()
{
    QFETCH(QString, caption);
    QFETCH(int, size);
    QFETCH(bool, enabled);
    QCOMPARE(catalogue::isCountEnabled(caption, size), enabled);
}

void TestFiles::pictureKind_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("kind");
    // Kinds are compared as ints.
    const int none = int(catalogue::PictureKind::None);
    const int icon = int(catalogue::PictureKind::Icon);
    const int bitmap = int(catalogue::PictureKind::Bitmap);
    QTest::newRow("icon") << "ローズ.ico" << icon;
    QTest::newRow("bitmap") << "Rose.bmp" << bitmap;
    QTest::newRow("any letter case") << "ROSE.IcO" << icon;
    // A name that is only the extension still counts as a bitmap here.
    QTest::newRow("extension alone") << ".BMP" << bitmap;
    QTest::newRow("other extension") << "Rose.png" << none;
    QTest::newRow("no dot") << "Roseico" << none;
    QTest::newRow("too short") << "ico" << none;
    QTest::newRow("empty") << "" << none;
    QTest::newRow("extension not at the end") << "Rose.ico.txt" << none;
    QTest::newRow("full-width letters") << QStringLiteral("Rose.ｉｃｏ") << none;
    QTest::newRow("dotted capital I") << QStringLiteral("Rose.\u0130co") << none;
    QTest::newRow("dotless i") << QStringLiteral("Rose.\u0131co") << none;
}

void TestFiles::pictureKind()
{
    QFETCH(QString, entry);
    QFETCH(int, kind);
    QCOMPARE(int(catalogue::pictureKind(entry)), kind);
}

QTEST_GUILESS_MAIN(TestFiles)
#include "tst_files.moc"
