#include "PerfumeItems.h"

#include "core/Deck.h"

#include <algorithm>
#include <exception>

namespace {

// Rows handed to the pool at once. One: a screen of pictures that are not in
// the page cache is then read with as many reads under way as there are
// readers until the last one (with four, the last readers still had two
// batches to go: about 1.5x the cold first screen), and a row that has just
// scrolled away costs nothing.
constexpr int kBatchSize = 1;

// Threads reading pictures. More than the processors: a file that is not
// in the page cache keeps its thread waiting for the disk, and a screen of
// them reads far sooner with several reads under way at once.
constexpr int kReaders = 8;

// What an item shows until its picture is there, and for a broken one.
const QImage &emptyImage()
{
    static const QImage empty = [] {
        QImage image(TPerfumeItems::kImageSize, TPerfumeItems::kImageSize, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        return image;
    }();
    return empty;
}

} // namespace

TPerfumeItems::TPerfumeItems(QObject *parent) : QAbstractListModel(parent), m_cache(kCachedPictures)
{
    m_pool.setMaxThreadCount(kReaders);
}

TPerfumeItems::~TPerfumeItems()
{
    // The batches post their results to this object; none may outlive it.
    m_pool.waitForDone();
}

int TPerfumeItems::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant TPerfumeItems::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole: return deck::displayName(m_entries.at(row));
    case Qt::DecorationRole: {
        // A cached picture shows at once, even while its file is checked.
        const Picture *picture = m_cache.object(m_entries.at(row));
        if (!picture || !m_ready.testBit(row))
            ask(row);
        return picture && !picture->image.isNull() ? picture->image : emptyImage();
    }
    default: return {};
    }
}

bool TPerfumeItems::pictureReady(int row) const
{
    return row >= 0 && row < m_ready.size() && m_ready.testBit(row) && m_cache.contains(m_entries.at(row));
}

void TPerfumeItems::setEntries(const QString &perfumeFolder, const QStringList &entries)
{
    beginResetModel();
    if (perfumeFolder != m_folder)
        m_cache.clear();
    m_folder = perfumeFolder;
    m_entries = entries;
    ++m_listing;
    m_ready = QBitArray(entries.size());
    m_asked = QBitArray(entries.size());
    m_wanted.clear();
    m_waiting.clear();
    endResetModel();
    if (!m_broken.isEmpty()) {
        m_broken.clear();
        m_brokenRows.clear();
        m_brokenSet.clear();
        emit brokenEntriesChanged(m_broken);
    }
}

void TPerfumeItems::ask(int row) const
{
    if (m_asked.testBit(row))
        return;
    m_asked.setBit(row);
    m_wanted.append(row);
    if (!m_dispatchPosted) {
        // Every row a paint asks for is gathered first, then sent in one go.
        m_dispatchPosted = true;
        QMetaObject::invokeMethod(const_cast<TPerfumeItems *>(this), &TPerfumeItems::dispatch, Qt::QueuedConnection);
    }
}

void TPerfumeItems::dispatch()
{
    m_dispatchPosted = false;
    if (!m_wanted.isEmpty()) {
        // A new paint: rows still waiting that have scrolled out of sight
        // give way; the rest go top first.
        m_waiting += m_wanted;
        m_wanted.clear();
        if (m_isShown) {
            const auto gone = std::stable_partition(m_waiting.begin(), m_waiting.end(), m_isShown);
            for (auto it = gone; it != m_waiting.end(); ++it)
                m_asked.clearBit(*it);
            m_waiting.erase(gone, m_waiting.end());
        }
        std::sort(m_waiting.begin(), m_waiting.end());
    }
    while (m_running < m_pool.maxThreadCount() && !m_waiting.isEmpty()) {
        QList<Job> jobs;
        const qsizetype count = std::min<qsizetype>(kBatchSize, m_waiting.size());
        for (qsizetype k = 0; k < count; ++k) {
            const int row = m_waiting.at(k);
            const QString &entry = m_entries.at(row);
            const Picture *cached = m_cache.object(entry);
            jobs.append({row, entry, cached ? std::optional(cached->stamp) : std::nullopt});
        }
        m_waiting.remove(0, count);
        ++m_running;
        m_pool.start([this, folder = m_folder, listing = m_listing, jobs] {
            const QList<Result> results = decode(folder, jobs);
            QMetaObject::invokeMethod(
                this, [this, folder, listing, results] { accept(folder, listing, results); }, Qt::QueuedConnection);
        });
    }
}

QList<TPerfumeItems::Result> TPerfumeItems::decode(const QString &folder, const QList<Job> &jobs)
{
    QList<Result> results;
    results.reserve(jobs.size());
    for (const Job &job : jobs) {
        Result result{job.row, job.entry, false, {}};
        if (job.known && perfumePictureStamp(folder, job.entry).value_or(FileStamp{-1, 0}) == *job.known) {
            result.unchanged = true;
        } else {
            // A file that cannot even be opened keeps a stamp no file has,
            // so it is tried again once it is there.
            result.picture.stamp = {-1, 0};
            try {
                result.picture.image = fittedPicture(loadPerfumePicture(folder, job.entry, &result.picture.stamp),
                                                     kImageSize);
            } catch (const std::exception &) {
                result.picture.image = QImage();
            }
        }
        results.append(result);
    }
    return results;
}

void TPerfumeItems::accept(const QString &folder, int listing, const QList<Result> &results)
{
    --m_running;
    for (const Result &result : results) {
        if (!result.unchanged && folder == m_folder)
            m_cache.insert(result.entry, new Picture(result.picture));
        if (listing != m_listing)
            continue;
        m_asked.clearBit(result.row);
        const Picture *picture = m_cache.object(result.entry);
        if (picture)
            m_ready.setBit(result.row);
        if (!result.unchanged || !picture) {
            const QModelIndex changed = index(result.row);
            emit dataChanged(changed, changed, {Qt::DecorationRole});
        }
        if (picture && picture->image.isNull() && !m_brokenSet.contains(result.entry)) {
            m_brokenSet.insert(result.entry);
            // Named in catalogue order, whatever order the workers finish in.
            const auto at = std::lower_bound(m_brokenRows.begin(), m_brokenRows.end(), result.row);
            const qsizetype i = at - m_brokenRows.begin();
            m_brokenRows.insert(i, result.row);
            m_broken.insert(i, result.entry);
            emit brokenEntriesChanged(m_broken);
        }
    }
    dispatch();
}
