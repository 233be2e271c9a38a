#pragma once

#include <mpv/client.h>
#include <mpv/stream_cb.h>

#include <QString>
#include <memory>

namespace vorelune {

// The libmpv client functions the engine uses, resolved at run time so that
// the program does not load libmpv (and its couple of hundred dependencies)
// before playback is needed.
struct MpvLibrary {
    decltype(&::mpv_create) create = nullptr;
    decltype(&::mpv_initialize) initialize = nullptr;
    decltype(&::mpv_terminate_destroy) terminateDestroy = nullptr;
    decltype(&::mpv_set_option_string) setOptionString = nullptr;
    decltype(&::mpv_command_node_async) commandNodeAsync = nullptr;
    decltype(&::mpv_set_property) setProperty = nullptr;
    decltype(&::mpv_set_property_async) setPropertyAsync = nullptr;
    decltype(&::mpv_get_property_async) getPropertyAsync = nullptr;
    decltype(&::mpv_observe_property) observeProperty = nullptr;
    decltype(&::mpv_wait_event) waitEvent = nullptr;
    decltype(&::mpv_set_wakeup_callback) setWakeupCallback = nullptr;
    decltype(&::mpv_stream_cb_add_ro) streamCbAddRo = nullptr;
    decltype(&::mpv_error_string) errorString = nullptr;
    decltype(&::mpv_free_node_contents) freeNodeContents = nullptr;

    // The library by `name` (empty: libmpv of API major 2, then the usual
    // file names). On failure `error` says what is missing (for logs).
    // The library stays loaded for the rest of the process: mpv's threads
    // must never outlive its code.
    static std::shared_ptr<const MpvLibrary> load(const QString& name, QString* error);

private:
    static std::shared_ptr<const MpvLibrary> resolveLibrary(const QString& name, QString* error);
};

}  // namespace vorelune
