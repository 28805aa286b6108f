// The transfer back end on libcurl's multi interface. One worker thread owns
// the multi handle and waits in curl_multi_poll; the main thread hands it
// starts and aborts through a locked queue and wakes it. Each transfer record
// is shared by the two sides: a lock guards its fields, and two references
// (the main side's, the easy handle's) decide who frees it.
#include "online/http/http_backend.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>
#include <pthread.h>
#include <strings.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "core/crash/crash.h"
#include "online/http/http_backend_test_hook.h"
#include "online/http/web_request_internal.h"
#include "online/wipe.h"

struct HttpWorker;
struct HttpBackendRequest;

enum CommandKind { COMMAND_START, COMMAND_ABORT };

// A command for the worker. Each record holds its own two, as a record is
// started once and stopped at most once: handing one over never allocates.
struct HttpCommand {
    CommandKind kind;
    HttpBackendRequest* record;
    HttpCommand* next;
};

// One transfer, shared by the main thread and the worker.
struct HttpBackendRequest {
    std::mutex lock;
    std::atomic<int32_t> references;
    std::atomic<uint32_t> closed;   // the main side let go; callbacks stop the transfer
    CURL* easy;
    HttpWorker* worker;
    // Written under the lock; also read without it, so polling a running
    // transfer never contends with the worker's callbacks.
    std::atomic<uint32_t> state;
    uint32_t status;
    uint8_t* body;
    uint64_t received;
    uint64_t capacity;
    uint8_t* raw_headers;           // zero-terminated text
    uint64_t raw_length;
    uint64_t raw_capacity;
    uint32_t error_kind;
    char error[HTTP_BACKEND_MESSAGE_SIZE];
    uint8_t* request_body;
    size_t request_body_length;
    curl_slist* header_list;
    // What the worker sets the easy handle up from, taken over at the start.
    char* url;
    char method[8];
    long timeout_ms;
    long redirect_limit;            // 0: redirects are not followed
    uint8_t direct;                 // a host of this machine: never through a proxy
    char* test_authority;           // PEM text, or null
    size_t test_authority_length;
    HttpCommand start_command;
    HttpCommand abort_command;
    // The worker's list of transfers in its multi handle; touched by the worker only.
    uint8_t in_multi;
    HttpBackendRequest* active_previous;
    HttpBackendRequest* active_next;
};

// The worker thread and what the main thread hands it.
struct HttpWorker {
    std::mutex lock;
    HttpCommand* queue_first = nullptr;  // in the order handed over
    HttpCommand* queue_last = nullptr;
    bool quit = false;
    bool finished = false;
    bool detached = false;
    CURLM* multi = nullptr;
    pthread_t thread;
    // Finished handles kept for the next transfers (worker only): making and
    // freeing them on one thread keeps the allocator's arenas apart.
    CURL* idle_easy[8] = {};
    size_t idle_count = 0;
};

