/*
 * Runs the loopback servers the HTTP tests talk to, and the frame loop that waits on their
 * requests. The plain and TLS cpp-httplib servers start on first use through PlainServer and
 * TlsServer and live in one lazily allocated SharedServers. The global test environment deletes
 * that at the end, which stops and joins each server thread. TLS servers take their keys from one
 * set of certificates made once with OpenSSL: a test authority, plus one leaf for each
 * TlsCertificate value. RawServer answers fixed bytes on its own socket thread, and HttpTest::Run
 * sends a request and then runs WebRequest_Update until it is done.
 */
#include "tests/http/http_servers.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <map>

#include "online/http/http_backend_test_hook.h"

// ---- servers ----

LoopServer::~LoopServer() {
    // stop makes listen_after_bind return on the server thread, so the join can finish. A
    // LoopServer that was never started has neither a server nor a thread, and does nothing here.
    if (server) server->stop();
    if (thread.joinable()) thread.join();
}

std::string LoopServer::Url(const char* path, bool https) const {
    return std::string(https ? "https" : "http") + "://127.0.0.1:" + std::to_string(port) + path;
}

void StartLoopServer(LoopServer& loop, std::unique_ptr<httplib::Server> server) {
    loop.server = std::move(server);
    // Each idle kept-alive connection holds one thread.
    loop.server->new_task_queue = [] { return new httplib::ThreadPool(16); };
    // The high per-connection request limit stops the server from closing a kept-alive connection
    // after its default count.
    loop.server->set_keep_alive_max_count(100000);
    loop.server->set_tcp_nodelay(true);
    // Returns the port the system chose, or a negative value if binding failed. In that case
    // ASSERT_GT returns from this function before any thread starts.
    loop.port = loop.server->bind_to_any_port("127.0.0.1");
    ASSERT_GT(loop.port, 0);
    // The socket listens from here on, so requests wait in its backlog
    // until the loop runs.
    httplib::Server* raw = loop.server.get();
    // The thread holds a raw pointer, while loop.server owns the server. The destructor joins the
    // thread in its body, before the members are destroyed, so the server outlives the thread.
    loop.thread = std::thread([raw] { raw->listen_after_bind(); });
    // A stop before the loop runs would be lost and the join would hang.
    while (!raw->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The request as text: method, headers (as the server saw them), a blank
// line, the body.
static void Echo(const httplib::Request& request, httplib::Response& response) {
    std::string text = request.method + "\n";
    for (const auto& [name, value] : request.headers) {
        // httplib adds the connection's addresses and ports as headers. They change with every
        // connection, so leaving them out keeps the echoed text predictable.
        if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT") continue;
        text += name + ": " + value + "\n";
    }
    text += "\n" + request.body;
    response.set_content(text, "application/octet-stream");
}

static size_t NumberAt(const httplib::Request& request, int index) {
    // Parses the given regex capture; for /bytes/5, index 1 gives 5.
    return (size_t)std::stoull(request.matches[index].str());
}

static void AddRoutes(httplib::Server& server, bool https) {
    server.Get("/echo", Echo);
    server.Post("/echo", Echo);
    server.Put("/echo", Echo);
    server.Patch("/echo", Echo);
    server.Delete("/echo", Echo);
    server.Get(R"(/status/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
        response.status = (int)NumberAt(request, 1);
        response.set_content("status body", "application/octet-stream");
    });
    server.Get(R"(/bytes/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content(std::string(NumberAt(request, 1), 'x'), "application/octet-stream");
    });
    server.Get(R"(/chunked/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
        size_t total = NumberAt(request, 1);
        response.set_chunked_content_provider("application/octet-stream",
            [total, sent = (size_t)0](size_t, httplib::DataSink& sink) mutable {
                std::string piece(std::min<size_t>(65536, total - sent), 'y');
                sent += piece.size();
                sink.write(piece.data(), piece.size());
                if (sent == total) sink.done();
                return true;
            });
    });
    // Text is compressed by the server when the client accepts gzip.
    server.Get(R"(/text/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content(std::string(NumberAt(request, 1), 'a'), "text/plain");
    });
    server.Get("/twice", [](const httplib::Request&, httplib::Response& response) {
        // emplace adds a second header instead of replacing the first, so the reply carries the
        // name twice, differing only in case.
        response.headers.emplace("X-Twice", "first");
        response.headers.emplace("x-twice", "second");
        response.set_content("ok", "application/octet-stream");
    });
    server.Get("/redirect", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("/echo", 302);
    });
    if (https) {
        // /hop/N redirects N times before answering.
        server.Get(R"(/hop/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
            // /hop/3 redirects to /hop/2, /hop/1 and then /hop/0, and only /hop/0 returns a body,
            // so N is the number of redirects before the answer.
            size_t left = NumberAt(request, 1);
            if (left == 0) response.set_content("arrived", "application/octet-stream");
            else response.set_redirect("/hop/" + std::to_string(left - 1), 302);
        });
        server.Get("/to-http", [](const httplib::Request&, httplib::Response& response) {
            // Sends an HTTPS request on to the plain server's /echo, starting that server if it is
            // not running yet.
            response.set_redirect(PlainServer().Url("/echo", false), 302);
        });
    }
}

