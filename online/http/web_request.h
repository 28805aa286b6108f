#pragma once
// Asynchronous HTTP requests: one request object per exchange. Create, set
// headers, body, time-out, redirect limit and a completion function, send;
// nothing blocks. WebRequest_Update (once per frame, main thread) collects
// finished transfers, times out late ones and calls each completion once.
// Every function takes a null request or context and then does nothing or
// returns the value named for null.

#include <cstdint>

struct App;
struct WebRequest;

enum WebRequestResult : uint32_t {
    WEBREQUEST_PENDING = 0,     // not sent yet, or in transfer
    WEBREQUEST_SUCCESS = 1,     // a reply with a status below 400
    WEBREQUEST_FAILED = 2,      // no usable reply; the error text says why
    WEBREQUEST_HTTP_ERROR = 3,  // status 400 or above; body and headers are there
    WEBREQUEST_REFUSED = 4,     // reply over 32 MiB, or no memory while receiving
};

enum {
    WEBREQUEST_MAX_BODY = 33554432,      // request and reply bodies, bytes
    WEBREQUEST_MAX_ADDRESS = 8192,
    WEBREQUEST_MAX_HEADER_NAME = 256,
    WEBREQUEST_MAX_HEADER_VALUE = 8192,
    WEBREQUEST_ERROR_SIZE = 192,
};

using WebRequestCompletedFn = void (*)(App* app, WebRequest* request, void* user_data);

// A new request, invalid (with its error text) when it cannot be sent; null
// only without a context or memory.
WebRequest* WebRequest_Create(App* app, const char* method, const char* address);
WebRequest* WebRequest_Get(App* app, const char* address);
// Body text null means empty; content type null means "application/json".
WebRequest* WebRequest_Post(App* app, const char* address, const char* body, const char* content_type);

int WebRequest_SetRequestHeader(WebRequest* request, const char* name, const char* value);
int WebRequest_SetBody(WebRequest* request, const void* bytes, uint64_t length, const char* content_type);
void WebRequest_SetTimeout(WebRequest* request, int32_t seconds);
void WebRequest_SetRedirectLimit(WebRequest* request, int32_t limit);
void WebRequest_SetCompleted(WebRequest* request, WebRequestCompletedFn fn, void* user_data);
int WebRequest_Send(WebRequest* request);

int WebRequest_IsDone(const WebRequest* request);
uint32_t WebRequest_Result(const WebRequest* request);
uint32_t WebRequest_ResponseCode(const WebRequest* request);
const char* WebRequest_Text(const WebRequest* request);
const uint8_t* WebRequest_Data(const WebRequest* request, uint64_t* length);
const char* WebRequest_GetResponseHeader(const WebRequest* request, const char* name);
const char* WebRequest_Error(const WebRequest* request);
const char* WebRequest_Url(const WebRequest* request);
const char* WebRequest_Method(const WebRequest* request);

void WebRequest_Abort(WebRequest* request);
void WebRequest_Dispose(WebRequest* request);

void WebRequest_Update(App* app);
// Every request loses its completion function; nothing is aborted.
void HttpDetachCallbacks(App* app);
void WebRequest_AbortAll(App* app);
void WebRequest_Shutdown(App* app);
uint64_t WebRequest_SentCount(App* app);
