#pragma once
// The HTTP side of the local platform: connections that cannot hold the
// server hostage. A connection waits in a lobby, without a worker, until one
// whole request has arrived (headers and body, within one deadline and a byte
// cap counted as the bytes arrive, whatever the transfer encoding); only then
// does a worker answer it, from memory. When the lobby is full, the
// connections that have waited longest make room for new ones.

#include <httplib.h>

#include <memory>
#include <string>

enum {
    YEREL_MAX_BODY_BYTES = 4 * 1024 * 1024,
    // Room for the request line, the headers and a chunked body's size lines.
    YEREL_MAX_REQUEST_BYTES = YEREL_MAX_BODY_BYTES + 256 * 1024,
    YEREL_REQUEST_SECONDS = 10,  // headers and body of one request, together
    YEREL_IDLE_SECONDS = 5,      // between two requests of one connection
    YEREL_WORKERS = 32,          // requests answered at once
    // Connections kept at once, and the bytes of unfinished requests they
    // hold together; past either, the longest waiting ones are closed.
    YEREL_MAX_CONNECTIONS = 256,
    YEREL_MAX_WAITING_BYTES = 64 * 1024 * 1024,
    // A reply the socket does not take at once waits in the lobby, without a
    // worker, until the client reads it: this long at most, and this many
    // bytes of all such replies together (past it, the longest waiting is
    // cut off).
    YEREL_REPLY_SECONDS = 30,
    YEREL_MAX_UNSENT_BYTES = 64 * 1024 * 1024,
    // The send buffer asked for each connection's socket (the system keeps
    // twice this): without it the system grows it to megabytes for a client
    // that does not read, beyond the cap above.
    YEREL_SEND_BUFFER_BYTES = 64 * 1024,
};

struct YerelLobby;

class YerelHttpServer : public httplib::Server {
public:
    YerelHttpServer();
    ~YerelHttpServer() override;

    // After binding: a deep queue of connections not yet accepted, so a
    // burst of them is not dropped (and retried a second later) by the system.
    void DeepenQueue();

    // A worker answers the whole request at the head of `bytes` (and any
    // after it, while the connection is kept); the connection then goes back
    // to the lobby or is closed.
    void Answer(int sock, std::string bytes, int served, bool peer_closed);

private:
    bool process_and_close_socket(socket_t sock) override;

    std::unique_ptr<YerelLobby> lobby_;
};

// 1 when this thread's request went past YEREL_MAX_REQUEST_BYTES (the reply
// then says the request is too large).
int YerelHttp_RequestTooLarge(void);
// Ends the connection after this reply, and says so in it (a refused
// request's unread bytes must not be taken for the next request).
void YerelHttp_CloseAfterReply(httplib::Response& response);

// The names this server answers to: "127.0.0.1" and "localhost", each
// optionally followed by ":" and the server's port.
int YerelHttp_HostAllowed(const std::string& host, int port);
// 1 when the request's body is sent as it is: no Content-Encoding other
// than "identity".
int YerelHttp_EncodingAllowed(const httplib::Request& request);
// 1 when a Content-Type names JSON: "application/json", with or without
// parameters (a browser's page cannot send it to another site unasked).
int YerelHttp_JsonType(const std::string& content_type);
// A browser's Origin for a form sent from this server's own pages: empty (no
// browser) or "http://" followed by an allowed host with the port.
int YerelHttp_OriginAllowed(const std::string& origin, int port);
