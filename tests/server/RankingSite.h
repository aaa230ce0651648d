#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// server/run_local.py: the upload service and lighttpd with the ranking page,
// on free loopback ports in a folder of its own; stops with this object.
// `options` go to the upload service.
class RankingSite
{
public:
    explicit RankingSite(const QStringList &options = {});
    ~RankingSite();
    RankingSite(const RankingSite &) = delete;
    RankingSite &operator=(const RankingSite &) = delete;

    // 0 and empty when it did not start.
    quint16 ftpPort = 0;
    quint16 httpPort = 0;
    QString pageAddress;

    QString folder() const { return m_folder.path(); }
    QString log(int count) const { return m_folder.filePath(QStringLiteral("logs/%1.log").arg(count)); }

private:
    QTemporaryDir m_folder;
    QProcess m_process;
};
