/*
 * Builds the HTML of the browser sign-in as strings, keeping no state between calls. The sign-in
 * form and the message page each assemble a body fragment, then hand it to one shared shell that
 * adds the head, the styles and the closing tags. Values from callers are escaped on their way
 * into the markup, and a new one needs the same treatment.
 */
#include "sso_pages.h"

#include "http_glue.h"

namespace vorelune::demo {

namespace {

// The title is escaped here, but the body goes in as it stands because it is already markup.
// Callers must escape the values they place in it.
std::string page(const std::string& title, const std::string& body) {
    return R"(<!DOCTYPE html>
<html lang="fr">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>)" + http::htmlEscape(title) +
           R"( · Vorelune</title>
<style>
  body { margin: 0; min-height: 100vh; display: flex; align-items: center; justify-content: center;
         background: linear-gradient(135deg, #07101e, #1b1340); color: #f4f2ff;
         font-family: system-ui, -apple-system, "Segoe UI", sans-serif; }
  main { width: min(420px, 90vw); padding: 32px; border-radius: 20px; background: #152033;
         box-shadow: 0 20px 60px rgba(0, 0, 0, .45); }
  h1 { margin: 0 0 8px; font-size: 1.5rem; }
  p { line-height: 1.5; color: #c9c4e8; }
  .account { display: flex; gap: 14px; align-items: center; margin: 24px 0; padding: 14px;
             border-radius: 14px; background: #0d1727; }
  .avatar { width: 48px; height: 48px; border-radius: 50%; display: grid; place-items: center;
            background: #a78bfa; color: #07101e; font-weight: 700; font-size: 1.2rem; }
  .name { font-weight: 600; }
  .email { color: #9c96c4; font-size: .9rem; }
  .actions { display: flex; gap: 12px; }
  button { flex: 1; padding: 12px 16px; border: 0; border-radius: 12px; font-size: 1rem;
           cursor: pointer; }
  .primary { background: #a78bfa; color: #07101e; font-weight: 700; }
  .secondary { background: transparent; color: #c9c4e8; border: 1px solid #3a4660; }
  .badge { display: inline-block; margin-bottom: 12px; padding: 2px 10px; border-radius: 999px;
           background: #67d7f0; color: #07101e; font-size: .8rem; font-weight: 700; }
</style>
</head>
<body>
<main>
)" + body + R"(
</main>
</body>
</html>
)";
}

}  // namespace

std::string SsoPages::signIn(const std::string& state, const DemoUser& user) {
    // The first letter, whole even when it takes several bytes in UTF-8.
    size_t letter = user.displayName.empty() ? 0 : 1;
    // UTF-8 continuation bytes have 10 as their top two bits, which the 0xC0 mask tests. For
    // "Élise", stored as C3 89 6C and so on, the count starts at 1, passes over 89 and stops at 2.
    while (letter < user.displayName.size() && (user.displayName[letter] & 0xC0) == 0x80) {
        ++letter;
    }
    std::string initial = letter == 0 ? "?" : user.displayName.substr(0, letter);
    // The state sits in a hidden field so that it comes back with the POST. Both buttons are named
    // "action", and the browser sends only the value of the one pressed.
    std::string body = R"(<span class="badge">Serveur de démonstration</span>
<h1>Connexion à Vorelune</h1>
<p>Aucun mot de passe n'est demandé : ce serveur local n'a qu'un compte de démonstration.</p>
<div class="account">
  <div class="avatar" aria-hidden="true">)" +
                       http::htmlEscape(initial) + R"(</div>
  <div>
    <div class="name">)" +
                       http::htmlEscape(user.displayName) +
                       R"(</div>
    <div class="email">)" +
                       http::htmlEscape(user.email) +
                       R"(</div>
  </div>
</div>
<form method="post" action=")" +
                       std::string(kAuthorizePath) +
                       R"(">
  <input type="hidden" name="state" value=")" +
                       http::htmlEscape(state) + R"(">
  <div class="actions">
    <button class="secondary" type="submit" name="action" value="cancel">Annuler</button>
    <button class="primary" type="submit" name="action" value="approve" autofocus>Se connecter</button>
  </div>
</form>)";
    return page("Connexion", body);
}

// The title is passed on unescaped because the shell escapes it; doing it twice would show "&" as
// "&amp;" in the browser tab.
std::string SsoPages::result(const std::string& title, const std::string& message) {
    return page(title, "<span class=\"badge\">Serveur de démonstration</span>\n<h1>" +
                           http::htmlEscape(title) + "</h1>\n<p>" + http::htmlEscape(message) +
                           "</p>");
}

}  // namespace vorelune::demo
