#pragma once

#include <string>

#include "auth_service.h"

namespace vorelune::demo {

// The browser side of the sign-in: a French page with the demo account and a
// "Se connecter" button, and the pages shown after it.
class SsoPages {
public:
    static std::string signIn(const std::string& state, const DemoUser& user);
    static std::string result(const std::string& title, const std::string& message);

    static constexpr const char* kAuthorizePath = "/sso/authorize";
};

}  // namespace vorelune::demo
