#pragma once
// The transfer back end behind WebRequest: exactly these five operations.

#include <cstddef>
#include <cstdint>

struct WebRequest;

enum { HTTP_BACKEND_MESSAGE_SIZE = 160 };

// 1 and the request's transfer set; or 0 with a message in the buffer.
int HttpBackend_Start(WebRequest* request, char* message, size_t message_size);
// 0 while the transfer runs; 1 once it finished (outcome moved into the
// request, the transfer released) or when the request has none.
int HttpBackend_Poll(WebRequest* request);
// Clears the request's transfer, then stops and releases it.
void HttpBackend_Abort(WebRequest* request);
// Stops every transfer and waits (at most 2 s) for them to be released.
void HttpBackend_Shutdown(void);
// Milliseconds of the monotonic clock.
uint64_t HttpNowMs(void);
