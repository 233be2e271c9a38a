/*
 * Turns one HTTP answer into a decision to stop, follow or fail. It keeps no state: the caller
 * counts the hops and passes the count in with each answer.
 */
#include "core/http/redirect_policy.h"

#include "core/utils/url_origin.h"

namespace vorelune {

bool isRedirectStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

RedirectStep decideRedirect(int status, const std::optional<QByteArray>& location,
                            const QByteArray& method, int hop, int maxRedirects,
                            const QUrl& current) {
    RedirectStep step;
    // A redirect status without a Location names no target, so it stands as the final answer.
    if (!isRedirectStatus(status) || !location) {
        return step;
    }
    // With maxRedirects 5, hops 0 to 4 may go on and hop 5 fails.
    if (hop >= maxRedirects) {
        step.action = RedirectStep::Action::Fail;
        step.message = QStringLiteral("too many redirects");
        return step;
    }
    // Location may be relative: "c" received at path /a/b leads to /a/c.
    const QUrl next = current.resolved(QUrl(QString::fromUtf8(*location), QUrl::TolerantMode));
    if (!isHttpUrl(next)) {
        step.action = RedirectStep::Action::Fail;
        step.message = QStringLiteral("redirect to an unsupported URL");
        return step;
    }
    step.action = RedirectStep::Action::Follow;
    step.url = next;
    step.method = method;
    // A PUT becomes a GET on 303 but stays a PUT with its body on 301; a HEAD stays a HEAD
    // throughout.
    if (status == 303 || ((status == 301 || status == 302) && method == "POST")) {
        if (method != "HEAD") {
            step.method = "GET";
        }
        step.keepBody = false;
    }
    return step;
}

}  // namespace vorelune
