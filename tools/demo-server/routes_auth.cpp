// Browser sign-in and token refresh.
#include "demo_server.h"
#include "http_glue.h"
#include "sso_pages.h"

namespace vorelune::demo {

namespace {

// Serves the browser sign-in and the token refresh. A client calls sso/start with a state of its
// own, has the returned address opened in a browser, and polls sso/status with the same state
// until the page's POST has approved or cancelled it. The state is the one link between browser
// and client: auth_ keeps the progress under it, and the poll that finds the sign-in ready
// delivers the tokens. A refresh token is later exchanged at /api/auth/refresh. Results for people
// go out as HTML through sendPage, those for the client as JSON.
void sendPage(httplib::Response& res, int status, const std::string& html) {
    res.status = status;
    // The page is ours alone: no scripts, no framing, no caching, and the state
    // in its address is not passed on as a referrer.
    res.set_header("Content-Security-Policy",
                   "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; "
                   "frame-ancestors 'none'");
    // Says the same as frame-ancestors above, for browsers that do not know that directive.
    res.set_header("X-Frame-Options", "DENY");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("Cache-Control", "no-store");
    res.set_content(html, "text/html; charset=utf-8");
}

// Used by both the finished sign-in and the refresh, so a client can read the tokens the same way
// from either.
Json tokensJson(const IssuedTokens& tokens) {
    return {{"access_token", tokens.accessToken},
            {"refresh_token", tokens.refreshToken},
            {"expires_in", tokens.expiresIn},
            {"token_type", "Bearer"}};
}

}  // namespace

// All routes here are Access::Public, because a caller who is signing in or refreshing has no
// valid access token to show yet.
void DemoServer::registerAuthRoutes() {
    route("GET", "/api/vorelune/apps/v2/sso/start", Access::Public,
          [this](const httplib::Request& req, httplib::Response& res, const Principal&) {
              // A disabled sign-in is a successful answer with an empty object; a client
              // recognises it by the missing authorize_url.
              if (options_.ssoDisabled) {
                  http::sendData(res, Json::object());
                  return;
              }
              // A missing parameter is read as an empty text, so it needs no case of its own and
              // is left to the check in startSso.
              std::string state = req.get_param_value("state");
              // This call both checks the state and opens the sign-in, so it has to succeed before
              // the address is built from the state.
              if (!auth_.startSso(state)) {
                  http::sendError(res, 400, "invalid_state",
                                  "state must be 16 to 128 letters, digits, '-' or '_' and "
                                  "belong to no finished sign-in.");
                  return;
              }
              // The state has been checked to hold only URL-safe characters.
              std::string url = origin() + SsoPages::kAuthorizePath + "?state=" + state;
              // The same address is sent under two keys. The lifetime is kept in milliseconds and
              // sent in whole seconds, so 90000 would go out as 90.
              http::sendData(res, {{"authorize_url", url},
                                   {"url", url},
                                   {"expires_in", AuthService::kSsoLifetimeMs / 1000}});
          });

    route("GET", "/api/vorelune/apps/v2/sso/status", Access::Public,
          [this](const httplib::Request& req, httplib::Response& res, const Principal&) {
              std::string state = req.get_param_value("state");
              // Only a malformed state is an error here. A well-formed one that auth_ does not
              // know passes on to the poll and is reported as the status "unknown".
              if (!AuthService::isValidState(state)) {
                  http::sendError(res, 400, "invalid_state");
                  return;
              }
              // The answer may hold tokens, so it must not stay in a cache; a cached "pending"
              // would also mislead the next poll.
              res.set_header("Cache-Control", "no-store");
              // Headless runs: the sign-in is approved as if the page's button
              // had been pressed.
              if (options_.autoApprove && auth_.ssoPending(state) &&
                  auth_.approveSso(state) == AuthService::SsoApproval::WriteFailed) {
                  // Only a failed write ends the request here. After a successful approval the
                  // poll below runs in the same request, so a headless client needs no extra
                  // round.
                  http::sendError(res, 500, "storage_error", "The session could not be saved.");
                  return;
              }
              // Read only in the Ready case; the other outcomes answer without looking at it.
              IssuedTokens tokens;
              switch (auth_.pollSso(state, &tokens)) {
                  case AuthService::SsoPoll::Ready: {
                      // A finished sign-in has no "status" field: the client knows it by the
                      // tokens, whereas the three other outcomes send nothing but a status.
                      Json data = tokensJson(tokens);
                      data["user"] = {{"id", auth_.demoUser().id},
                                      {"display_name", auth_.demoUser().displayName}};
                      http::sendData(res, data);
                      return;
                  }
                  case AuthService::SsoPoll::Pending:
                      http::sendData(res, {{"status", "pending"}});
                      return;
                  case AuthService::SsoPoll::Cancelled:
                      http::sendData(res, {{"status", "cancelled"}});
                      return;
                  case AuthService::SsoPoll::Unknown:
                      http::sendData(res, {{"status", "unknown"}});
                      return;
              }
          });

    route(
        "GET", SsoPages::kAuthorizePath, Access::Public,
        [this](const httplib::Request& req, httplib::Response& res, const Principal&) {
            std::string state = req.get_param_value("state");
            // The form is checked first, so ssoPending is asked only about well-formed states.
            // Opening the page changes nothing in the sign-in; that takes the POST below.
            if (!AuthService::isValidState(state) || !auth_.ssoPending(state)) {
                sendPage(res, 400,
                         SsoPages::result("Lien invalide",
                                          "Ce lien de connexion est invalide ou a expiré. "
                                          "Relancez la connexion depuis l'application."));
                return;
            }
            // The state is written into the page so that the form can send it back; the check
            // above has limited it to the permitted characters.
            sendPage(res, 200, SsoPages::signIn(state, auth_.demoUser()));
        },
        true);

    route(
        "POST", SsoPages::kAuthorizePath, Access::Public,
        [this](const httplib::Request& req, httplib::Response& res, const Principal&) {
            // The server library puts the fields of a URL-encoded form among the request
            // parameters, so the posted values are read just like a query.
            std::string state = req.get_param_value("state");
            std::string action = req.get_param_value("action");
            // If cancelSso refuses the state, control falls through to the "Lien invalide" page at
            // the end, as it does for an action that is neither cancel nor approve.
            if (action == "cancel" && auth_.cancelSso(state)) {
                sendPage(res, 200,
                         SsoPages::result("Connexion annulée",
                                          "Vous pouvez fermer cet onglet. L'application reste "
                                          "déconnectée."));
                return;
            }
            if (action == "approve") {
                // The state is not checked separately here: approveSso decides, and a state it
                // does not accept comes back as Unknown.
                switch (auth_.approveSso(state)) {
                    case AuthService::SsoApproval::Approved:
                        sendPage(res, 200,
                                 SsoPages::result("Connexion réussie",
                                                  "Vous êtes connecté en tant que " +
                                                      auth_.demoUser().displayName +
                                                      ". Vous pouvez fermer cet onglet et "
                                                      "revenir dans Vorelune."));
                        return;
                    case AuthService::SsoApproval::WriteFailed:
                        sendPage(res, 500,
                                 SsoPages::result("Connexion impossible",
                                                  "Le serveur n'a pas pu enregistrer la "
                                                  "session. Réessayez."));
                        return;
                    case AuthService::SsoApproval::Unknown:
                        // Leaves the switch without an answer, so that the shared 400 page below
                        // is sent.
                        break;
                }
            }
            sendPage(res, 400,
                     SsoPages::result("Lien invalide",
                                      "Ce lien de connexion est invalide ou a expiré. "
                                      "Relancez la connexion depuis l'application."));
        },
        true);

    // Not under the envelope prefix: plain OAuth-style answers.
    route("POST", "/api/auth/refresh", Access::Public,
          [this](const httplib::Request& req, httplib::Response& res, const Principal&) {
              // Set before the first branch, so that error answers carry it as well as new tokens.
              res.set_header("Cache-Control", "no-store");
              // Tested before refreshUnavailable and so wins when both options are on. The answer
              // equals the one for a token that auth_ finds invalid, so a client takes the same
              // path in both cases.
              if (options_.rejectRefresh) {
                  http::sendJson(res, 401, {{"error", "invalid_grant"}});
                  return;
              }
              // A 503 lets a client tell a passing outage from a rejected token, which is a 401.
              if (options_.refreshUnavailable) {
                  http::sendJson(res, 503, {{"error", "temporarily_unavailable"}});
                  return;
              }
              auto body = http::jsonObjectBody(req);
              if (!body || !body->contains("refresh_token") ||
                  !(*body)["refresh_token"].is_string()) {
                  http::sendJson(res, 400,
                                 {{"error", "invalid_request"},
                                  {"error_description", "refresh_token is required"}});
                  return;
              }
              IssuedTokens tokens;
              // A failed write is a 500 and not a 401, since it says nothing against the refresh
              // token itself.
              switch (auth_.refresh((*body)["refresh_token"].get<std::string>(), &tokens)) {
                  case AuthService::RefreshOutcome::Ok:
                      http::sendJson(res, 200, tokensJson(tokens));
                      return;
                  case AuthService::RefreshOutcome::Invalid:
                      http::sendJson(res, 401, {{"error", "invalid_grant"}});
                      return;
                  case AuthService::RefreshOutcome::WriteFailed:
                      http::sendJson(res, 500, {{"error", "server_error"}});
                      return;
              }
          });
}

}  // namespace vorelune::demo
