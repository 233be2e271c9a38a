#pragma once

#include <QObject>
#include <memory>

#include <qcoro/qcorotask.h>

#include "core/utils/clock.h"
#include "platform/json_file_preferences_store.h"

namespace vorelune {

// The preferences plug-in: hands out the one preferences store of the
// process, opened (and loaded whole) on first request.
class PreferencesService : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~PreferencesService() override;

    // The same store on every call; the first call opens it with the system
    // credential store for the session tokens.
    QCoro::Task<PreferencesStore*> instance(Clock* clock);

private:
    std::unique_ptr<JsonFilePreferencesStore> store_;
};

}  // namespace vorelune
