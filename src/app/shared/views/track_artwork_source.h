#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>

#include "shared/views/track_artwork_context.h"

namespace vorelune {

// What a TrackArtwork shows: the image of its cover file, else of its cover
// address, on the configured server; nothing (the placeholder, no request)
// when both are absent or the engine has no cover context.
class TrackArtworkSource : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // Empty: absent.
    Q_PROPERTY(QString coverFile READ coverFile WRITE setCoverFile NOTIFY inputsChanged)
    // Empty: absent.
    Q_PROPERTY(QString coverUrl READ coverUrl WRITE setCoverUrl NOTIFY inputsChanged)
    // The square's side and corner radius, in logical pixels.
    Q_PROPERTY(qreal side READ side WRITE setSide NOTIFY inputsChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY inputsChanged)
    Q_PROPERTY(
        qreal devicePixelRatio READ devicePixelRatio WRITE setDevicePixelRatio NOTIFY inputsChanged)
    // The image for an Image item, or empty.
    Q_PROPERTY(QString source READ source NOTIFY sourceChanged)
    // The side of the decoded image in device pixels (the Image's sourceSize).
    Q_PROPERTY(int imageSide READ imageSide NOTIFY sourceChanged)

public:
    explicit TrackArtworkSource(QObject* parent = nullptr);

    // The full address of a cover: the cover file when present, else the
    // cover address, through coverUrl on `base`; empty when both are absent.
    static QString coverAddress(const QString& base, const QString& coverFile,
                                const QString& coverUrl);
    // The side in device pixels at which a cover of `side` logical pixels is
    // decoded: exact for small covers, larger ones rounded up to a multiple of
    // 32 so that resizing a grid does not decode again at every step.
    static int imageSideFor(qreal side, qreal devicePixelRatio);

    QString coverFile() const { return coverFile_; }
    void setCoverFile(const QString& value);
    QString coverUrl() const { return coverUrl_; }
    void setCoverUrl(const QString& value);
    qreal side() const { return side_; }
    void setSide(qreal value);
    qreal radius() const { return radius_; }
    void setRadius(qreal value);
    qreal devicePixelRatio() const { return devicePixelRatio_; }
    void setDevicePixelRatio(qreal value);
    QString source() const { return source_; }
    int imageSide() const { return imageSide_; }

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void inputsChanged();
    void sourceChanged();

private:
    template <typename T>
    void set(T& field, const T& value);
    // After a change of the access token, a cover that is not on disk yet is
    // asked for again (with the new token); one on disk stays as it is.
    void refresh(bool tokenChanged);

    QPointer<TrackArtworkContext> context_;
    bool complete_ = false;
    QString coverFile_;
    QString coverUrl_;
    qreal side_ = 0;
    qreal radius_ = 0;
    qreal devicePixelRatio_ = 1;
    QString address_;
    int generation_ = 0;
    QString source_;
    int imageSide_ = 0;
};

}  // namespace vorelune
