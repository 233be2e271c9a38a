#pragma once

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QString>
#include <QVariantMap>
#include <memory>

#include "core/desktop/media_controls.h"

namespace vorelune {

// The desktop's media controls over MPRIS 2 on a D-Bus connection: the bus
// name org.mpris.MediaPlayer2.vorelune with the root and player interfaces at
// /org/mpris/MediaPlayer2.
class MprisService final : public MediaControls {
    Q_OBJECT
public:
    static inline const QString kServiceName = QStringLiteral("org.mpris.MediaPlayer2.vorelune");
    static inline const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");

    // None when the bus is not there or the name is taken (another instance
    // runs); the reason is logged.
    static std::unique_ptr<MprisService> create(QDBusConnection bus);
    ~MprisService() override;

    void setCommands(MediaControlsCommands* commands) override;
    void publish(const MediaControlsState& state) override;
    void seeked(Ms position) override;

    // The object path of a track id: the id's bytes with everything but
    // letters and digits escaped, so that distinct ids give distinct paths.
    static QDBusObjectPath trackPath(const QString& trackId);

    // For the adaptors.
    const MediaControlsState& state() const { return state_; }
    MediaControlsCommands* commands() const { return commands_; }
    QVariantMap metadata() const;
    // The player interface's announced properties of a state.
    QVariantMap playerProperties(const MediaControlsState& state) const;

private:
    explicit MprisService(QDBusConnection bus);

    QDBusConnection bus_;
    MediaControlsCommands* commands_ = nullptr;
    MediaControlsState state_;
};

}  // namespace vorelune
