/*
 * Declares the object a QML page binds to: fixed labels, texts derived from the followed session,
 * and a text field with its error. Changes reach the view through two signals: changed() covers
 * the session, the playing text and busy_, while fieldTextChanged() covers the field and its
 * error. One watcher delivers the controller's state to show(), and followTrack() points the other
 * at the track that state names.
 */
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "core/di/provider_watcher.h"
#include "core/navigation/screen_registry.h"

namespace vorelune {

// Only declared, so this header does without the controller's headers. That is why state_ is a
// pointer and the destructor is defined in the .cpp file.
struct CastState;

// The Rift tab: the shared listening session this device follows (its code,
// this device's role, what it plays, how many take part, the last error), a
// way to join one by its identifier and to leave it. Its view is
// RiftScreen.qml.
class RiftScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made for its page")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool active READ active NOTIFY changed)
    Q_PROPERTY(QString heading READ heading NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QString codeLabel READ codeLabel CONSTANT)
    Q_PROPERTY(QString code READ code NOTIFY changed)
    Q_PROPERTY(QString roleLabel READ roleLabel CONSTANT)
    Q_PROPERTY(QString role READ role NOTIFY changed)
    Q_PROPERTY(QString playingLabel READ playingLabel CONSTANT)
    Q_PROPERTY(QString playing READ playing NOTIFY changed)
    Q_PROPERTY(QString participantsLabel READ participantsLabel CONSTANT)
    Q_PROPERTY(QString participants READ participants NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString fieldLabel READ fieldLabel CONSTANT)
    Q_PROPERTY(QString fieldText READ fieldText WRITE setFieldText NOTIFY fieldTextChanged)
    Q_PROPERTY(QString fieldError READ fieldError NOTIFY fieldTextChanged)
    Q_PROPERTY(QString joinLabel READ joinLabel CONSTANT)
    Q_PROPERTY(QString leaveLabel READ leaveLabel CONSTANT)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)

public:
    explicit RiftScreenModel(const PageContext& context, QObject* parent = nullptr);
    ~RiftScreenModel() override;

    static QString title() { return QStringLiteral("Rift"); }
    bool active() const;
    QString heading() const;
    QString message() const;
    static QString codeLabel() { return QStringLiteral("Code"); }
    QString code() const;
    static QString roleLabel() { return QStringLiteral("Cet appareil"); }
    QString role() const;
    static QString playingLabel() { return QStringLiteral("En lecture"); }
    QString playing() const { return playing_; }
    static QString participantsLabel() { return QStringLiteral("Participants"); }
    QString participants() const;
    QString error() const;
    static QString fieldLabel() { return QStringLiteral("Identifiant de la session"); }
    QString fieldText() const { return fieldText_; }
    void setFieldText(const QString& text);
    QString fieldError() const { return fieldError_; }
    static QString joinLabel() { return QStringLiteral("Rejoindre une session"); }
    static QString leaveLabel() { return QStringLiteral("Quitter la session"); }
    bool busy() const { return busy_; }

    // Joins the session named in the field (trimmed); a blank field is refused.
    Q_INVOKABLE void join();
    // Asks the controller to stop following; ignored while an earlier join or leave is still
    // running.
    Q_INVOKABLE void leave();

Q_SIGNALS:
    // Emitted for a new state, a track result, and when busy_ turns on or off.
    void changed();
    // Also announces fieldError_, so whoever changes the error must emit it.
    void fieldTextChanged();

private:
    void show(const CastState& state);
    // Does nothing when the id equals trackId_; otherwise drops the former watch first.
    void followTrack(const std::optional<QString>& trackId);

    // Held by reference, so the container must outlive this object.
    di::Container& container_;
    di::ProviderWatcher stateWatcher_;
    // Separate from stateWatcher_, so that clearing it on a track change leaves the state watch in
    // place.
    di::ProviderWatcher trackWatcher_;
    // Set in the constructor and never null; show() overwrites the value it points to.
    std::unique_ptr<CastState> state_;
    std::optional<QString> trackId_;
    // Stored rather than computed in its getter, because the title arrives later than the state.
    QString playing_;
    QString fieldText_;
    QString fieldError_;
    // True from an accepted join() or leave() until its step has ended; meanwhile both refuse to
    // start another.
    bool busy_ = false;
};

}  // namespace vorelune
