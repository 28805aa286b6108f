// Address validation and percent-encoding on arbitrary text. A refusal
// always says why; an accepted address encodes to plain printable ASCII, keeps
// its scheme and authority, and is accepted again unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "online/http/http_text.h"
#include "online/http/web_request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string address((const char*)data, size);
    address.resize(strlen(address.c_str()));  // the API takes C text
    char error[WEBREQUEST_ERROR_SIZE];
    char* encoded = nullptr;
    if (!HttpAddress_Check(address.c_str(), &encoded, error, sizeof error)) {
        if (!error[0] || encoded) abort();
        return 0;
    }
    size_t length = strlen(encoded);
    for (size_t i = 0; i < length; i++) {
        unsigned char c = (unsigned char)encoded[i];
        if (c <= 32 || c >= 127 || c == '\\' || c == '#') abort();
    }
    size_t authority_end = address.find_first_of("/?#", address.find("://") + 3);
    if (authority_end == std::string::npos) authority_end = address.size();
    if (length < authority_end || memcmp(encoded, address.data(), authority_end) != 0) abort();
    if (length <= WEBREQUEST_MAX_ADDRESS) {
        char* again = nullptr;
        if (!HttpAddress_Check(encoded, &again, error, sizeof error) || strcmp(again, encoded) != 0) abort();
        free(again);
    }
    free(encoded);
    return 0;
}
