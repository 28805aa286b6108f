// Connections of the local platform: the library's request parser and
// routing run over a socket stream of our own, which gives each request one
// deadline for all of its bytes and counts them as they arrive, so neither a
// slow client nor an endless chunked body can hold a worker or grow memory.

#include "tools/kestrune-yerel/yerel_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/kestrune-yerel/yerel.h"

namespace {

thread_local bool t_too_large = false;
thread_local bool t_close_after_reply = false;

double Monotonic() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + now.tv_nsec / 1e9;
}

// Waits for `events` until `deadline` (monotonic seconds): 1 ready, 0 not.
int WaitFor(int sock, short events, double deadline) {
    for (;;) {
        double left = deadline - Monotonic();
        if (left <= 0) return 0;
        struct pollfd entry{sock, events, 0};
        int ready = poll(&entry, 1, (int)(left * 1000) + 1);
        if (ready > 0) return 1;
        if (ready < 0 && errno != EINTR) return 0;
    }
}

void Address(const sockaddr_storage& storage, std::string* ip, int* port) {
    char text[INET6_ADDRSTRLEN] = "";
    *port = 0;
    if (storage.ss_family == AF_INET) {
        const auto* in = (const sockaddr_in*)&storage;
        inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        *port = ntohs(in->sin_port);
    } else if (storage.ss_family == AF_INET6) {
        const auto* in6 = (const sockaddr_in6*)&storage;
        inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
        *port = ntohs(in6->sin6_port);
    }
    *ip = text;
}

class LimitedStream : public httplib::Stream {
public:
    explicit LimitedStream(int sock) : sock_(sock) {}

    // A new request: its deadline and byte count start now.
    void BeginRequest() {
        deadline_ = Monotonic() + (double)YEREL_REQUEST_SECONDS;
        received_ = 0;
        t_too_large = false;
        t_close_after_reply = false;
    }
    // Bytes of the next request already read, or 0.
    bool HasBuffered() const { return offset_ < filled_; }

    bool is_readable() const override { return HasBuffered() || WaitFor(sock_, POLLIN, deadline_); }
    bool is_writable() const override { return WaitFor(sock_, POLLOUT, Monotonic() + CPPHTTPLIB_WRITE_TIMEOUT_SECOND); }

    ssize_t read(char* ptr, size_t size) override {
        if (size == 0) return 0;
        if (received_ >= (size_t)YEREL_MAX_REQUEST_BYTES) {
            t_too_large = true;
            return -1;
        }
        if (!HasBuffered()) {
            if (!WaitFor(sock_, POLLIN, deadline_)) return -1;
            ssize_t n;
            do n = recv(sock_, buffer_, sizeof buffer_, 0);
            while (n < 0 && errno == EINTR);
            if (n <= 0) return n;
            offset_ = 0;
            filled_ = (size_t)n;
        }
        size_t n = filled_ - offset_;
        if (n > size) n = size;
        if (n > (size_t)YEREL_MAX_REQUEST_BYTES - received_) n = (size_t)YEREL_MAX_REQUEST_BYTES - received_;
        memcpy(ptr, buffer_ + offset_, n);
        offset_ += n;
        received_ += n;
        return (ssize_t)n;
    }