// ---- certificates ----

namespace {

// keys and certificates are indexed by TlsCertificate. authority_pem is the authority's
// certificate as PEM text.
struct Certificates {
    EVP_PKEY* authority_key = nullptr;
    X509* authority = nullptr;
    std::string authority_pem;
    EVP_PKEY* keys[TLS_COUNT] = {};
    X509* certificates[TLS_COUNT] = {};
};

void AddExtension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Giving the issuer as well as the subject lets "keyid:always" take the authority key
    // identifier from the issuer. For a self-signed certificate, the two are the same object.
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    // ASSERT_NE returns only from this helper, so a failed extension records a failure and the
    // certificate is signed without it.
    ASSERT_NE(extension, nullptr) << value;
    X509_add_ext(certificate, extension, -1);
    // X509_add_ext keeps its own copy, so the local extension is freed here.
    X509_EXTENSION_free(extension);
}

// A certificate valid from `from_days` to `to_days` (relative to now), signed
// by the issuer (itself when null).
X509* MakeCertificate(EVP_PKEY* key, const char* common_name, const char* alt_names, X509* issuer,
                      EVP_PKEY* issuer_key, long from_days, long to_days, bool authority) {
    // A static counter gives each certificate made in the run its own serial number, starting at
    // 1.
    static long serial = 1;
    X509* certificate = X509_new();
    // The value 2 means X.509 version 3, which extensions require.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial++);
    // Validity is set in seconds from now. A from_days of -30 and a to_days of -1 give a
    // certificate that expired a day ago.
    X509_gmtime_adj(X509_getm_notBefore(certificate), from_days * 86400);
    X509_gmtime_adj(X509_getm_notAfter(certificate), to_days * 86400);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, (const unsigned char*)common_name, -1, -1, 0);
    // With no issuer, the subject name is also the issuer name, so the certificate is self-signed
    // in name as well as in signature.
    X509_set_issuer_name(certificate, issuer ? X509_get_subject_name(issuer) : name);
    X509* signer = issuer ? issuer : certificate;
    AddExtension(certificate, signer, NID_subject_key_identifier, "hash");
    if (authority) {
        AddExtension(certificate, signer, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(certificate, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        AddExtension(certificate, signer, NID_basic_constraints, "critical,CA:FALSE");
        AddExtension(certificate, signer, NID_subject_alt_name, alt_names);
        if (issuer) AddExtension(certificate, signer, NID_authority_key_identifier, "keyid:always");
    }
    X509_sign(certificate, issuer_key ? issuer_key : key, EVP_sha256());
    return certificate;
}

Certificates& TestCertificates() {
    // The lambda runs only on the first call. The Certificates it allocates last for the whole
    // run, so every TLS server and the trust hook see the same authority.
    static Certificates* made = [] {
        Certificates* c = new Certificates;
        c->authority_key = EVP_EC_gen("P-256");
        c->authority = MakeCertificate(c->authority_key, "KST Test Authority", nullptr, nullptr, nullptr, -1, 30, true);
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(bio, c->authority);
        char* data = nullptr;
        // The memory BIO's data is not terminated, so the length is taken with it and the text is
        // copied before BIO_free.
        long length = BIO_get_mem_data(bio, &data);
        c->authority_pem.assign(data, (size_t)length);
        BIO_free(bio);
        const char* this_machine = "DNS:localhost,IP:127.0.0.1,IP:::1";
        const char* elsewhere = "DNS:elsewhere.example";
        // The rows must follow the TlsCertificate order, because servers look up keys and
        // certificates by that value. Expired rows run from 30 days ago to one day ago.
        struct Plan {
            const char* names;
            long from, to;
            bool self_signed;
        } plans[TLS_COUNT] = {
            {this_machine, -1, 30, false},
            {this_machine, -30, -1, false},
            {elsewhere, -1, 30, false},
            {elsewhere, -30, -1, false},
            {this_machine, -1, 30, true},
        };
        for (int i = 0; i < TLS_COUNT; i++) {
            c->keys[i] = EVP_EC_gen("P-256");
            // The self-signed row is signed with its own key; every other row is signed by the
            // authority.
            c->certificates[i] = plans[i].self_signed
                ? MakeCertificate(c->keys[i], "localhost", plans[i].names, nullptr, nullptr, plans[i].from, plans[i].to, false)
                : MakeCertificate(c->keys[i], "localhost", plans[i].names, c->authority, c->authority_key, plans[i].from,
                                  plans[i].to, false);
        }
        return c;
    }();
    return *made;
}

struct SharedServers {
    LoopServer plain;
    LoopServer tls[TLS_COUNT];
};

SharedServers* g_servers = nullptr;

SharedServers& Servers() {
    if (!g_servers) g_servers = new SharedServers;
    return *g_servers;
}

// Stops the servers after the last test.
class ServerEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        // Deleting runs each LoopServer destructor, which stops and joins any server that was
        // started.
        delete g_servers;
        g_servers = nullptr;
    }
};

