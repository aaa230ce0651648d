#pragma once

#include "platform/Picture.h"

#include <QAbstractListModel>
#include <QBitArray>
#include <QCache>
#include <QImage>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QThreadPool>

#include <functional>
#include <optional>

// The items of the perfume list together with imlDB, the image list they
// draw from: item k has caption k and shows image k, 32 x 32.
//
// Captions are there as soon as the entries are set. Pictures are decoded
// only when a view asks for them (when it paints their rows), on a thread
// pool, rows shown first; until then an item shows an empty image of the
// same size. Decoded pictures stay in a bounded cache keyed by file name,
// size and modification time, so listing the same entries again, or
// scrolling back, decodes nothing. A picture that cannot be read shows an
// empty image and is noted once in brokenEntries().
class TPerfumeItems : public QAbstractListModel
{
    Q_OBJECT
public:
    static constexpr int kImageSize = kPictureBoxSize;
    // About 35 MiB of pictures: many screens, far from a whole large catalogue.
    static constexpr int kCachedPictures = 8192;

    explicit TPerfumeItems(QObject *parent = nullptr);
    ~TPerfumeItems() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // Lists `entries`, picture file names in `perfumeFolder`, in this order.
    void setEntries(const QString &perfumeFolder, const QStringList &entries);

    // Whether row's picture is settled for this listing: decoded, found
    // unchanged in the cache, or found broken.
    bool pictureReady(int row) const;

    // Tells which rows the view shows at the moment. Rows asked for that
    // have scrolled out of sight before their turn are not decoded. Without
    // it every row asked for is decoded.
    void setShownRows(std::function<bool(int row)> isShown) { m_isShown = std::move(isShown); }

    // The entries of this listing whose pictures could not be read, in the
    // order they were found, each once.
    const QStringList &brokenEntries() const { return m_broken; }

signals:
    void brokenEntriesChanged(const QStringList &entries);

private:
    struct Picture
    {
        FileStamp stamp;
        QImage image; // null: the file could not be read as a picture
    };
    struct Job
    {
        int row;
        QString entry;
        std::optional<FileStamp> known; // the cached picture's stamp
    };
    struct Result
    {
        int row;
        QString entry;
        bool unchanged; // the file still has the cached picture's stamp
        Picture picture;
    };

    void ask(int row) const;
    void dispatch();
    void accept(const QString &folder, int listing, const QList<Result> &results);
    static QList<Result> decode(const QString &folder, const QList<Job> &jobs);

    QString m_folder;
    QStringList m_entries;
    int m_listing = 0; // tells results for an earlier listing apart

    mutable QCache<QString, Picture> m_cache;
    mutable QBitArray m_ready; // rows whose picture is settled
    mutable QBitArray m_asked; // rows waiting or being decoded
    mutable QList<int> m_wanted; // rows asked for since the last dispatch
    mutable bool m_dispatchPosted = false;
    QList<int> m_waiting; // rows not yet handed to the pool
    int m_running = 0; // batches on the pool

    std::function<bool(int)> m_isShown;
    QStringList m_broken; // in catalogue order
    QList<int> m_brokenRows; // their rows, ascending
    QSet<QString> m_brokenSet;

    QThreadPool m_pool;
};
