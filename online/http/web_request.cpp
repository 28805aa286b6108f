// Requests as their users see them: creation with validation, setters, send,
// the per-frame step that finishes, times out and delivers, and release. All
// of it runs on the main thread; transfers belong to the back end.
#include "online/http/web_request.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/app.h"
#include "online/http/http_backend.h"
#include "online/http/http_text.h"
#include "online/http/web_request_internal.h"
#include "online/wipe.h"

// Stored as the error text when a running request is stopped by Cancel.
static const char* const TEXT_CANCELLED = "İptal edildi";

// Truncates to size - 1 bytes without splitting a UTF-8 character, and a null text gives an empty
// string. Example: "abç" is the bytes 61 62 C3 A7; with size 4, length starts at 3, text[3] is a
// continuation byte, so "ab" is kept.
void WebRequest_CopyError(char* error, size_t size, const char* text) {
    if (!error || size == 0) return;
    size_t length = text ? strlen(text) : 0;
    if (length >= size) {
        length = size - 1;
        // Back up over continuation bytes so no character is cut in half.
        while (length > 0 && ((unsigned char)text[length] & 0xC0) == 0x80) length--;
    }
    if (length) memcpy(error, text, length);
    error[length] = 0;
}

static void SetError(WebRequest* request, const char* text) {
    WebRequest_CopyError(request->error, sizeof request->error, text);
}

// Only records the outcome. The completion function is called later, by WebRequest_Update, because
// delivered is not touched here.
static void Finish(WebRequest* request, uint32_t result, const char* text) {
    request->done = 1;
    request->result = result;
    SetError(request, text);
}

// The text must not be null, since strlen reads it. Callers pass either checked values or a
// literal.
static char* CopyText(const char* text) {
    size_t length = strlen(text);
    char* copy = (char*)malloc(length + 1);
    if (copy) memcpy(copy, text, length + 1);
    return copy;
}

static void FreeSecretText(char* text) {
    if (text) Wipe(text, strlen(text));
    free(text);
}

// The registry is created zeroed on first use. This returns null only if that calloc fails.
static WebRequestState* Registry(App* app) {
    if (!app->web_requests) app->web_requests = (WebRequestState*)calloc(1, sizeof(WebRequestState));
    return app->web_requests;
}

// ---- creation ----

static int MethodSupported(const char* method) {
    // Compared exactly and case-sensitively. CopyMethod has already upper-cased ASCII letters, so
    // "get" passes as "GET".
    static const char* const SUPPORTED[] = {"GET", "POST", "PUT", "DELETE", "PATCH", "HEAD"};
    for (const char* name : SUPPORTED) {
        if (strcmp(method, name) == 0) return 1;
    }
    return 0;
}

