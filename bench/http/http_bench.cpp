// 2,000 small GETs to a loopback server through WebRequest (create, send,
// update until done, dispose), one at a time and with 4 in flight, against a
// plain libcurl easy loop that reuses one handle. Prints ours / easy (medians
// of interleaved repetitions).
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/bench_support.h"
#include "core/app.h"
#include "online/http/web_request.h"

namespace {

const int REQUESTS = 2000;

// Loopback server that answers GET /small with a short body. It runs on its own thread for the
// whole program.
struct Server {
    httplib::Server server;
    std::thread thread;
    std::string address;
    Server() {
        // The high limit stops the server from closing a kept-alive connection partway through a
        // run of 2,000 requests.
        server.set_keep_alive_max_count(1000000);
        server.set_tcp_nodelay(true);  // headers and body go out as two writes
        server.Get("/small", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("small reply", "application/octet-stream");
        });
        // Binding to any port picks a free port on 127.0.0.1. The URL is built from that port
        // before the listening thread starts.
        int port = server.bind_to_any_port("127.0.0.1");
        address = "http://127.0.0.1:" + std::to_string(port) + "/small";
        thread = std::thread([this] { server.listen_after_bind(); });
    }
    ~Server() {
        // stop makes listen_after_bind return, so the join does not block.
        server.stop();
        thread.join();
    }
};

Server* g_server = nullptr;

void CheckDone(benchmark::State& state, WebRequest* request) {
    // A failed request marks the run as errored with the request's own message, but the loop keeps
    // running.
    if (WebRequest_Result(request) != WEBREQUEST_SUCCESS) state.SkipWithError(WebRequest_Error(request));
}

// Keeps up to in_flight requests running; the running array caps this at 8. Each pass refills
// empty slots while fewer than 2,000 have started, then disposes of finished requests and frees
// their slots. With 4 in flight, the first pass starts 4, later passes refill the slots emptied
// before, and the last passes only drain.
void Ours(benchmark::State& state, int in_flight) {
    App app{};
    const char* address = g_server->address.c_str();
    for (auto _ : state) {
        WebRequest* running[8] = {};
        int started = 0, finished = 0;
        while (finished < REQUESTS) {
            for (int slot = 0; slot < in_flight; slot++) {
                if (!running[slot] && started < REQUESTS) {
                    running[slot] = WebRequest_Get(&app, address);
                    WebRequest_Send(running[slot]);
                    started++;
                }
            }
            WebRequest_Update(&app);
            std::this_thread::yield();  // lets the worker and the server run on a busy machine
            for (int slot = 0; slot < in_flight; slot++) {
                if (running[slot] && WebRequest_IsDone(running[slot])) {
                    CheckDone(state, running[slot]);
                    WebRequest_Dispose(running[slot]);
                    running[slot] = nullptr;
                    finished++;
                }
            }
        }
    }
    // Runs once after all iterations, on the same App that every request used.
    WebRequest_Shutdown(&app);
}

// Returning the full size tells libcurl that every byte was accepted; the reply itself is thrown
// away.
size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

void Easy(benchmark::State& state) {
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, g_server->address.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Discard);
    // An empty proxy string makes libcurl ignore proxy settings from the environment, so requests
    // go straight to loopback.
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    for (auto _ : state) {
        for (int i = 0; i < REQUESTS; i++) {
            if (curl_easy_perform(easy) != CURLE_OK) state.SkipWithError("easy transfer failed");
        }
    }
    curl_easy_cleanup(easy);
}

}  // namespace

int main(int argc, char** argv) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    g_server = new Server;
    // The integer after the function is passed to Ours as in_flight.
    benchmark::RegisterBenchmark("webrequest/sequential", Ours, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("webrequest/4_in_flight", Ours, 4)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("curl_easy/sequential", Easy)->Unit(benchmark::kMillisecond)->UseRealTime();
    // Loopback timings swing with the machine's load: interleaved repetitions
    // give each side the same conditions (the caller's flags still win).
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    char repetitions[] = "--benchmark_repetitions=7";
    char aggregates[] = "--benchmark_report_aggregates_only=true";
    // The defaults go right after the program name, ahead of every flag the caller passed.
    args.insert(args.begin() + 1, {interleave, repetitions, aggregates});
    int count = (int)args.size();
    benchmark::Initialize(&count, args.data());
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // UseRealTime adds the /real_time suffix to run names, so the lookups must include it.
    auto easy = reporter.times.find("curl_easy/sequential/real_time");
    printf("\nTime ratio (ours / curl easy loop; below 1.0 means ours is faster):\n");
    for (const char* name : {"webrequest/sequential/real_time", "webrequest/4_in_flight/real_time"}) {
        auto ours = reporter.times.find(name);
        if (ours != reporter.times.end() && easy != reporter.times.end()) {
            printf("  %-34s %.2f\n", name, ours->second / easy->second);
        }
    }
    benchmark::Shutdown();
    // Deleting the server stops its thread through the destructor.
    delete g_server;
    return 0;
}
