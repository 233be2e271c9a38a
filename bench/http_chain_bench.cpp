// One GET through the client's whole interceptor chain against a bare
// QNetworkAccessManager GET of the same loopback URL: median latencies and
// their ratio (absolute times are noisy on shared machines; the ratio is not).

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench_stats.h"
#include "core/api/retry_interceptor.h"
#include "core/api/vorelune_interceptor.h"
#include "core/http/http_client.h"
#include "support/async.h"
#include "support/loopback_server.h"

using namespace vorelune;
using namespace vorelune::test;

namespace {

constexpr int kRequests = 1000;
const QString kPath = QStringLiteral("/api/vorelune/apps/v2/catalog/albums");

LoopbackServer* server = nullptr;
double chainMedianUs = 0;
double bareMedianUs = 0;

// Where the token interceptor will sit: it adds the bearer header.
class BearerStandIn final : public Interceptor {
public:
    QCoro::Task<InterceptorAction> onRequest(std::shared_ptr<RequestOptions> request) override {
        request->headers.set("Authorization", "Bearer bench-token");
        co_return InterceptorAction::next();
    }
};

std::shared_ptr<HttpClient> makeClient() {
    HttpClientOptions options;
    options.baseUrl = server->baseUrl();
    options.headers = {{"Accept", "application/json"}};
    options.connectTimeout = std::chrono::seconds(5);
    options.receiveTimeout = std::chrono::seconds(30);
    auto client = HttpClient::create(options);
    client->addInterceptor(std::make_shared<BearerStandIn>());
    client->addInterceptor(std::make_shared<RetryInterceptor>(*client));
    client->addInterceptor(std::make_shared<VoreluneInterceptor>([] {}));
    return client;
}

template <typename F>
double timed(F&& request) {
    const auto start = std::chrono::steady_clock::now();
    request();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count();
}

// The two kinds of request alternate so that both meet the same load on a
// shared machine; each keeps its own connection.
void BM_ChainVersusBareGet(benchmark::State& state) {
    auto client = makeClient();
    QNetworkAccessManager manager;
    const QUrl url(server->url(kPath));
    const auto chainGet = [&] {
        const HttpResponse answer = await(client->get(kPath));
        benchmark::DoNotOptimize(answer.data.size());
    };
    const auto bareGet = [&] {
        QNetworkReply* reply = manager.get(QNetworkRequest(url));
        processUntil([reply] { return reply->isFinished(); });
        benchmark::DoNotOptimize(reply->readAll().size());
        reply->deleteLater();
    };
    for (int i = 0; i < 20; ++i) {
        chainGet();  // connections set up, caches warm
        bareGet();
    }
    std::vector<double> chain;
    std::vector<double> bare;
    for (auto _ : state) {
        chain.push_back(timed(chainGet) * 1e6);
        bare.push_back(timed(bareGet) * 1e6);
        state.SetIterationTime((chain.back() + bare.back()) / 1e6);
    }
    chainMedianUs = bench::median(chain);
    bareMedianUs = bench::median(bare);
    state.counters["chain_median_us"] = chainMedianUs;
    state.counters["bare_median_us"] = bareMedianUs;
    state.counters["ratio"] = chainMedianUs / bareMedianUs;
}

BENCHMARK(BM_ChainVersusBareGet)
    ->Iterations(kRequests)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    LoopbackServer loopback;
    loopback.on(
        "GET", kPath,
        Reply::json({{"ok", true}, {"data", {{{"id", "a1"}, {"title", "Nuit"}, {"year", 2024}}}}}));
    server = &loopback;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (bareMedianUs > 0 && chainMedianUs > 0) {
        std::printf("median GET: chain %.1f us, bare QNetworkAccessManager %.1f us, ratio %.2f\n",
                    chainMedianUs, bareMedianUs, chainMedianUs / bareMedianUs);
    }
    server = nullptr;
    return 0;
}
