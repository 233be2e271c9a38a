#pragma once

#include <memory>

#include "core/di/provider.h"
#include "platform/url_launcher.h"

namespace vorelune {

// Opens URLs and files with the desktop's handlers; tests override it.
inline const di::Provider<std::shared_ptr<UrlLauncher>> urlLauncherProvider{
    [](di::Ref&) -> std::shared_ptr<UrlLauncher> { return std::make_shared<DesktopUrlLauncher>(); },
    {.name = "urlLauncherProvider"}};

}  // namespace vorelune
