// The reply-header parser on arbitrary text. Every parsed pair has a non-empty
// name without line breaks or trailing blanks, a value without surrounding
// blanks, and no name appears twice (any case).
#include <strings.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "online/http/http_text.h"
#include "online/http/web_request_internal.h"

static int IsBlank(char c) { return c == ' ' || c == '\t'; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string raw((const char*)data, size);
    WebHeader* headers = nullptr;
    int32_t count = 0, capacity = 0;
    HttpReplyHeaders_Parse(raw.c_str(), &headers, &count, &capacity);
    if (count > capacity) abort();
    for (int32_t i = 0; i < count; i++) {
        const char* name = headers[i].name;
        const char* value = headers[i].value;
        size_t name_length = strlen(name), value_length = strlen(value);
        if (name_length == 0) abort();
        if (strpbrk(name, "\r\n") || strpbrk(value, "\r\n")) abort();
        if (name_length && IsBlank(name[name_length - 1])) abort();
        // Joining an empty value leaves ", " at the end; nothing else may.
        bool joined_empty = value_length >= 2 && strcmp(value + value_length - 2, ", ") == 0;
        if (value_length && (IsBlank(value[0]) || (IsBlank(value[value_length - 1]) && !joined_empty))) abort();
        for (int32_t j = 0; j < i; j++) {
            if (strcasecmp(headers[j].name, name) == 0) abort();
        }
    }
    HttpHeaders_Free(headers, count);
    return 0;
}
