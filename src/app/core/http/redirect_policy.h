#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>

namespace vorelune {

// 301, 302, 303, 307 and 308.
bool isRedirectStatus(int status);

// What to do with one answer when redirects are followed.
struct RedirectStep {
    enum class Action {
        Stop,    // not a redirect: this answer is the answer
        Follow,  // go on to `url` with `method`, the body kept or dropped
        Fail,    // a redirect that must not be followed; `message` says why
    };

    Action action = Action::Stop;
    QUrl url;
    QByteArray method;
    bool keepBody = true;
    QString message;
};

// Decides on an answer of `status` with its Location header (none when
// absent) to a request made with `method` (upper case) to `current`, after
// `hop` redirects already followed, `maxRedirects` allowed. As browsers do,
// 303, and 301 or 302 after a POST, continue as a GET without the body.
RedirectStep decideRedirect(int status, const std::optional<QByteArray>& location,
                            const QByteArray& method, int hop, int maxRedirects,
                            const QUrl& current);

}  // namespace vorelune