namespace {

enum : uint32_t { STATE_RUNNING = 0, STATE_COMPLETE = 1, STATE_FAILED = 2 };

const uint64_t BODY_FIRST_CAPACITY = 16384;
const uint64_t BODY_MAX_CAPACITY = 33619969;  // the limit plus one read and the zero byte
const uint64_t BODY_MIN_FREE = 4096;
// Far above any real reply's headers; keeps an endless header stream from
// taking all memory.
const size_t RAW_HEADERS_MAX = 1 << 20;

const char* const TEXT_TOO_LARGE = "Yanıt çok büyük (en çok 32 MB)";
const char* const TEXT_NO_MEMORY = "Bellek yok";

// Process-wide, like the HTTP service it stands in for. g_curl_state and
// g_worker are touched by the main thread only.
int g_curl_state = 0;          // 0 not tried, 1 ready, -1 failed for good
HttpWorker* g_worker = nullptr;
std::atomic<int32_t> g_live{0};  // easy handles not yet cleaned up
std::string g_test_authority;

void CopyMessage(char* out, size_t size, const char* text) { WebRequest_CopyError(out, size, text); }

// ---- records ----

void WipeSlist(curl_slist* list) {
    for (curl_slist* item = list; item; item = item->next) Wipe(item->data, strlen(item->data));
    curl_slist_free_all(list);
}

void FreeRecord(HttpBackendRequest* record) {
    Wipe(record->body, record->capacity);
    free(record->body);
    Wipe(record->raw_headers, record->raw_capacity);
    free(record->raw_headers);
    Wipe(record->request_body, record->request_body_length);
    free(record->request_body);
    WipeSlist(record->header_list);
    free(record->url);
    free(record->test_authority);
    delete record;
}

void DropReference(HttpBackendRequest* record) {
    if (record->references.fetch_sub(1, std::memory_order_acq_rel) == 1) FreeRecord(record);
}

// Records the first reason of a failure; later ones are ignored. Lock held.
void FailLocked(HttpBackendRequest* record, uint32_t kind, const char* text) {
    if (record->state != STATE_RUNNING) return;
    record->state.store(STATE_FAILED, std::memory_order_release);
    record->error_kind = kind;
    CopyMessage(record->error, sizeof record->error, text);
}

// Moves a secret buffer into a new one of `capacity` bytes by copying, so the
// old bytes can be wiped first (realloc would free them as they are). On
// failure the record fails with "Bellek yok" and the buffer stays. Lock held.
int GrowSecret(HttpBackendRequest* record, uint8_t** buffer, uint64_t used, uint64_t* capacity, uint64_t wanted) {
    uint8_t* bigger = (uint8_t*)malloc(wanted);
    if (!bigger) {
        FailLocked(record, WEBREQUEST_REFUSED, TEXT_NO_MEMORY);
        return 0;
    }
    if (used) memcpy(bigger, *buffer, used);
    Wipe(*buffer, *capacity);
    free(*buffer);
    *buffer = bigger;
    *capacity = wanted;
    return 1;
}

// The record of a callback, locked, while its transfer still runs; null
// once the main side let go or the transfer failed.
HttpBackendRequest* LockRunning(void* user, std::unique_lock<std::mutex>& hold) {
    HttpBackendRequest* record = (HttpBackendRequest*)user;
    if (record->closed.load(std::memory_order_acquire)) return nullptr;
    hold = std::unique_lock<std::mutex>(record->lock);
    return record->state == STATE_RUNNING ? record : nullptr;
}

// ---- worker-side callbacks ----

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    size_t bytes = size * count;
    std::unique_lock<std::mutex> hold;
    HttpBackendRequest* record = LockRunning(user, hold);
    if (!record) return 0;
    // Counts the decoded bytes, so a small compressed reply cannot grow past
    // the limit either.
    if (record->received + bytes > WEBREQUEST_MAX_BODY) {
        FailLocked(record, WEBREQUEST_REFUSED, TEXT_TOO_LARGE);
        return 0;
    }
    uint64_t need = record->received + bytes + 1;
    if (!record->body || record->capacity - record->received <= BODY_MIN_FREE || record->capacity < need) {
        uint64_t capacity = record->body ? record->capacity : BODY_FIRST_CAPACITY;
        while ((capacity - record->received <= BODY_MIN_FREE || capacity < need) && capacity < BODY_MAX_CAPACITY) {
            capacity = capacity + capacity / 2 < BODY_MAX_CAPACITY ? capacity + capacity / 2 : BODY_MAX_CAPACITY;
        }
        if ((capacity != record->capacity || !record->body) &&
            !GrowSecret(record, &record->body, record->received, &record->capacity, capacity)) {
            return 0;
        }
    }
    memcpy(record->body + record->received, data, bytes);
    record->received += bytes;
    return bytes;
}

size_t OnHeaderLine(char* data, size_t size, size_t count, void* user) {
    size_t bytes = size * count;
    std::unique_lock<std::mutex> hold;
    HttpBackendRequest* record = LockRunning(user, hold);
    if (!record) return 0;
    // A status line opens a new response (after a redirect or an interim
    // answer): only the last response's lines are kept.
    if (bytes >= 5 && memcmp(data, "HTTP/", 5) == 0) {
        Wipe(record->raw_headers, record->raw_length);
        record->raw_length = 0;
    }
    if (record->raw_length + bytes > RAW_HEADERS_MAX) {
        FailLocked(record, WEBREQUEST_FAILED, "Sunucunun yanıtı geçersiz");
        return 0;
    }
    if (record->raw_length + bytes + 1 > record->raw_capacity) {
        uint64_t capacity = record->raw_capacity ? record->raw_capacity : 1024;
        while (capacity < record->raw_length + bytes + 1) capacity *= 2;
        if (!GrowSecret(record, &record->raw_headers, record->raw_length, &record->raw_capacity, capacity)) return 0;
    }
    memcpy(record->raw_headers + record->raw_length, data, bytes);
    record->raw_length += bytes;
    record->raw_headers[record->raw_length] = 0;
    return bytes;
}

