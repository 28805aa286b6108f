#pragma once
// The HTTP side of the local platform: connections that cannot hold the
// server hostage. Every request has one deadline for its headers and body,
// every request's bytes are counted as they arrive (whatever the transfer
// encoding) and stop at the body cap, and one client address may keep only
// so many connections open at once.

#include <httplib.h>

#include <map>
#include <mutex>
#include <string>

enum {
    YEREL_MAX_BODY_BYTES = 4 * 1024 * 1024,
    // Room for the request line, the headers and a chunked body's size lines.
    YEREL_MAX_REQUEST_BYTES = YEREL_MAX_BODY_BYTES + 256 * 1024,
    YEREL_REQUEST_SECONDS = 10,     // headers and body of one request, together
    YEREL_IDLE_SECONDS = 5,         // between two requests of one connection
    YEREL_WORKERS = 32,             // requests served at once
    YEREL_CONNECTIONS_PER_ADDRESS = 16,
};

class YerelHttpServer : public httplib::Server {
public:
    YerelHttpServer();

private:
    bool process_and_close_socket(socket_t sock) override;

    std::mutex connections_lock_;
    std::map<std::string, int> connections_;  // open connections per client address
};

// 1 when this thread's request went past YEREL_MAX_REQUEST_BYTES (the reply
// then says the request is too large).
int YerelHttp_RequestTooLarge(void);
// Ends the connection after this reply (a refused request's unread body must
// not be taken for the next request).
void YerelHttp_CloseAfterReply(void);

// The names this server answers to: "127.0.0.1" and "localhost", each
// optionally followed by ":" and the server's port.
int YerelHttp_HostAllowed(const std::string& host, int port);
// A browser's Origin for a form sent from this server's own pages: empty (no
// browser) or "http://" followed by an allowed host with the port.
int YerelHttp_OriginAllowed(const std::string& origin, int port);
