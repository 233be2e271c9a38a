// vorelune-demo-server: a complete local music server for demos and
// end-to-end tests. See --help.
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "demo_server.h"
#include "server_options.h"

using namespace vorelune::demo;

int main(int argc, char** argv) {
    ParsedOptions parsed = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (parsed.showHelp) {
        std::fputs(helpText().c_str(), stdout);
        return 0;
    }
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "vorelune-demo-server: %s (see --help)\n", parsed.error.c_str());
        return 2;
    }
    const ServerOptions& options = parsed.options;

    std::error_code ec;
    // A folder made here is private; an existing one keeps its permissions
    // (the files inside are private anyway).
    if (std::filesystem::create_directories(options.dataDir, ec)) {
        ::chmod(options.dataDir.c_str(), S_IRWXU);
    }
    if (ec || !std::filesystem::is_directory(options.dataDir)) {
        std::fprintf(stderr, "vorelune-demo-server: cannot use data folder %s\n",
                     options.dataDir.c_str());
        return 1;
    }

    // Signals go to one waiting thread instead of interrupting a worker; the
    // mask is inherited by every thread started after this point.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    DemoServer server(options);
    std::vector<std::string> warnings;
    bool loaded = server.load(&warnings);
    for (const auto& w : warnings) {
        std::fprintf(stderr, "vorelune-demo-server: warning: %s\n", w.c_str());
    }
    if (!loaded) {
        std::fprintf(stderr, "vorelune-demo-server: refusing to start over files it cannot keep\n");
        return 1;
    }
    int port = server.bind(options.port);
    if (port < 0) {
        std::fprintf(stderr, "vorelune-demo-server: cannot listen on 127.0.0.1:%d%s\n",
                     options.port, options.storePort ? " (or on the store port)" : "");
        return 1;
    }

    std::atomic<bool> signalled = false;
    std::atomic<bool> finished = false;
    std::thread waiter([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        if (finished) {
            return;  // woken by main after the server stopped on its own
        }
        signalled = true;
        server.stop();
        // The library lets idle keep-alive connections run out their timeout
        // before it returns. Every change is on disk as soon as it is answered,
        // so only the handlers still running are waited for.
        for (int i = 0; i < 500 && server.busyHandlers() > 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(0);
    });

    if (server.storePort() > 0) {
        // Printed first: whoever waits for the "listening" line then has both.
        std::printf("Update store on http://127.0.0.1:%d\n", server.storePort());
    }
    std::printf("Vorelune demo server listening on http://127.0.0.1:%d\n", port);
    std::printf(
        "Demo account: Camille Démo (sign in from the client; the browser page needs no "
        "password)\n");
    std::fflush(stdout);

    bool ok = server.run();
    finished = true;
    if (!signalled) {
        pthread_kill(waiter.native_handle(), SIGTERM);
    }
    waiter.join();
    return ok ? 0 : 1;
}