// libcurl checks the host name only after OpenSSL accepted the chain, so an
// expired certificate for another name would be reported as expired. Letting
// OpenSSL check the name as part of verification reports the name first. The
// effective address is read here so a redirect's new host is checked.
CURLcode OnSslContext(CURL* easy, void* ssl_context, void*) {
    const char* url = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url) != CURLE_OK || !url) return CURLE_OK;
    CURLU* parts = curl_url();
    char* host = nullptr;
    // A name too long for any host is left to libcurl's own check.
    char name[256];
    size_t length = 0;
    if (parts && curl_url_set(parts, CURLUPART_URL, url, 0) == CURLUE_OK &&
        curl_url_get(parts, CURLUPART_HOST, &host, 0) == CURLUE_OK && host && (length = strlen(host)) < sizeof name) {
        const bool bracketed = length >= 2 && host[0] == '[' && host[length - 1] == ']';
        snprintf(name, sizeof name, "%.*s", (int)(bracketed ? length - 2 : length), bracketed ? host + 1 : host);
        X509_VERIFY_PARAM* param = SSL_CTX_get0_param((SSL_CTX*)ssl_context);
        unsigned char address[16];
        if (inet_pton(AF_INET, name, address) == 1 || inet_pton(AF_INET6, name, address) == 1) {
            X509_VERIFY_PARAM_set1_ip_asc(param, name);
        } else {
            X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
            X509_VERIFY_PARAM_set1_host(param, name, 0);
        }
    }
    curl_free(host);
    curl_url_cleanup(parts);
    return CURLE_OK;
}

const char* CertificateText(long verify_result) {
    switch (verify_result) {
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
    case X509_V_OK:  // chain accepted, libcurl's own name check refused it
        return "Güvenli bağlantı kurulamadı: sertifika bu adrese ait değil";
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return "Güvenli bağlantı kurulamadı: sertifikanın süresi geçmiş";
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        return "Güvenli bağlantı kurulamadı: sertifikayı tanınmayan bir kurum vermiş";
    case X509_V_ERR_CERT_REVOKED:
        return "Güvenli bağlantı kurulamadı: sertifika iptal edilmiş";
    default:
        return "Güvenli bağlantı kurulamadı: sertifika geçersiz";
    }
}

// The reason for a finished transfer that libcurl reports as failed.
void FailFromCurl(HttpBackendRequest* record, CURLcode code, long verify_result, long status) {
    char other[64];
    const char* text;
    uint32_t kind = WEBREQUEST_FAILED;
    switch (code) {
    case CURLE_OUT_OF_MEMORY: text = TEXT_NO_MEMORY; break;
    case CURLE_OPERATION_TIMEDOUT: text = "Zaman aşımı"; break;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        text = "Sunucunun adı çözülemedi (internet bağlantısı yok ya da adres yanlış)";
        break;
    case CURLE_COULDNT_CONNECT: text = "Sunucuya bağlanılamadı"; break;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2_STREAM:
        text = "Bağlantı koptu";
        break;
    case CURLE_TOO_MANY_REDIRECTS: text = "Yönlendirme izlenemedi"; break;
    case CURLE_UNSUPPORTED_PROTOCOL:
        // After a redirect answer: its target is not https. Otherwise the
        // reply was not HTTP at all.
        text = status >= 300 && status < 400 ? "Yönlendirme izlenemedi" : "Sunucunun yanıtı geçersiz";
        break;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP2:
    case CURLE_HTTP3:
        text = "Sunucunun yanıtı geçersiz";
        break;
    case CURLE_PEER_FAILED_VERIFICATION: text = CertificateText(verify_result); break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        text = "Güvenli bağlantı kurulamadı (TLS hatası)";
        break;
    case CURLE_FILESIZE_EXCEEDED:
        kind = WEBREQUEST_REFUSED;
        text = TEXT_TOO_LARGE;
        break;
    default:
        snprintf(other, sizeof other, "Bağlantı hatası (curl %d)", (int)code);
        text = other;
        break;
    }
    FailLocked(record, kind, text);
}

