#pragma once

#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <memory>

#include "features/player/presentation/lyrics_view_model.h"

namespace vorelune {

namespace di {
class Container;
}

// Tells the task that waits for a lyrics dialog that it has gone. The task
// holds it, so it outlives the dialog's model.
class LyricsDialogEnd : public QObject {
    Q_OBJECT

public:
    // The first call counts.
    void settle();
    bool settled() const { return settled_; }

Q_SIGNALS:
    void done();

private:
    bool settled_ = false;
};

// The full-window "Paroles" dialog: an app bar with its close button over the
// lyrics of one track. Its view is LyricsDialog.qml.
class LyricsDialogModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by showLyricsDialog")
    Q_PROPERTY(vorelune::LyricsViewModel* lyrics READ lyrics CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString closeLabel READ closeLabel CONSTANT)

public:
    LyricsDialogModel(di::Container& container, QString trackId,
                      std::shared_ptr<LyricsDialogEnd> end, QObject* parent = nullptr);
    // A dialog taken away by its host counts as closed.
    ~LyricsDialogModel() override;

    LyricsViewModel* lyrics() { return &lyrics_; }
    static QString title() { return QStringLiteral("Paroles"); }
    static QString closeLabel() { return QStringLiteral("Fermer"); }

    // The close button, or Escape.
    Q_INVOKABLE void close();

private:
    LyricsViewModel lyrics_;
    std::shared_ptr<LyricsDialogEnd> end_;
};

// Opens the full-window "Paroles" dialog for `trackId` over the whole window
// (through the dialog host) and completes when it closes. The track is fixed
// for the dialog's life: a change of the current item does not follow.
QCoro::Task<void> showLyricsDialog(di::Container& container, QString trackId);

}  // namespace vorelune