::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new ServerEnvironment);

}  // namespace

const std::string& TestAuthorityPem() { return TestCertificates().authority_pem; }

LoopServer& PlainServer() {
    LoopServer& loop = Servers().plain;
    // Only the first call builds and starts the server; later calls return the same running server
    // and port.
    if (!loop.server) {
        auto server = std::make_unique<httplib::Server>();
        AddRoutes(*server, false);
        StartLoopServer(loop, std::move(server));
    }
    return loop;
}

LoopServer& TlsServer(TlsCertificate which) {
    LoopServer& loop = Servers().tls[which];
    if (!loop.server) {
        Certificates& c = TestCertificates();
        // The leaf chosen by `which` is served, so TLS_EXPIRED presents the certificate whose
        // validity ended a day ago.
        auto server = std::make_unique<httplib::SSLServer>(c.certificates[which], c.keys[which]);
        EXPECT_TRUE(server->is_valid());
        AddRoutes(*server, true);
        StartLoopServer(loop, std::move(server));
        // Only this hook makes the client trust the test authority.
        HttpBackend_TrustTestAuthority(c.authority_pem.c_str());
    }
    return loop;
}

// ---- raw server ----

RawServer::RawServer(std::string reply_bytes, bool close_connection)
    : reply(std::move(reply_bytes)), close_after(close_connection) {
    // Binding port 0 of the loopback address lets the system choose a free port, which getsockname
    // then reads back.
    listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, (sockaddr*)&address, sizeof address);
    listen(listener, 16);
    socklen_t length = sizeof address;
    getsockname(listener, (sockaddr*)&address, &length);
    port = ntohs(address.sin_port);
    thread = std::thread([this] {
        while (!stop.load()) {
            pollfd wait{listener, POLLIN, 0};
            // The 20 ms poll timeout lets the thread notice stop within about 20 ms, even when no
            // client connects.
            if (poll(&wait, 1, 20) <= 0) continue;
            int connection = accept(listener, nullptr, nullptr);
            if (connection < 0) continue;
            // For the silent server, the connection is held open and never read, so the client
            // waits for a reply that does not come.
            if (reply.empty() && !close_after) {
                held.push_back(connection);
                continue;
            }
            // Read the request's header block, then answer.
            std::string request;
            char buffer[4096];
            // Reads until the blank line that ends the header block, until the peer closes, or
            // until stop is set. A body sent after the headers is not waited for.
            while (request.find("\r\n\r\n") == std::string::npos && !stop.load()) {
                pollfd readable{connection, POLLIN, 0};
                if (poll(&readable, 1, 20) <= 0) continue;
                ssize_t got = recv(connection, buffer, sizeof buffer, 0);
                if (got <= 0) break;
                request.append(buffer, (size_t)got);
            }
            {
                // The test thread reads last_request through LastRequest, so it is replaced under
                // the lock.
                std::lock_guard<std::mutex> hold(lock);
                last_request = request;
            }
            // The reply is written in one call whatever the request was; (void)! discards the
            // result without an unused-result warning.
            if (!reply.empty()) (void)!write(connection, reply.data(), reply.size());
            if (close_after) close(connection);
            else held.push_back(connection);
        }
    });
}

RawServer::~RawServer() {
    stop.store(true);
    // Only the server thread touches held until this join, so it is read afterwards without the
    // lock.
    thread.join();
    for (int connection : held) close(connection);
    close(listener);
}

std::string RawServer::LastRequest() {
    std::lock_guard<std::mutex> hold(lock);
    return last_request;
}

std::string RawServer::Url(const char* path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }

// ---- fixture ----

void HttpTest::Wait(WebRequest* request) {
    // The deadline limits a request that never finishes to about 60 seconds, running one frame
    // roughly every millisecond.
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!WebRequest_IsDone(request) && std::chrono::steady_clock::now() < give_up) {
        WebRequest_Update(&app);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One more frame runs after the loop, whether the request finished or the deadline passed.
    WebRequest_Update(&app);
}

WebRequest* HttpTest::Run(WebRequest* request) {
    // Returns the same request, so a test can send it and inspect it in one expression.
    WebRequest_Send(request);
    Wait(request);
    return request;
}
