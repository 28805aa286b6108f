// The request-header rules on arbitrary names and values (split at the first
// zero byte). What passes can never break the header block: no line breaks,
// no refused names, lengths within their limits.
#include <strings.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "online/http/http_text.h"
#include "online/http/web_request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input((const char*)data, size);
    size_t split = input.find('\0');
    std::string name = input.substr(0, split);
    std::string value = split == std::string::npos ? std::string() : input.substr(split + 1);
    value.resize(strlen(value.c_str()));
    if (!HttpHeader_Allowed(name.c_str(), value.c_str())) return 0;
    if (name.empty() || name.size() > WEBREQUEST_MAX_HEADER_NAME || value.size() > WEBREQUEST_MAX_HEADER_VALUE) abort();
    if (name.find_first_of(": \t\r\n") != std::string::npos) abort();
    if (value.find_first_of("\r\n") != std::string::npos) abort();
    if (strcasecmp(name.c_str(), "host") == 0 || strncasecmp(name.c_str(), "sec-", 4) == 0 ||
        strncasecmp(name.c_str(), "proxy-", 6) == 0) {
        abort();
    }
    return 0;
}
