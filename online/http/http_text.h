#pragma once
// The text rules of requests: address validation and percent-encoding, the
// request-header rules and the reply-header parser. Pure functions, kept
// apart so they can be fuzzed without a network.

#include <cstddef>
#include <cstdint>

struct WebHeader;

// Checks an address. On success returns 1 and a new malloc'd percent-encoded
// copy in *encoded (null with "Bellek yok" in error when memory ran out, 0
// returned). On refusal returns 0 with the reason in error.
int HttpAddress_Check(const char* address, char** encoded, char* error, size_t error_size);

// 1 when the name and value may be sent as a request header (name characters,
// value bytes, the refused names, the length limits).
int HttpHeader_Allowed(const char* name, const char* value);

// Appends the headers of the raw reply text to the array (growing it from 8
// by doubling); a repeated name (any case) gets ", " and the value appended.
// Lines whose copies cannot be allocated are dropped.
void HttpReplyHeaders_Parse(const char* raw, WebHeader** headers, int32_t* count, int32_t* capacity);
// Frees an array of pairs; values are wiped first.
void HttpHeaders_Free(WebHeader* headers, int32_t count);