static char* CopyMethod(const char* method) {
    size_t length = method ? strlen(method) : 0;
    // A method of 8 or more bytes becomes "?", which MethodSupported refuses, so the error text
    // never echoes long input. A null method becomes "" and is refused as well.
    if (length >= 8) return CopyText("?");
    char* copy = (char*)malloc(length + 1);
    if (!copy) return nullptr;
    for (size_t i = 0; i < length; i++) {
        char c = method[i];
        copy[i] = (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c;
    }
    copy[length] = 0;
    return copy;
}

// An address or method that fails its checks still yields a linked request, marked invalid with
// its error text, so the caller sees the failure through Send and the completion. When both fail,
// the method error set later replaces the address error.
WebRequest* WebRequest_Create(App* app, const char* method, const char* address) {
    if (!app) return nullptr;
    WebRequestState* registry = Registry(app);
    if (!registry) return nullptr;
    WebRequest* request = (WebRequest*)calloc(1, sizeof(WebRequest));
    if (!request) return nullptr;
    request->app = app;
    request->redirect_limit = -1;
    request->method = CopyMethod(method);
    if (!request->method) {
        free(request);
        return nullptr;
    }
    char* encoded = nullptr;
    char reason[WEBREQUEST_ERROR_SIZE];
    if (HttpAddress_Check(address, &encoded, reason, sizeof reason)) {
        request->address = encoded;
    } else {
        request->invalid = 1;
        SetError(request, reason);
        // Keeps the unchecked text so WebRequest_Url can still show what was given.
        request->address = CopyText(address ? address : "");
    }
    if (!request->address) {
        free(request->method);
        free(request);
        return nullptr;
    }
    if (!MethodSupported(request->method)) {
        char text[WEBREQUEST_ERROR_SIZE];
        snprintf(text, sizeof text, "Desteklenmeyen yöntem: %s", request->method);
        request->invalid = 1;
        SetError(request, text);
    }
    // New requests go at the tail, so the list runs oldest to newest and Update handles them in
    // creation order.
    request->older = registry->last;
    if (registry->last) registry->last->newer = request;
    else registry->first = request;
    registry->last = request;
    return request;
}

WebRequest* WebRequest_Get(App* app, const char* address) { return WebRequest_Create(app, "GET", address); }

WebRequest* WebRequest_Post(App* app, const char* address, const char* body, const char* content_type) {
    WebRequest* request = WebRequest_Create(app, "POST", address);
    if (!request) return nullptr;
    static const char* const BAD_BODY = "Gövde ya da Content-Type geçersiz";
    size_t length = body ? strlen(body) : 0;
    // The Content-Type header is set even when the body is empty. The body is then stored with a
    // null content type, so the header is not set twice.
    int ok = length <= WEBREQUEST_MAX_BODY &&
             WebRequest_SetRequestHeader(request, "Content-Type", content_type ? content_type : "application/json");
    if (ok && length > 0) ok = WebRequest_SetBody(request, body, length, nullptr);
    if (!ok) {
        // An address error says more than the body's, so it stays.
        if (!request->invalid) SetError(request, BAD_BODY);
        request->invalid = 1;
    }
    return request;
}

// ---- setters ----

int WebRequest_SetRequestHeader(WebRequest* request, const char* name, const char* value) {
    // Requests are refused once sent. A name already present, in any case, has its value replaced
    // while its first spelling is kept, and the old value is wiped.
    if (!request || request->sent || !HttpHeader_Allowed(name, value)) return 0;
    for (int32_t i = 0; i < request->header_count; i++) {
        WebHeader* h = &request->headers[i];
        if (strcasecmp(h->name, name) == 0) {
            char* copy = CopyText(value);
            if (!copy) return 0;
            FreeSecretText(h->value);
            h->value = copy;
            return 1;
        }
    }
    if (request->header_count == request->header_capacity) {
        // Capacity grows 0 → 4 → 8. If realloc fails, the existing headers stay.
        int32_t grown = request->header_capacity ? request->header_capacity * 2 : 4;
        WebHeader* bigger = (WebHeader*)realloc(request->headers, sizeof(WebHeader) * (size_t)grown);
        if (!bigger) return 0;
        request->headers = bigger;
        request->header_capacity = grown;
    }
    char* name_copy = CopyText(name);
    char* value_copy = CopyText(value);
    if (!name_copy || !value_copy) {
        free(name_copy);
        free(value_copy);
        return 0;
    }
    request->headers[request->header_count++] = WebHeader{name_copy, value_copy};
    return 1;
}

static void FreeBody(WebRequest* request) {
    Wipe(request->body, request->body_length);
    free(request->body);
    request->body = nullptr;
    request->body_length = 0;
}

// GET and HEAD never carry a body, and a zero length clears the current one. The content type is
// applied before the copy is made. The new copy is made before the old body is freed, so a failed
// malloc keeps the old body.
int WebRequest_SetBody(WebRequest* request, const void* bytes, uint64_t length, const char* content_type) {
    if (!request || request->sent) return 0;
    if (!bytes && length > 0) return 0;
    if (length > WEBREQUEST_MAX_BODY) return 0;
    if (strcmp(request->method, "GET") == 0 || strcmp(request->method, "HEAD") == 0) return 0;
    if (content_type && !WebRequest_SetRequestHeader(request, "Content-Type", content_type)) return 0;
    if (length == 0) {
        FreeBody(request);
        return 1;
    }
    uint8_t* copy = (uint8_t*)malloc(length);
    if (!copy) return 0;
    memcpy(copy, bytes, length);
    FreeBody(request);
    request->body = copy;
    request->body_length = length;
    return 1;
}

void WebRequest_SetTimeout(WebRequest* request, int32_t seconds) {
    if (!request || request->sent) return;
    // Clamped to 0 to 86400 seconds, where 0 leaves Send to use its 30-second default.
    request->timeout_seconds = seconds < 0 ? 0 : seconds > 86400 ? 86400 : seconds;
}

void WebRequest_SetRedirectLimit(WebRequest* request, int32_t limit) {
    if (!request || request->sent) return;
    // Every negative value is stored as -1, which is also the value WebRequest_Create starts with.
    request->redirect_limit = limit < 0 ? -1 : limit;
}

// Setting a function after the request has finished and been delivered clears delivered, so the
// next WebRequest_Update calls the new function once. A disposed request ignores this call.
void WebRequest_SetCompleted(WebRequest* request, WebRequestCompletedFn fn, void* user_data) {
    if (!request || request->disposed) return;
    request->completed = fn;
    request->user_data = user_data;
    if (request->done && request->delivered && fn) request->delivered = 0;
}

// ---- sending ----

static int BuildHeaderBlock(WebRequest* request) {
    // Each header needs its name and value plus ": " and "\r\n" (4 bytes), plus one NUL for the
    // whole block. Example: "Content-Type" (12) with "application/json" (16) needs 32 + 1 = 33
    // bytes.
    size_t size = 1;
    for (int32_t i = 0; i < request->header_count; i++) {
        size += strlen(request->headers[i].name) + strlen(request->headers[i].value) + 4;
    }
    char* block = (char*)malloc(size);
    if (!block) return 0;
    size_t n = 0;
    for (int32_t i = 0; i < request->header_count; i++) {
        n += (size_t)snprintf(block + n, size - n, "%s: %s\r\n", request->headers[i].name, request->headers[i].value);
    }
    block[n] = 0;
    FreeSecretText(request->header_block);
    request->header_block = block;
    return 1;
}

int WebRequest_Send(WebRequest* request) {
    if (!request || request->sent || request->disposed) return 0;
    // Set before any other check, so a second Send always returns 0, even after a failure here.
    request->sent = 1;
    // An invalid request finishes at once and keeps the error text from creation. Its completion
    // still runs on the next Update.
    if (request->invalid) {
        request->done = 1;
        request->result = WEBREQUEST_FAILED;
        return 0;
    }
    if (!BuildHeaderBlock(request)) {
        Finish(request, WEBREQUEST_FAILED, "Bellek yok");
        return 0;
    }
    char message[HTTP_BACKEND_MESSAGE_SIZE];
    message[0] = 0;
    if (!HttpBackend_Start(request, message, sizeof message)) {
        Finish(request, WEBREQUEST_FAILED, message[0] ? message : "İstek başlatılamadı");
        return 0;
    }
    // Counts only transfers the back end actually started.
    request->app->web_requests->sent_count++;
    // The deadline is measured from the start of the transfer. For example, 5 seconds gives now +
    // 5000 ms, and 0 gives now + 30000 ms.
    uint64_t timeout_ms = request->timeout_seconds > 0 ? (uint64_t)request->timeout_seconds * 1000 : 30000;
    request->deadline_ms = HttpNowMs() + timeout_ms;
    return 1;
}

// ---- reading ----

int WebRequest_IsDone(const WebRequest* request) { return request && request->done ? 1 : 0; }

// Reports WEBREQUEST_PENDING until done is set, whatever the stored result.
uint32_t WebRequest_Result(const WebRequest* request) {
    if (!request) return WEBREQUEST_FAILED;
    return request->done ? request->result : WEBREQUEST_PENDING;
}

uint32_t WebRequest_ResponseCode(const WebRequest* request) {
    return request && request->done ? request->status : 0;
}

const char* WebRequest_Text(const WebRequest* request) {
    if (!request || !request->done || !request->response_body) return "";
    return (const char*)request->response_body;
}

const uint8_t* WebRequest_Data(const WebRequest* request, uint64_t* length) {
    if (!request || !request->done || !request->response_body) {
        if (length) *length = 0;
        return (const uint8_t*)"";
    }
    if (length) *length = request->response_length;
    return request->response_body;
}

// The name is matched ignoring case, and only after the request is done. Repeated reply headers
// have already been merged into one ", "-joined value.
const char* WebRequest_GetResponseHeader(const WebRequest* request, const char* name) {
    if (!request || !name || !request->done) return nullptr;
    for (int32_t i = 0; i < request->response_header_count; i++) {
        if (strcasecmp(request->response_headers[i].name, name) == 0) return request->response_headers[i].value;
    }
    return nullptr;
}

// The error text is never null: a null request gets a fixed message.
const char* WebRequest_Error(const WebRequest* request) { return request ? request->error : "Geçersiz istek"; }
const char* WebRequest_Url(const WebRequest* request) { return request ? request->address : ""; }
const char* WebRequest_Method(const WebRequest* request) { return request ? request->method : ""; }

// ---- stopping and releasing ----

// Stops the transfer; a running request ends as cancelled.
static void Cancel(WebRequest* request) {
    // The back end is always asked to abort. Only a sent, unfinished request gets a new result, so
    // a finished request keeps its outcome.
    HttpBackend_Abort(request);
    if (request->sent && !request->done) Finish(request, WEBREQUEST_FAILED, TEXT_CANCELLED);
}

void WebRequest_Abort(WebRequest* request) {
    // Does nothing before Send or after the request has finished.
    if (!request || !request->sent || request->done) return;
    Cancel(request);
}

// Repairs the neighbours' links, or the registry's first and last pointers when the request sits
// at either end.
static void Unlink(WebRequest* request) {
    WebRequestState* registry = request->app->web_requests;
    if (request->older) request->older->newer = request->newer;
    else registry->first = request->newer;
    if (request->newer) request->newer->older = request->older;
    else registry->last = request->older;
}

// Releases every buffer the request owns, wiping the body, the header block, the response body and
// the header values before they are freed.
static void FreeRequest(WebRequest* request) {
    free(request->method);
    free(request->address);
    HttpHeaders_Free(request->headers, request->header_count);
    FreeSecretText(request->header_block);
    FreeBody(request);
    Wipe(request->response_body, request->response_length + 1);
    free(request->response_body);
    FreeSecretText(request->raw_headers);
    HttpHeaders_Free(request->response_headers, request->response_header_count);
    free(request);
}

// Marking the request delivered keeps WebRequest_Update from calling anything for it again.
static void DropCompletion(WebRequest* request) {
    request->completed = nullptr;
    request->user_data = nullptr;
    request->delivered = 1;
}

// Inside a completion call, the delivery loop is still walking the list through request->newer. So
// a request disposed there is only marked, and the sweep at the end of WebRequest_Update frees it.
// The disposed flag also makes a second Dispose do nothing.
void WebRequest_Dispose(WebRequest* request) {
    if (!request || request->disposed) return;
    Cancel(request);
    DropCompletion(request);
    if (request->app->web_requests->delivering) {
        request->disposed = 1;
        return;
    }
    Unlink(request);
    FreeRequest(request);
}

// ---- the frame step ----

static void TakeReply(WebRequest* request) {
    request->done = 1;
    if (request->result == WEBREQUEST_FAILED || request->result == WEBREQUEST_REFUSED) return;
    HttpReplyHeaders_Parse(request->raw_headers, &request->response_headers, &request->response_header_count,
                           &request->response_header_capacity);
    if (request->status > 399) {
        char text[32];
        snprintf(text, sizeof text, "HTTP %u", request->status);
        Finish(request, WEBREQUEST_HTTP_ERROR, text);
    } else {
        Finish(request, WEBREQUEST_SUCCESS, "");
    }
}

// Runs three passes. The first finishes polled transfers and times out late ones. The second calls
// each pending completion once. The third frees requests disposed meanwhile. The delivering flag
// makes a nested call from a completion return at once, and makes Dispose defer.
void WebRequest_Update(App* app) {
    if (!app || !app->web_requests || app->web_requests->delivering) return;
    WebRequestState* registry = app->web_requests;
    uint64_t now = HttpNowMs();
    for (WebRequest* request = registry->first; request; request = request->newer) {
        if (!request->sent || request->done) continue;
        if (request->transfer && HttpBackend_Poll(request)) {
            TakeReply(request);
            continue;
        }
        // This is reached only when no finished reply was taken, including when there is no
        // transfer.
        if (now >= request->deadline_ms) {
            HttpBackend_Abort(request);
            Finish(request, WEBREQUEST_FAILED, "Zaman aşımı");
        }
    }
    registry->delivering = 1;
    for (WebRequest* request = registry->first; request; request = request->newer) {
        if (!request->done || request->delivered || request->disposed) continue;
        // Set before the call, so a completion that calls WebRequest_SetCompleted re-arms delivery
        // for the next Update instead of being skipped.
        request->delivered = 1;
        if (request->completed) request->completed(app, request, request->user_data);
    }
    registry->delivering = 0;
    for (WebRequest* request = registry->first; request;) {
        // next is read before the request may be freed.
        WebRequest* next = request->newer;
        if (request->disposed) {
            Unlink(request);
            FreeRequest(request);
        }
        request = next;
    }
}

void HttpDetachCallbacks(App* app) {
    if (!app || !app->web_requests) return;
    for (WebRequest* request = app->web_requests->first; request; request = request->newer) DropCompletion(request);
}

// Every request stays allocated and linked, but running ones end as cancelled and none will call a
// completion.
void WebRequest_AbortAll(App* app) {
    if (!app || !app->web_requests) return;
    for (WebRequest* request = app->web_requests->first; request; request = request->newer) {
        Cancel(request);
        DropCompletion(request);
    }
}

// The back end is shut down after every transfer is aborted and before the requests are freed. The
// requests are not unlinked one by one because the whole list and registry go. A later
// WebRequest_Create makes a new registry.
void WebRequest_Shutdown(App* app) {
    if (!app || !app->web_requests) return;
    WebRequest_AbortAll(app);
    HttpBackend_Shutdown();
    for (WebRequest* request = app->web_requests->first; request;) {
        WebRequest* next = request->newer;
        FreeRequest(request);
        request = next;
    }
    free(app->web_requests);
    app->web_requests = nullptr;
}

// The count resets to 0 when WebRequest_Shutdown frees the registry.
uint64_t WebRequest_SentCount(App* app) {
    return app && app->web_requests ? app->web_requests->sent_count : 0;
}
