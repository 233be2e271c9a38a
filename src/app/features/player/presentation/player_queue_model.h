#pragma once

#include <QtQml/qqmlregistration.h>

#include <QAbstractListModel>
#include <QList>
#include <QString>

#include "core/audio/media_item.h"

namespace vorelune {

// The rows of the full player's "À suivre" list: title, artist, and at the
// right either the equaliser (every row of the current track, duplicates
// included) or the item's duration. A change of the current track updates
// the rows it touches; only a new queue resets the list.
class PlayerQueueModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the full player's view model")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { TitleRole = Qt::UserRole + 1, ArtistRole, CurrentRole, DurationTextRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return static_cast<int>(items_.size()); }
    void setItems(QList<MediaItem> items);
    void setCurrentId(const QString& id);

    // The duration at the right of a row that is not current; empty without
    // one.
    static QString durationText(const MediaItem& item);

Q_SIGNALS:
    void countChanged();

private:
    QList<MediaItem> items_;
    QString currentId_;
};

}  // namespace vorelune