// ---- the worker ----

void SetMethod(CURL* easy, HttpBackendRequest* record) {
    const char* method = record->method;
    int sends_body = strcmp(method, "POST") == 0 || strcmp(method, "PUT") == 0 || strcmp(method, "PATCH") == 0 ||
                     record->request_body_length > 0;
    if (strcmp(method, "HEAD") == 0) {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (sends_body) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, record->request_body ? (const char*)record->request_body : "");
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t)record->request_body_length);
        if (strcmp(method, "POST") != 0) curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method);
    } else if (strcmp(method, "GET") != 0) {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method);
    }
}

void SetRedirects(CURL* easy, HttpBackendRequest* record) {
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, record->redirect_limit > 0 ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, record->redirect_limit);
    // An https exchange is never carried on over plain http.
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
}

void SetOptions(CURL* easy, HttpBackendRequest* record) {
    curl_easy_setopt(easy, CURLOPT_PRIVATE, (char*)record);
    curl_easy_setopt(easy, CURLOPT_URL, record->url);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "KestruneEngine/0.7.0");
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, record->header_list);
    SetMethod(easy, record);
    SetRedirects(easy, record);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, record->timeout_ms);
    // Certificates are always checked; nothing here or elsewhere relaxes it.
    curl_easy_setopt(easy, CURLOPT_SSLVERSION, (long)CURL_SSLVERSION_TLSv1_2);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, OnSslContext);
    if (record->test_authority) {
        curl_blob blob{(void*)record->test_authority, record->test_authority_length, CURL_BLOB_COPY};
        curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
    }
    // No stored passwords, no cookie store.
    curl_easy_setopt(easy, CURLOPT_NETRC, (long)CURL_NETRC_IGNORED);
    if (record->direct) curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, (curl_off_t)WEBREQUEST_MAX_BODY);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, record);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeaderLine);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, record);
    // A hanging name lookup must not hold up removing its handle.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
}


// Puts the record's easy handle aside (or frees it) and drops the handle's
// reference.
void ReleaseEasy(HttpWorker* worker, HttpBackendRequest* record) {
    if (record->easy) {
        if (record->in_multi) curl_multi_remove_handle(worker->multi, record->easy);
        if (worker->idle_count < sizeof worker->idle_easy / sizeof worker->idle_easy[0]) {
            curl_easy_reset(record->easy);
            worker->idle_easy[worker->idle_count++] = record->easy;
        } else {
            curl_easy_cleanup(record->easy);
        }
    }
    record->in_multi = 0;
    record->easy = nullptr;
    g_live.fetch_sub(1, std::memory_order_acq_rel);
    DropReference(record);
}

void CompleteTransfer(HttpBackendRequest* record, CURLcode code) {
    std::lock_guard<std::mutex> hold(record->lock);
    if (record->state != STATE_RUNNING || record->closed.load(std::memory_order_relaxed)) return;
    if (code == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(record->easy, CURLINFO_RESPONSE_CODE, &status);
        record->status = (uint32_t)status;
        record->state.store(STATE_COMPLETE, std::memory_order_release);
    } else {
        long verify_result = 0, status = 0;
        curl_easy_getinfo(record->easy, CURLINFO_SSL_VERIFYRESULT, &verify_result);
        curl_easy_getinfo(record->easy, CURLINFO_RESPONSE_CODE, &status);
        FailFromCurl(record, code, verify_result, status);
    }
}

// The worker's transfers in its multi handle, linked through their records.
struct ActiveList {
    HttpBackendRequest* first = nullptr;
};

void Keep(ActiveList* active, HttpBackendRequest* record) {
    record->active_previous = nullptr;
    record->active_next = active->first;
    if (active->first) active->first->active_previous = record;
    active->first = record;
}

void Forget(ActiveList* active, HttpBackendRequest* record) {
    if (record->active_previous) record->active_previous->active_next = record->active_next;
    else if (active->first == record) active->first = record->active_next;
    if (record->active_next) record->active_next->active_previous = record->active_previous;
    record->active_previous = record->active_next = nullptr;
}

