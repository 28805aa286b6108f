// Connections of the local platform. A lobby thread watches every
// connection that has no whole request yet, gathers each request's bytes
// within one deadline and a byte cap, and hands a whole request to a worker;
// the library's parser and routing then read it from memory, so no worker
// ever waits on a client. A connection between requests waits in the lobby
// too. When the lobby holds too many connections or bytes, those that have
// waited longest are closed: a slow or idle client never locks others out.

#include "tools/kestrune-yerel/yerel_http.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "tools/kestrune-yerel/yerel.h"

namespace {

// Headers longer than this are not waited for: the parser refuses them.
const size_t kMaxHeadBytes = 64 * 1024;
// A closed connection's late bytes are read and dropped this long, and up to
// this many (a refused body of twice the cap), so its last reply is not lost
// to a reset.
const double kDrainSeconds = 1;
const size_t kDrainBytes = 2 * (size_t)YEREL_MAX_REQUEST_BYTES;

thread_local bool t_too_large = false;
thread_local bool t_close_after_reply = false;

double Monotonic() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + now.tv_nsec / 1e9;
}

// Sends what the socket takes now of `first` and then `second`, in one call
// where it takes them all, without waiting: the bytes sent, or -1 when the
// client is gone.
ssize_t SendNow(int sock, const char* first, size_t first_size, const char* second = nullptr, size_t second_size = 0) {
    size_t sent = 0, size = first_size + second_size;
    while (sent < size) {
        iovec parts[2];
        size_t count = 0;
        if (sent < first_size) parts[count++] = iovec{(void*)(first + sent), first_size - sent};
        size_t into_second = sent > first_size ? sent - first_size : 0;
        if (into_second < second_size) parts[count++] = iovec{(void*)(second + into_second), second_size - into_second};
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = count;
        ssize_t n = sendmsg(sock, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n <= 0) return -1;
        sent += (size_t)n;
    }
    return (ssize_t)sent;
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

// A request's bytes from memory: the lobby received them before a worker
// took the connection, so reading never waits on the client. The end of the
// bytes reads as the end of the connection. Writing never waits either: what
// the socket does not take at once is kept, and the lobby sends it as the
// client reads. A reply's pieces (its head, then its body) are gathered and
// sent together: a body sent apart from its head would wait for the
// client's acknowledgement of the head, tens of milliseconds on a kept
// connection.
class BufferedStream : public httplib::Stream {
public:
    BufferedStream(int sock, std::string bytes) : sock_(sock), bytes_(std::move(bytes)) {}

    // A new request: its byte count starts now.
    void BeginRequest() {
        received_ = 0;
        t_too_large = false;
        t_close_after_reply = false;
    }
    // The bytes after what the request took (the next request's).
    std::string Rest() const { return bytes_.substr(offset_); }

    bool is_readable() const override { return offset_ < bytes_.size(); }
    bool is_writable() const override { return true; }
    // The reply's bytes the socket has not taken yet.
    std::string TakeUnsent() { return std::move(unsent_); }

    ssize_t read(char* ptr, size_t size) override {
        if (size == 0) return 0;
        if (received_ >= (size_t)YEREL_MAX_REQUEST_BYTES) {
            t_too_large = true;
            return -1;
        }
        size_t n = std::min(size, bytes_.size() - offset_);
        n = std::min(n, (size_t)YEREL_MAX_REQUEST_BYTES - received_);
        memcpy(ptr, bytes_.data() + offset_, n);
        offset_ += n;
        received_ += n;
        return (ssize_t)n;
    }

    ssize_t write(const char* ptr, size_t size) override {
        // Bytes go out in order: once some wait, the rest waits behind them.
        if (!unsent_.empty()) {
            unsent_.append(ptr, size);
            return (ssize_t)size;
        }
        // A piece that would take the gathered bytes past the socket's send
        // buffer goes out at once, in one call with them (not copied).
        if (gathered_.size() + size <= (size_t)YEREL_SEND_BUFFER_BYTES) {
            gathered_.append(ptr, size);
            return (ssize_t)size;
        }
        return SendGathered(ptr, size) ? (ssize_t)size : -1;
    }
    // The reply is written: what is gathered goes out. 0 when the client is gone.
    int Finish() { return gathered_.empty() || SendGathered(nullptr, 0) ? 1 : 0; }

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
    std::string bytes_;
    size_t offset_ = 0;
    size_t received_ = 0;
    std::string unsent_;
    std::string gathered_;  // the reply's bytes not handed to the socket yet

    // Sends the gathered bytes and then `ptr`; what the socket does not take is kept.
    bool SendGathered(const char* ptr, size_t size) {
        ssize_t sent = SendNow(sock_, gathered_.data(), gathered_.size(), ptr, size);
        if (sent < 0) return false;
        size_t from_gathered = std::min((size_t)sent, gathered_.size());
        unsent_.append(gathered_, from_gathered, std::string::npos);
        size_t from_ptr = (size_t)sent - from_gathered;
        if (from_ptr < size) unsent_.append(ptr + from_ptr, size - from_ptr);
        gathered_.clear();
        return true;
    }
};

// The accepted connection goes straight to the lobby, on the accepting thread.
class HandOver : public httplib::TaskQueue {
public:
    void enqueue(std::function<void()> fn) override { fn(); }
    void shutdown() override {}
};

// A short reply of our own with the connection closing after it; sent only
// if the socket takes it at once.
void SendRefusal(int sock, int status, const char* reason, const std::string& text) {
    std::string body = Yerel_ErrorBody(text);
    std::string reply = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                        "\r\nContent-Type: application/json; charset=utf-8\r\nConnection: close\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\n\r\n" + body;
    send(sock, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

enum { FRAME_MORE, FRAME_WHOLE, FRAME_HAND_OVER };
enum { BODY_NONE, BODY_LENGTH, BODY_CHUNKED };

std::string Trimmed(const std::string& text) {
    size_t start = text.find_first_not_of(" \t"), end = text.find_last_not_of(" \t");
    return start == std::string::npos ? std::string() : text.substr(start, end - start + 1);
}

}  // namespace

// One connection without a worker: a request on its way, or the wait
// between two, or a reply the client has not read yet, or the last moments
// of a closed one.
struct YerelWaiting {
    int sock = -1;
    std::string bytes;  // received and not answered yet
    std::string unsent;     // the last reply's bytes the client has not all taken
    size_t unsent_at = 0;   // how far the client took them
    bool close_when_sent = false;
    double began = 0;   // when this wait began
    double deadline = 0;
    bool idle = true;       // no byte of the next request yet
    bool draining = false;  // closed for us: what comes is dropped
    bool peer_closed = false;
    bool continued = false;  // "100 Continue" sent
    int served = 0;          // requests answered on it
    size_t dropped = 0;
    bool fresh = true;       // bytes came since the request was last looked at
    size_t scanned = 0;      // bytes searched for the end of the headers
    // What is known of the request at the head of `bytes`, read the way the
    // library will read it.
    size_t body_at = 0;  // 0 while the headers are incomplete
    int body_kind = BODY_NONE;
    size_t body_end = 0;  // BODY_LENGTH
    size_t chunk_at = 0;  // BODY_CHUNKED: the next size line
    bool wants_continue = false;
    size_t expect_at = 0, expect_end = 0;  // the Expect header's line
};

struct YerelLobby {
    YerelHttpServer* server = nullptr;
    std::mutex lock;
    std::vector<YerelWaiting> arrivals;  // for the lobby thread
    int busy = 0;                        // connections with a worker
    bool stopping = false;
    int wake[2] = {-1, -1};
    std::thread thread;
    std::unique_ptr<httplib::ThreadPool> workers;
    // The lobby thread's own.
    std::vector<YerelWaiting> waiting;
    size_t waiting_bytes = 0;
    size_t unsent_bytes = 0;
};

namespace {

void Wake(YerelLobby* lobby) {
    char byte = 1;
    ssize_t ignored = write(lobby->wake[1], &byte, 1);
    (void)ignored;
}

void Arrive(YerelLobby* lobby, YerelWaiting connection) {
    {
        std::lock_guard<std::mutex> guard(lobby->lock);
        lobby->arrivals.push_back(std::move(connection));
    }
    Wake(lobby);
}

void Drop(YerelLobby* lobby, YerelWaiting& connection) {
    if (connection.sock >= 0) close(connection.sock);
    connection.sock = -1;
    lobby->waiting_bytes -= connection.bytes.size();
    connection.bytes.clear();
    lobby->unsent_bytes -= connection.unsent.size() - connection.unsent_at;
    connection.unsent.clear();
    connection.unsent_at = 0;
}

// The connection is closed for us: the write side ends now, and what the
// client still sends is read and dropped for a moment.
void StartDraining(YerelLobby* lobby, YerelWaiting& connection, double now) {
    shutdown(connection.sock, SHUT_WR);
    lobby->waiting_bytes -= connection.bytes.size();
    connection.bytes.clear();
    connection.draining = true;
    connection.deadline = now + kDrainSeconds;
}

// Reads the head of the request: where its body begins and how it ends.
int FrameHead(YerelWaiting& c) {
    size_t end = c.bytes.find("\r\n\r\n", c.scanned > 3 ? c.scanned - 3 : 0);
    c.scanned = c.bytes.size();
    if (end == std::string::npos) return c.bytes.size() > kMaxHeadBytes ? FRAME_HAND_OVER : FRAME_MORE;
    c.body_at = end + 4;
    size_t line_end = c.bytes.find("\r\n");
    std::string method = c.bytes.substr(0, std::min(c.bytes.find(' '), line_end));
    std::string encoding, length, expect;
    bool has_encoding = false, has_length = false, has_expect = false;
    for (size_t at = line_end + 2; at < end;) {
        size_t next = c.bytes.find("\r\n", at);
        std::string line = c.bytes.substr(at, next - at);
        size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::string name = line.substr(0, colon), value = Trimmed(line.substr(colon + 1));
            if (!has_encoding && strcasecmp(name.c_str(), "Transfer-Encoding") == 0) {
                encoding = value;
                has_encoding = true;
            } else if (!has_length && strcasecmp(name.c_str(), "Content-Length") == 0) {
                length = value;
                has_length = true;
            } else if (!has_expect && strcasecmp(name.c_str(), "Expect") == 0) {
                expect = value;
                has_expect = true;
                c.expect_at = at;
                c.expect_end = next + 2;
            }
        }
        at = next + 2;
    }
    // The library reads a body only for these methods.
    static const char* const with_body[] = {"POST", "PUT", "PATCH", "PRI", "DELETE"};
    bool reads_body = false;
    for (const char* name : with_body) reads_body = reads_body || method == name;
    if (!reads_body) return FRAME_WHOLE;
    c.wants_continue = has_expect && strcasecmp(expect.c_str(), "100-continue") == 0;
    if (has_encoding && strcasecmp(encoding.c_str(), "chunked") == 0) {
        c.body_kind = BODY_CHUNKED;
        c.chunk_at = c.body_at;
        return FRAME_MORE;
    }
    if (!has_length) return FRAME_WHOLE;
    unsigned long long size = strtoull(length.c_str(), nullptr, 10);
    // Past the cap the library refuses it unread.
    if (size > (unsigned long long)YEREL_MAX_BODY_BYTES) return FRAME_HAND_OVER;
    c.body_kind = BODY_LENGTH;
    c.body_end = c.body_at + (size_t)size;
    return FRAME_MORE;
}

// Walks the chunks received so far, from where the last walk stopped.
int FrameChunks(YerelWaiting& c) {
    for (;;) {
        size_t line_end = c.bytes.find("\r\n", c.chunk_at);
        if (line_end == std::string::npos) return c.bytes.size() - c.chunk_at > 1024 ? FRAME_HAND_OVER : FRAME_MORE;
        const char* start = c.bytes.c_str() + c.chunk_at;
        char* stop = nullptr;
        unsigned long size = strtoul(start, &stop, 16);
        // The library reads the size from the line alone: anything else is its to refuse.
        if (stop == start || stop > c.bytes.c_str() + line_end || size > (unsigned long)YEREL_MAX_REQUEST_BYTES)
            return FRAME_HAND_OVER;
        if (size == 0) return c.bytes.find("\r\n", line_end + 2) == std::string::npos ? FRAME_MORE : FRAME_WHOLE;
        if (c.bytes.size() < line_end + 2 + size + 2) return FRAME_MORE;
        c.chunk_at = line_end + 2 + size + 2;
    }
}

// Whether the request at the head of the connection's bytes has all arrived.
int Frame(YerelWaiting& c) {
    if (c.bytes.empty()) return FRAME_MORE;
    if (c.bytes.size() >= (size_t)YEREL_MAX_REQUEST_BYTES) return FRAME_HAND_OVER;
    if (c.body_at == 0) {
        int verdict = FrameHead(c);
        if (verdict != FRAME_MORE || c.body_at == 0) return verdict;
    }
    if (c.body_kind == BODY_LENGTH) return c.bytes.size() >= c.body_end ? FRAME_WHOLE : FRAME_MORE;
    if (c.body_kind == BODY_CHUNKED) return FrameChunks(c);
    return FRAME_WHOLE;
}

void HandToWorker(YerelLobby* lobby, YerelWaiting& c) {
    std::string bytes = std::move(c.bytes);
    lobby->waiting_bytes -= bytes.size();
    c.bytes.clear();
    // "100 Continue" was the lobby's to send: the worker must not send another.
    if (c.wants_continue && c.expect_end > c.expect_at && c.expect_end <= c.body_at)
        bytes.erase(c.expect_at, c.expect_end - c.expect_at);
    {
        std::lock_guard<std::mutex> guard(lobby->lock);
        lobby->busy++;
    }
    YerelHttpServer* server = lobby->server;
    int sock = c.sock, served = c.served;
    bool peer_closed = c.peer_closed;
    lobby->workers->enqueue([server, sock, bytes, served, peer_closed] { server->Answer(sock, bytes, served, peer_closed); });
    c.sock = -1;
}

void Receive(YerelLobby* lobby, YerelWaiting& c, double now) {
    char scratch[16384];
    if (c.draining) {
        ssize_t n = recv(c.sock, scratch, sizeof scratch, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        if (n <= 0 || (c.dropped += (size_t)n) >= kDrainBytes) Drop(lobby, c);
        return;
    }
    size_t room = (size_t)YEREL_MAX_REQUEST_BYTES - std::min(c.bytes.size(), (size_t)YEREL_MAX_REQUEST_BYTES);
    if (room == 0) return;
    ssize_t n = recv(c.sock, scratch, std::min(room, sizeof scratch), MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n <= 0) {
        // The client is gone, or has said all it will: what is whole is still answered.
        c.peer_closed = true;
        if (Frame(c) == FRAME_MORE) Drop(lobby, c);
        return;
    }
    if (c.idle) {
        c.idle = false;
        c.began = now;
        c.deadline = now + (double)YEREL_REQUEST_SECONDS;
    }
    c.bytes.append(scratch, (size_t)n);
    c.fresh = true;
    lobby->waiting_bytes += (size_t)n;
}

// Sends what the socket takes of a waiting reply. Once all is sent the
// connection closes, or waits for its next request (maybe here already).
void Flush(YerelLobby* lobby, YerelWaiting& c, double now) {
    ssize_t sent = SendNow(c.sock, c.unsent.data() + c.unsent_at, c.unsent.size() - c.unsent_at);
    if (sent < 0) return Drop(lobby, c);
    lobby->unsent_bytes -= (size_t)sent;
    c.unsent_at += (size_t)sent;
    if (c.unsent_at < c.unsent.size()) return;
    std::string().swap(c.unsent);
    c.unsent_at = 0;
    if (c.close_when_sent) return StartDraining(lobby, c, now);
    c.began = now;
    c.idle = c.bytes.empty();
    c.deadline = now + (double)(c.idle ? YEREL_IDLE_SECONDS : YEREL_REQUEST_SECONDS);
}

// Takes the connection through its next step: a whole request goes to a
// worker; one still coming may be told to go on; time runs out.
void Step(YerelLobby* lobby, YerelWaiting& c, double now) {
    if (c.sock < 0) return;
    if (!c.unsent.empty()) {
        // A reply the client does not read in time is cut off: nothing else can be said.
        if (now >= c.deadline) Drop(lobby, c);
        return;
    }
    if (!c.draining && c.fresh) {
        c.fresh = false;
        int verdict = Frame(c);
        if (verdict != FRAME_MORE) return HandToWorker(lobby, c);
        if (c.wants_continue && !c.continued) {
            static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
            send(c.sock, kContinue, sizeof kContinue - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            c.continued = true;
        }
    }
    if (now < c.deadline) return;
    if (c.draining || c.idle) return Drop(lobby, c);
    SendRefusal(c.sock, 408, "Request Timeout", "İstek " + std::to_string((int)YEREL_REQUEST_SECONDS) + " saniyede tamamlanmadı");
    StartDraining(lobby, c, now);
}

// The connection to close when the lobby is full: one already closing, else
// the one kept longest between two requests, else the one whose request (or
// whose first byte) has been awaited longest.
YerelWaiting* Victim(YerelLobby* lobby, bool with_bytes) {
    YerelWaiting* best = nullptr;
    auto rank = [](const YerelWaiting& c) { return c.draining ? 0 : c.idle && c.served > 0 ? 1 : 2; };
    for (YerelWaiting& c : lobby->waiting) {
        if (c.sock < 0 || (with_bytes && c.bytes.empty())) continue;
        if (!best || rank(c) < rank(*best) || (rank(c) == rank(*best) && c.began < best->began)) best = &c;
    }
    return best;
}

void Evict(YerelLobby* lobby, YerelWaiting* c) {
    if (c->unsent.empty() && !c->draining && !(c->idle && c->served > 0))
        SendRefusal(c->sock, 503, "Service Unavailable", "Sunucu dolu: en uzun bekleyen bağlantılar kapatıldı; yeniden deneyin");
    Drop(lobby, *c);
}

void KeepWithinLimits(YerelLobby* lobby, int busy) {
    size_t open = (size_t)busy;
    for (const YerelWaiting& c : lobby->waiting) open += c.sock >= 0 ? 1 : 0;
    while (open > (size_t)YEREL_MAX_CONNECTIONS) {
        YerelWaiting* victim = Victim(lobby, false);
        if (!victim) break;
        Evict(lobby, victim);
        open--;
    }
    while (lobby->waiting_bytes > (size_t)YEREL_MAX_WAITING_BYTES) {
        YerelWaiting* victim = Victim(lobby, true);
        if (!victim) break;
        Evict(lobby, victim);
    }
    // Replies nobody reads: the one waiting longest for its reader goes first.
    while (lobby->unsent_bytes > (size_t)YEREL_MAX_UNSENT_BYTES) {
        YerelWaiting* victim = nullptr;
        for (YerelWaiting& c : lobby->waiting)
            if (c.sock >= 0 && !c.unsent.empty() && (!victim || c.began < victim->began)) victim = &c;
        if (!victim) break;
        Drop(lobby, *victim);
    }
}

void RunLobby(YerelLobby* lobby) {
    std::vector<pollfd> entries;
    for (;;) {
        int busy;
        {
            std::lock_guard<std::mutex> guard(lobby->lock);
            if (lobby->stopping) break;
            for (YerelWaiting& c : lobby->arrivals) lobby->waiting.push_back(std::move(c));
            lobby->arrivals.clear();
            busy = lobby->busy;
        }
        double now = Monotonic();
        for (YerelWaiting& c : lobby->waiting) {
            lobby->waiting_bytes += c.began == 0 ? c.bytes.size() : 0;
            lobby->unsent_bytes += c.began == 0 ? c.unsent.size() : 0;
            if (c.began == 0) c.began = now;
            Step(lobby, c, now);
        }
        KeepWithinLimits(lobby, busy);
        lobby->waiting.erase(std::remove_if(lobby->waiting.begin(), lobby->waiting.end(),
                                            [](const YerelWaiting& c) { return c.sock < 0; }),
                             lobby->waiting.end());
        entries.assign(1, pollfd{lobby->wake[0], POLLIN, 0});
        double next = now + 60;
        for (const YerelWaiting& c : lobby->waiting) {
            // While its reply waits, nothing more is read from a connection.
            entries.push_back(pollfd{c.sock, (short)(c.unsent.empty() ? POLLIN : POLLOUT), 0});
            next = std::min(next, c.deadline);
        }
        int timeout = next <= now ? 0 : (int)((next - now) * 1000) + 1;
        if (poll(entries.data(), entries.size(), timeout) < 0 && errno != EINTR) continue;
        if (entries[0].revents) {
            char scratch[256];
            while (read(lobby->wake[0], scratch, sizeof scratch) > 0) {
            }
        }
        now = Monotonic();
        for (size_t i = 1; i < entries.size(); i++) {
            YerelWaiting& c = lobby->waiting[i - 1];
            if (!entries[i].revents) continue;
            if (!c.unsent.empty()) Flush(lobby, c, now);
            else Receive(lobby, c, now);
        }
    }
    for (YerelWaiting& c : lobby->waiting) Drop(lobby, c);
    lobby->waiting.clear();
}

}  // namespace

YerelHttpServer::YerelHttpServer() : lobby_(new YerelLobby) {
    new_task_queue = [] { return new HandOver; };
    // Bodies announced with a length past the cap are refused unread.
    set_payload_max_length(YEREL_MAX_BODY_BYTES);
    lobby_->server = this;
    if (pipe2(lobby_->wake, O_NONBLOCK | O_CLOEXEC) != 0) {
        perror("kestrune-yerel: pipe");
        abort();
    }
    lobby_->workers.reset(new httplib::ThreadPool(YEREL_WORKERS));
    lobby_->thread = std::thread(RunLobby, lobby_.get());
}

YerelHttpServer::~YerelHttpServer() {
    {
        std::lock_guard<std::mutex> guard(lobby_->lock);
        lobby_->stopping = true;
    }
    Wake(lobby_.get());
    lobby_->thread.join();
    lobby_->workers->shutdown();
    for (YerelWaiting& c : lobby_->arrivals)
        if (c.sock >= 0) close(c.sock);
    close(lobby_->wake[0]);
    close(lobby_->wake[1]);
}

void YerelHttpServer::DeepenQueue() {
    if (svr_sock_ != INVALID_SOCKET) ::listen(svr_sock_, SOMAXCONN);
}

bool YerelHttpServer::process_and_close_socket(socket_t sock) {
    // A fixed send buffer: what a client leaves unread stays in the lobby's
    // count, not in the system's buffers.
    int send_buffer = YEREL_SEND_BUFFER_BYTES;
    setsockopt(sock, SOL_SOCKET, SO_SNDBUF, &send_buffer, sizeof send_buffer);
    // A reply's last part, and the parts of one the socket took in several
    // sends, go out at once, not after the client's acknowledgement.
    int at_once = 1;
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &at_once, sizeof at_once);
    YerelWaiting connection;
    connection.sock = sock;
    connection.deadline = Monotonic() + (double)YEREL_IDLE_SECONDS;
    Arrive(lobby_.get(), std::move(connection));
    return true;
}

void YerelHttpServer::Answer(int sock, std::string bytes, int served, bool peer_closed) {
    BufferedStream stream(sock, std::move(bytes));
    stream.BeginRequest();
    bool closed = false;
    bool last = served + 1 >= CPPHTTPLIB_KEEPALIVE_MAX_COUNT || peer_closed;
    bool ok = process_request(stream, last, closed, nullptr);
    ok = stream.Finish() && ok;
    bool keep = ok && !closed && !last && !t_too_large && !t_close_after_reply;
    YerelWaiting connection;
    connection.sock = sock;
    connection.served = served + 1;
    double now = Monotonic();
    // A reply the client has not taken yet goes back to the lobby with the
    // connection: a client that does not read holds no worker.
    std::string unsent = stream.TakeUnsent();
    if (ok && !unsent.empty()) {
        connection.unsent = std::move(unsent);
        connection.close_when_sent = !keep;
        if (keep) connection.bytes = stream.Rest();
        connection.idle = false;
        connection.deadline = now + (double)YEREL_REPLY_SECONDS;
    } else if (keep) {
        // Bytes after the request are the next one's, already on its way.
        connection.bytes = stream.Rest();
        connection.idle = connection.bytes.empty();
        connection.deadline = now + (double)(connection.idle ? YEREL_IDLE_SECONDS : YEREL_REQUEST_SECONDS);
    } else {
        shutdown(sock, SHUT_WR);
        connection.draining = true;
        connection.deadline = now + kDrainSeconds;
    }
    {
        std::lock_guard<std::mutex> guard(lobby_->lock);
        lobby_->busy--;
    }
    Arrive(lobby_.get(), std::move(connection));
}

int YerelHttp_RequestTooLarge(void) { return t_too_large ? 1 : 0; }

void YerelHttp_CloseAfterReply(httplib::Response& response) {
    t_close_after_reply = true;
    if (!response.has_header("Connection")) response.set_header("Connection", "close");
}

int YerelHttp_HostAllowed(const std::string& host, int port) {
    size_t colon = host.find(':');
    std::string name = host.substr(0, colon);
    if (name != "127.0.0.1" && strcasecmp(name.c_str(), "localhost") != 0) return 0;
    return colon == std::string::npos || host.substr(colon + 1) == std::to_string(port);
}

int YerelHttp_EncodingAllowed(const httplib::Request& request) {
    size_t count = request.get_header_value_count("Content-Encoding");
    for (size_t i = 0; i < count; i++) {
        std::string value = request.get_header_value("Content-Encoding", i);
        size_t start = value.find_first_not_of(" \t"), end = value.find_last_not_of(" \t");
        value = start == std::string::npos ? std::string() : value.substr(start, end - start + 1);
        if (!value.empty() && strcasecmp(value.c_str(), "identity") != 0) return 0;
    }
    return 1;
}

int YerelHttp_JsonType(const std::string& content_type) {
    return strcasecmp(Trimmed(content_type.substr(0, content_type.find(';'))).c_str(), "application/json") == 0;
}

int YerelHttp_OriginAllowed(const std::string& origin, int port) {
    if (origin.empty()) return 1;
    if (origin.rfind("http://", 0) != 0) return 0;
    // An origin leaves out only the scheme's own port.
    std::string host = origin.substr(7);
    if (host.find(':') == std::string::npos) return port == 80 && YerelHttp_HostAllowed(host, port);
    return YerelHttp_HostAllowed(host, port);
}
