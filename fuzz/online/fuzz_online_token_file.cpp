// The token file's content: anything it accepts is a valid token.

#include <cstdlib>
#include <cstring>

#include "online/online_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char token[ONLINE_TOKEN_SIZE];
    int accepted = Online_ReadTokenContent((const char*)data, size, token);
    if (accepted && !Online_TokenValid(token, strlen(token))) abort();
    if (!accepted && token[0]) abort();
    return 0;
}