void RunCommands(HttpWorker* worker, HttpCommand* commands, ActiveList* active) {
    for (HttpCommand* command = commands; command;) {
        // Running a command may free its record, and with it the command.
        HttpCommand* next = command->next;
        HttpBackendRequest* record = command->record;
        const CommandKind kind = command->kind;
        command = next;
        if (kind == COMMAND_START) {
            if (record->closed.load(std::memory_order_acquire)) {
                ReleaseEasy(worker, record);
                continue;
            }
            if (worker->idle_count > 0) {
                record->easy = worker->idle_easy[--worker->idle_count];
            } else {
                record->easy = curl_easy_init();
            }
            CURLMcode added = CURLM_OUT_OF_MEMORY;
            if (record->easy) {
                SetOptions(record->easy, record);
                added = curl_multi_add_handle(worker->multi, record->easy);
            }
            if (added != CURLM_OK) {
                {
                    std::lock_guard<std::mutex> hold(record->lock);
                    char text[64];
                    snprintf(text, sizeof text, "Bağlantı hatası (curl %d)", (int)added);
                    FailLocked(record, WEBREQUEST_FAILED, record->easy ? text : TEXT_NO_MEMORY);
                }
                ReleaseEasy(worker, record);
                continue;
            }
            record->in_multi = 1;
            Keep(active, record);
        } else {
            if (record->in_multi) {
                Forget(active, record);
                ReleaseEasy(worker, record);
            }
            DropReference(record);  // the main side's, handed over with the command
        }
    }
}

void* WorkerMain(void* argument) {
    HttpWorker* worker = (HttpWorker*)argument;
    KST_Crash_PrepareThread();
    pthread_setname_np(pthread_self(), "KST_Http");
    ActiveList active;
    for (;;) {
        bool quit;
        HttpCommand* commands;
        {
            std::lock_guard<std::mutex> hold(worker->lock);
            commands = worker->queue_first;
            worker->queue_first = worker->queue_last = nullptr;
            quit = worker->quit;
        }
        RunCommands(worker, commands, &active);
        if (quit) break;
        int running = 0;
        curl_multi_perform(worker->multi, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(worker->multi, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            HttpBackendRequest* record = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, (char**)&record);
            CURLcode code = message->data.result;  // the message dies with the removal below
            CompleteTransfer(record, code);
            Forget(&active, record);
            ReleaseEasy(worker, record);
        }
        curl_multi_poll(worker->multi, nullptr, 0, 1000, nullptr);
    }
    while (HttpBackendRequest* record = active.first) {
        Forget(&active, record);
        ReleaseEasy(worker, record);
    }
    while (worker->idle_count > 0) curl_easy_cleanup(worker->idle_easy[--worker->idle_count]);
    CURLM* multi;
    {
        // Wake-ups happen under the lock, so none can reach a freed handle.
        std::lock_guard<std::mutex> hold(worker->lock);
        multi = worker->multi;
        worker->multi = nullptr;
    }
    curl_multi_cleanup(multi);
    std::unique_lock<std::mutex> hold(worker->lock);
    worker->finished = true;
    if (worker->detached) {
        hold.unlock();
        delete worker;
    }
    return nullptr;
}

void Push(HttpWorker* worker, CommandKind kind, HttpBackendRequest* record) {
    HttpCommand* command = kind == COMMAND_START ? &record->start_command : &record->abort_command;
    command->kind = kind;
    command->record = record;
    command->next = nullptr;
    std::lock_guard<std::mutex> hold(worker->lock);
    if (worker->queue_last) worker->queue_last->next = command;
    else worker->queue_first = command;
    worker->queue_last = command;
    if (worker->multi) curl_multi_wakeup(worker->multi);
}

// ---- main-thread side ----

int LoadCurl(void) {
    if (g_curl_state == 0) {
        g_curl_state = -1;
        if (curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK) {
            const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
            // TLS through OpenSSL: the name check during verification needs its context.
            if (info && (info->features & CURL_VERSION_SSL) && info->ssl_version &&
                strncmp(info->ssl_version, "OpenSSL", 7) == 0) {
                g_curl_state = 1;
            }
        }
    }
    return g_curl_state == 1;
}

