#include "platform/preferences_service.h"

#include "platform/keychain_system.h"

namespace vorelune {

PreferencesService::~PreferencesService() = default;

QCoro::Task<PreferencesStore*> PreferencesService::instance(Clock* clock) {
    if (!store_) {
        JsonFilePreferencesStore::Options options;
        options.keychain = std::make_shared<SystemKeychain>();
        auto store = co_await JsonFilePreferencesStore::open(clock, std::move(options));
        // Another caller may have opened it while this one waited.
        if (!store_) {
            store_ = std::move(store);
        }
    }
    co_return store_.get();
}

}  // namespace vorelune
