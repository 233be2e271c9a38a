#pragma once

#include <functional>
#include <map>

namespace vorelune {

// Flow control of a streamed body (ResponseType::Stream), shared with the
// request through RequestOptions::valve. While it is held the exchange leaves
// what arrives in the reply, whose bounded read buffer then holds the server
// back; that silence is the consumer's, not the server's, so it does not count
// against the receive time-out. Releasing it hands over what waits at once.
// Event loop only, like the request itself.
class StreamValve {
public:
    void hold() { held_ = true; }
    void release();
    bool isHeld() const { return held_; }

    // Called on every release that follows a hold; returns an id for unsubscribe().
    int subscribe(std::function<void()> onRelease);
    void unsubscribe(int id);

private:
    bool held_ = false;
    int nextId_ = 0;
    std::map<int, std::function<void()>> listeners_;
};

}  // namespace vorelune