    ssize_t write(const char* ptr, size_t size) override {
        size_t sent = 0;
        double deadline = Monotonic() + CPPHTTPLIB_WRITE_TIMEOUT_SECOND;
        while (sent < size) {
            if (!WaitFor(sock_, POLLOUT, deadline)) return -1;
            ssize_t n = send(sock_, ptr + sent, size - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return -1;
            sent += (size_t)n;
        }
        return (ssize_t)size;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage storage{};
        socklen_t length = sizeof storage;
        if (getpeername(sock_, (sockaddr*)&storage, &length) == 0) Address(storage, &ip, &port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage storage{};
        socklen_t length = sizeof storage;
        if (getsockname(sock_, (sockaddr*)&storage, &length) == 0) Address(storage, &ip, &port);
    }
    socket_t socket() const override { return sock_; }

private:
    int sock_;
    double deadline_ = 0;
    size_t received_ = 0;
    char buffer_[16384];
    size_t offset_ = 0, filled_ = 0;
};

// Closes after the reply has left: the write side ends first and what the
// client still sends is read and dropped for a moment, so the reply is not
// lost to a reset when a body was left unread.
void CloseGently(int sock, double seconds) {
    shutdown(sock, SHUT_WR);
    double deadline = Monotonic() + seconds;
    size_t dropped = 0;
    char scratch[16384];
    while (dropped < (size_t)YEREL_MAX_REQUEST_BYTES && WaitFor(sock, POLLIN, deadline)) {
        ssize_t n = recv(sock, scratch, sizeof scratch, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        dropped += (size_t)n;
    }
    close(sock);
}

void RefuseBusy(int sock) {
    std::string body = Yerel_ErrorBody("Bu adresten çok fazla bağlantı var: biraz sonra yeniden deneyin");
    std::string reply = "HTTP/1.1 429 Too Many Requests\r\nContent-Type: application/json; charset=utf-8\r\n"
                        "Retry-After: 1\r\nConnection: close\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\n\r\n" + body;
    send(sock, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    CloseGently(sock, 0.2);
}

}  // namespace

YerelHttpServer::YerelHttpServer() {
    new_task_queue = [] { return new httplib::ThreadPool(YEREL_WORKERS); };
    // Bodies announced with a length are refused before they are read.
    set_payload_max_length(YEREL_MAX_BODY_BYTES);
}

bool YerelHttpServer::process_and_close_socket(socket_t sock) {
    std::string ip;
    int port = 0;
    LimitedStream stream(sock);
    stream.get_remote_ip_and_port(ip, port);
    {
        std::lock_guard<std::mutex> guard(connections_lock_);
        int& open = connections_[ip];
        if (open >= YEREL_CONNECTIONS_PER_ADDRESS) {
            RefuseBusy(sock);
            return false;
        }
        open++;
    }
    bool ok = false;
    for (int count = CPPHTTPLIB_KEEPALIVE_MAX_COUNT; count > 0 && svr_sock_ != INVALID_SOCKET; count--) {
        if (!stream.HasBuffered() && !WaitFor(sock, POLLIN, Monotonic() + (double)YEREL_IDLE_SECONDS)) break;
        stream.BeginRequest();
        bool closed = false;
        ok = process_request(stream, count == 1, closed, nullptr);
        if (!ok || closed || t_too_large || t_close_after_reply) break;
    }
    CloseGently(sock, 1);
    {
        std::lock_guard<std::mutex> guard(connections_lock_);
        auto entry = connections_.find(ip);
        if (entry != connections_.end() && --entry->second <= 0) connections_.erase(entry);
    }
    return ok;
}

int YerelHttp_RequestTooLarge(void) { return t_too_large ? 1 : 0; }

void YerelHttp_CloseAfterReply(void) { t_close_after_reply = true; }

int YerelHttp_HostAllowed(const std::string& host, int port) {
    size_t colon = host.find(':');
    std::string name = host.substr(0, colon);
    if (name != "127.0.0.1" && strcasecmp(name.c_str(), "localhost") != 0) return 0;
    return colon == std::string::npos || host.substr(colon + 1) == std::to_string(port);
}

int YerelHttp_OriginAllowed(const std::string& origin, int port) {
    if (origin.empty()) return 1;
    if (origin.rfind("http://", 0) != 0) return 0;
    // An origin leaves out only the scheme's own port.
    std::string host = origin.substr(7);
    if (host.find(':') == std::string::npos) return port == 80 && YerelHttp_HostAllowed(host, port);
    return YerelHttp_HostAllowed(host, port);
}
