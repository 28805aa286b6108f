// JSON reader on arbitrary bytes. What parses must write out as text that
// parses again, and after that one normalisation (e.g. -0.0 prints as "-0",
// which reads back as the integer 0) writing and reading must be stable.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/json/json.h"
#include "core/json/json_writer.h"

// Parses and writes back; aborts when the text does not parse.
static char* Rewrite(const char* text, uint64_t length, uint64_t* out_length) {
    JsonDocument* document = Json_Parse(text, (int64_t)length, nullptr, 0);
    if (!document) abort();
    char* written = Json_ToText(Json_Root(document), out_length);
    if (!written) abort();
    Json_Free(document);
    return written;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy, so any read past the end is caught.
    std::vector<char> text(data, data + size);
    char error[128];
    JsonDocument* document = Json_Parse(text.data(), (int64_t)size, error, sizeof error);
    if (!document) {
        if (!error[0]) abort();  // a failure always says why
        return 0;
    }
    uint64_t length1 = 0, length2 = 0, length3 = 0;
    char* first = Json_ToText(Json_Root(document), &length1);
    if (!first) abort();
    Json_Free(document);
    char* second = Rewrite(first, length1, &length2);
    char* third = Rewrite(second, length2, &length3);
    if (length2 != length3 || memcmp(second, third, length2) != 0) abort();
    free(first);
    free(second);
    free(third);
    return 0;
}
