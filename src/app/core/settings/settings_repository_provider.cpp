/*
 * Defines the settings provider with a builder that only throws, so reading it without the
 * override fails at once with a message saying what to do.
 */
#include "core/settings/settings_repository_provider.h"

#include "core/utils/unimplemented_error.h"

namespace vorelune {

const di::Provider<std::shared_ptr<SettingsRepository>> settingsRepositoryProvider{
    [](di::Ref&) -> std::shared_ptr<SettingsRepository> {
        throw UnimplementedError(
            "settingsRepositoryProvider must be overridden in main, after the preferences "
            "store instance has been obtained");
    },
    {.name = "settingsRepositoryProvider"}};

}  // namespace vorelune