int OpenWorker(char* message, size_t size) {
    if (g_worker) return 1;
    HttpWorker* worker = new (std::nothrow) HttpWorker;
    if (worker) worker->multi = curl_multi_init();
    if (!worker || !worker->multi) {
        delete worker;
        snprintf(message, size, "HTTP oturumu açılamadı (%d)", (int)CURLM_OUT_OF_MEMORY);
        return 0;
    }
    int failed = pthread_create(&worker->thread, nullptr, WorkerMain, worker);
    if (failed) {
        curl_multi_cleanup(worker->multi);
        delete worker;
        snprintf(message, size, "HTTP oturumu açılamadı (%d)", failed);
        return 0;
    }
    g_worker = worker;
    return 1;
}

int HostIsThisMachine(const char* host) {
    return strcasecmp(host, "127.0.0.1") == 0 || strcasecmp(host, "localhost") == 0 ||
           strcasecmp(host, "[::1]") == 0 || strcasecmp(host, "::1") == 0;
}

// Splits the address; 1 with the host (caller frees with curl_free).
int CrackAddress(const char* address, char** host) {
    *host = nullptr;
    CURLU* parts = curl_url();
    if (!parts) return 0;
    int ok = curl_url_set(parts, CURLUPART_URL, address, 0) == CURLUE_OK &&
             curl_url_get(parts, CURLUPART_HOST, host, 0) == CURLUE_OK && *host;
    curl_url_cleanup(parts);
    size_t length = ok ? strlen(*host) : 0;
    if (!ok || length < 1 || length > 255) {
        curl_free(*host);
        *host = nullptr;
        return 0;
    }
    return 1;
}

// The header block's lines as a header list. An empty "Expect:" keeps libcurl
// from waiting for a 100 answer, and empty "Content-Type:" and "Accept:" stop
// it from adding defaults the caller did not ask for.
int BuildHeaderList(HttpBackendRequest* record, const char* block) {
    int has_content_type = 0, has_accept = 0;
    const char* p = block ? block : "";
    while (*p) {
        const char* end = strstr(p, "\r\n");
        if (!end) end = p + strlen(p);
        const size_t length = (size_t)(end - p);
        // The line may carry a secret: its own buffer, wiped before it is freed.
        char* line = (char*)malloc(length + 1);
        if (!line) return 0;
        memcpy(line, p, length);
        line[length] = 0;
        if (strncasecmp(line, "Content-Type:", 13) == 0) has_content_type = 1;
        if (strncasecmp(line, "Accept:", 7) == 0) has_accept = 1;
        // "Name:" with nothing after it would remove the header; "Name;" sends it empty.
        char* colon = strchr(line, ':');
        if (colon && colon[1 + strspn(colon + 1, " \t")] == 0) {
            colon[0] = ';';
            colon[1] = 0;
        }
        curl_slist* longer = curl_slist_append(record->header_list, line);
        Wipe(line, length);
        free(line);
        if (!longer) return 0;
        record->header_list = longer;
        p = *end ? end + 2 : end;
    }
    const char* extra[] = {"Expect:", has_content_type ? nullptr : "Content-Type:", has_accept ? nullptr : "Accept:"};
    for (const char* item : extra) {
        if (!item) continue;
        curl_slist* longer = curl_slist_append(record->header_list, item);
        if (!longer) return 0;
        record->header_list = longer;
    }
    return 1;
}

// The main side lets go of a record: a running transfer goes to the worker
// to be stopped (with the main side's reference); otherwise the worker has
// released or will release the easy handle on its own.
void ReleaseRecord(HttpBackendRequest* record) {
    bool running;
    {
        std::lock_guard<std::mutex> hold(record->lock);
        record->closed.exchange(1, std::memory_order_acq_rel);
        running = record->state == STATE_RUNNING;
    }
    if (running) Push(record->worker, COMMAND_ABORT, record);
    else DropReference(record);
}

}  // namespace

