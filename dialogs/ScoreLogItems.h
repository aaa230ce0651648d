/*
 * A read-only table model over ScoreLogEntry values, with four columns showing score, time,
 * correct answers and combo in that order. setEntries replaces the whole list inside one model
 * reset, so views fetch everything again. data and headerData both pick from fixed four-item
 * arrays indexed by column.
 */
#pragma once

#include "core/ScoreLog.h"

#include <QAbstractTableModel>
#include <QList>

// The results listed in lsRanking: one row per accepted log line, its four
// texts unchanged. Filled in one piece, so a long log lists at once.
class TScoreLogItems : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setEntries(QList<ScoreLogEntry> entries)
    {
        beginResetModel();
        m_entries = std::move(entries);
        endResetModel();
    }
    const ScoreLogEntry &entry(int row) const { return m_entries.at(row); }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_entries.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 4; }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        const ScoreLogEntry &e = m_entries.at(index.row());
        // The order of this array sets the column order and must match the captions in headerData.
        const QString *texts[] = {&e.score, &e.time, &e.correctAnswers, &e.combo};
        return *texts[index.column()];
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        static const QString captions[] = {QStringLiteral("点数"), QStringLiteral("時間"), QStringLiteral("正解数"),
                                           QStringLiteral("ｺﾝﾎﾞ")};
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        return captions[section];
    }

private:
    QList<ScoreLogEntry> m_entries;
};
