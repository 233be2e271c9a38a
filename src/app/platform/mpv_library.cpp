/*
 * Opens libmpv at run time and fills a table with the addresses of its client functions. load()
 * answers from a cache kept per name and otherwise turns to resolveLibrary(), which finds the
 * library file, looks up the symbols and returns the table only when it is complete. An opened
 * library stays on a list that lasts as long as the process, so the pointers in a table remain
 * valid however late they are called.
 */
#include "platform/mpv_library.h"

#include <QHash>
#include <QLibrary>
#include <QList>
#include <QStringList>

namespace vorelune {

namespace {

// F is deduced from the member passed in, so the address takes the type mpv's own header declares;
// the cast itself checks nothing. A symbol not found is noted and the caller goes on, so that one
// message can name them all.
template <typename F>
bool resolve(QLibrary& library, const char* symbol, F& out, QStringList& missing) {
    out = reinterpret_cast<F>(library.resolve(symbol));
    if (!out) {
        missing.append(QString::fromLatin1(symbol));
    }
    return out != nullptr;
}

// The libraries opened, never unloaded: mpv's threads may still run their
// code at exit. Held through a static pointer, so that leak checkers see them
// as kept rather than lost.
QList<QLibrary*>& keptLibraries() {
    static auto* kept = new QList<QLibrary*>;
    return *kept;
}

}  // namespace

std::shared_ptr<const MpvLibrary> MpvLibrary::load(const QString& name, QString* error) {
    // One resolution per library name for the whole process (the event loop's
    // thread only).
    static QHash<QString, std::shared_ptr<const MpvLibrary>> loaded;
    // An unknown name gives a null pointer here and falls through to the lookup.
    if (auto found = loaded.value(name)) {
        return found;
    }
    auto mpv = resolveLibrary(name, error);
    // Only a success is remembered; after a failure the next call tries again.
    if (mpv) {
        loaded.insert(name, mpv);
    }
    return mpv;
}

std::shared_ptr<const MpvLibrary> MpvLibrary::resolveLibrary(const QString& name, QString* error) {
    // Never deleted: unloading the code under mpv's threads is not safe.
    auto* library = new QLibrary;
    bool loaded = false;
    if (!name.isEmpty()) {
        library->setFileName(name);
        loaded = library->load();
    } else {
        library->setFileNameAndVersion(QStringLiteral("mpv"), 2);
        loaded = library->load();
        // When the versioned name has already worked, the first pass leaves the loop at once.
        for (const char* file : {"libmpv.so.2", "libmpv.so.1"}) {
            if (loaded) {
                break;
            }
            library->setFileName(QString::fromLatin1(file));
            loaded = library->load();
        }
    }
    if (!loaded) {
        if (error) {
            *error = library->errorString();
        }
        delete library;
        return nullptr;
    }

    keptLibraries().append(library);
    auto mpv = std::make_shared<MpvLibrary>();
    QStringList missing;
    resolve(*library, "mpv_create", mpv->create, missing);
    resolve(*library, "mpv_initialize", mpv->initialize, missing);
    resolve(*library, "mpv_terminate_destroy", mpv->terminateDestroy, missing);
    resolve(*library, "mpv_set_option_string", mpv->setOptionString, missing);
    resolve(*library, "mpv_command_node_async", mpv->commandNodeAsync, missing);
    resolve(*library, "mpv_set_property", mpv->setProperty, missing);
    resolve(*library, "mpv_set_property_async", mpv->setPropertyAsync, missing);
    resolve(*library, "mpv_get_property_async", mpv->getPropertyAsync, missing);
    resolve(*library, "mpv_observe_property", mpv->observeProperty, missing);
    resolve(*library, "mpv_wait_event", mpv->waitEvent, missing);
    resolve(*library, "mpv_set_wakeup_callback", mpv->setWakeupCallback, missing);
    resolve(*library, "mpv_stream_cb_add_ro", mpv->streamCbAddRo, missing);
    resolve(*library, "mpv_error_string", mpv->errorString, missing);
    resolve(*library, "mpv_free_node_contents", mpv->freeNodeContents, missing);
    // One null entry would crash at its first call, so an incomplete table never reaches the
    // caller.
    if (!missing.isEmpty()) {
        if (error) {
            *error = QStringLiteral("missing symbols: ") + missing.join(QStringLiteral(", "));
        }
        return nullptr;
    }
    return mpv;
}

}  // namespace vorelune