int HttpBackend_Start(WebRequest* request, char* message, size_t message_size) {
    if (!LoadCurl()) {
        CopyMessage(message, message_size, "libcurl başlatılamadı");
        return 0;
    }
    if (!OpenWorker(message, message_size)) return 0;
    char* host = nullptr;
    if (!CrackAddress(request->address, &host)) {
        CopyMessage(message, message_size, "Adres çözümlenemedi");
        return 0;
    }
    HttpBackendRequest* record = new (std::nothrow) HttpBackendRequest();
    if (!record) {
        curl_free(host);
        CopyMessage(message, message_size, TEXT_NO_MEMORY);
        return 0;
    }
    record->references.store(1);
    record->worker = g_worker;
    record->url = strdup(request->address);
    snprintf(record->method, sizeof record->method, "%s", request->method);
    record->timeout_ms = request->timeout_seconds > 0 ? (long)request->timeout_seconds * 1000 : 30000;
    // Plain http never follows; -1 stands for at most 10.
    int https = strncasecmp(request->address, "https:", 6) == 0;
    record->redirect_limit = !https ? 0 : request->redirect_limit < 0 ? 10 : request->redirect_limit;
    record->direct = HostIsThisMachine(host) ? 1 : 0;
    curl_free(host);
    if (!g_test_authority.empty()) {
        record->test_authority = (char*)malloc(g_test_authority.size());
        if (record->test_authority) {
            memcpy(record->test_authority, g_test_authority.data(), g_test_authority.size());
            record->test_authority_length = g_test_authority.size();
        }
    }
    if (request->body_length) {
        record->request_body = (uint8_t*)malloc(request->body_length);
        if (record->request_body) {
            memcpy(record->request_body, request->body, request->body_length);
            record->request_body_length = request->body_length;
        }
    }
    if (!record->url || (request->body_length && !record->request_body) ||
        (!g_test_authority.empty() && !record->test_authority) || !BuildHeaderList(record, request->header_block)) {
        FreeRecord(record);
        CopyMessage(message, message_size, TEXT_NO_MEMORY);
        return 0;
    }
    record->references.fetch_add(1);
    g_live.fetch_add(1);
    request->transfer = record;
    Push(record->worker, COMMAND_START, record);
    return 1;
}

int HttpBackend_Poll(WebRequest* request) {
    HttpBackendRequest* record = request->transfer;
    if (!record) return 1;
    if (record->state.load(std::memory_order_acquire) == STATE_RUNNING) return 0;
    {
        std::lock_guard<std::mutex> hold(record->lock);
        if (record->state == STATE_RUNNING) return 0;
        if (record->state == STATE_COMPLETE) {
            request->status = record->status;
            if (record->body) {
                record->body[record->received] = 0;
                request->response_body = record->body;
                request->response_length = record->received;
                // Kept at its capacity: shrinking could move it and free an
                // unwiped copy. Nothing past the zero byte was ever written.
                record->body = nullptr;
                record->capacity = 0;
            }
            if (record->raw_headers) {
                request->raw_headers = (char*)record->raw_headers;
                record->raw_headers = nullptr;
                record->raw_capacity = 0;
            }
        } else {
            request->result = record->error_kind;
            WebRequest_CopyError(request->error, sizeof request->error, record->error);
        }
    }
    request->transfer = nullptr;
    ReleaseRecord(record);
    return 1;
}

void HttpBackend_Abort(WebRequest* request) {
    HttpBackendRequest* record = request->transfer;
    if (!record) return;
    request->transfer = nullptr;
    ReleaseRecord(record);
}

void HttpBackend_Shutdown(void) {
    HttpWorker* worker = g_worker;
    if (!worker) return;
    g_worker = nullptr;
    {
        std::lock_guard<std::mutex> hold(worker->lock);
        worker->quit = true;
        if (worker->multi) curl_multi_wakeup(worker->multi);
    }
    for (int i = 0; i < 400 && g_live.load(std::memory_order_acquire) > 0; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::unique_lock<std::mutex> hold(worker->lock);
    if (g_live.load(std::memory_order_acquire) > 0 && !worker->finished) {
        // A handle that will not let go (a name lookup that does not return):
        // the worker finishes and frees everything on its own.
        worker->detached = true;
        pthread_detach(worker->thread);
        return;
    }
    hold.unlock();
    pthread_join(worker->thread, nullptr);
    delete worker;
}

uint64_t HttpNowMs(void) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint64_t)now.tv_sec * 1000 + (uint64_t)now.tv_nsec / 1000000;
}

void HttpBackend_TrustTestAuthority(const char* pem) { g_test_authority = pem ? pem : ""; }
