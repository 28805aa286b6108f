// Platform replies of any status, headers and body, handled as a call and
// then continued by one of the client's own hooks. Input: byte 0 the HTTP
// layer's result, bytes 1-2 the status, byte 3 the hook and login state,
// then the reply headers up to a zero byte, then the body. The client must
// stay consistent and no log line may hold the token.

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/app.h"
#include "core/log/log.h"
#include "online/http/http_text.h"
#include "online/http/web_request_internal.h"
#include "online/online_build_settings.h"
#include "online/online_internal.h"

static const char kToken[] = KST_ONLINE_TOKEN_PREFIX "fuzz-secret-token";

static int RefuseTokenLines(void*, int, const char* message) {
    if (strstr(message, kToken)) abort();
    return 1;
}

static OnlineClient* FuzzClient() {
    static App app{};
    OnlineClient* client = Online_Client(&app);
    if (!client->initialised) {
        KST_SetLogHandler(RefuseTokenLines, nullptr);
        client->initialised = 1;
        strcpy(client->game, "quendra");
        strcpy(client->api_base, "http://127.0.0.1:9/api/");
        client->test_clock = 100;
    }
    return client;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    OnlineClient* client = FuzzClient();
    std::string rest((const char*)data + 4, size - 4);
    size_t split = rest.find('\0');
    std::string header_text = split == std::string::npos ? rest : rest.substr(0, split);
    std::string body = split == std::string::npos ? std::string() : rest.substr(split + 1);

    WebRequest request{};
    request.done = 1;
    request.result = data[0] % 5;
    request.status = (uint32_t)data[1] << 8 | data[2];
    request.response_length = body.size();
    request.response_body = (uint8_t*)malloc(body.size() + 1);
    memcpy(request.response_body, body.data(), body.size());
    request.response_body[body.size()] = 0;
    HttpReplyHeaders_Parse(header_text.c_str(), &request.response_headers, &request.response_header_count,
                           &request.response_header_capacity);

    static const OnlineCallHook hooks[] = {nullptr, CheckHook, StartHook, WaitHook, PlaytimeHook};
    static const int32_t states[] = {ONLINE_LOGIN_LOGGED_IN, ONLINE_LOGIN_CHECKING, ONLINE_LOGIN_REQUESTING,
                                     ONLINE_LOGIN_WAITING, ONLINE_LOGIN_LOGGED_IN};
    int which = data[3] % 5;
    client->login_state = states[which];
    strcpy(client->token, kToken);
    client->hold_off_until = 0;
    OnlineCall* call = MakeGet(client, "oyun/ben", nullptr, 1);
    call->hook = hooks[which];
    call->attempts = data[3] >> 5;
    call->token_generation = client->token_generation - (data[3] >> 7);
    Handle(client, call, &request);

    if (client->login_state < 0 || client->login_state > 9) abort();
    if (strlen(client->login_error) > 191 || strlen(client->user.name) > 95) abort();
    if (client->token[0] && !Online_TokenValid(client->token, strlen(client->token))) abort();
    if (call->finished && strlen(call->error) > 191) abort();
    if (client->backoff < 0 || client->backoff > 60) abort();
    FreeCall(client, call);
    if (client->first_call) abort();
    client->login_call = nullptr;
    client->playtime_call = nullptr;
    free(request.response_body);
    HttpHeaders_Free(request.response_headers, request.response_header_count);
    return 0;
}
