#pragma once
// The request records, shared by the request module and its transfer back
// end. Nobody else reads them: callers go through web_request.h.

#include <cstdint>

#include "online/http/web_request.h"

struct HttpBackendRequest;

struct WebHeader {
    char* name;
    char* value;
};

struct WebRequest {
    App* app;
    WebRequest* older;
    WebRequest* newer;
    char* method;
    char* address;
    WebHeader* headers;
    int32_t header_count;
    int32_t header_capacity;
    char* header_block;             // "Name: value\r\n" per header, built at send
    uint8_t* body;
    uint64_t body_length;
    int32_t timeout_seconds;        // 0: the default of 30 s
    int32_t redirect_limit;         // -1: the back end's default
    WebRequestCompletedFn completed;
    void* user_data;
    uint8_t invalid;
    uint8_t sent;
    uint8_t done;
    uint8_t delivered;
    uint8_t disposed;
    uint32_t result;
    uint32_t status;
    uint8_t* response_body;         // followed by one zero byte
    uint64_t response_length;
    char* raw_headers;
    WebHeader* response_headers;
    int32_t response_header_count;
    int32_t response_header_capacity;
    char error[WEBREQUEST_ERROR_SIZE];
    uint64_t deadline_ms;
    HttpBackendRequest* transfer;
};

struct WebRequestState {
    WebRequest* first;
    WebRequest* last;
    uint64_t sent_count;
    uint32_t delivering;
};

// Copies text into a fixed error buffer, cut at a UTF-8 character boundary.
void WebRequest_CopyError(char* error, size_t size, const char* text);
