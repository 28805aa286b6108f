// The save-data decoder on any text, through the call that asked for a save:
// unreadable data turns the result into 7 with "Kayıt okunamadı"; readable
// data decodes to bytes that encode back to the same characters.

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/app.h"
#include "core/json/json.h"
#include "core/json/json_writer.h"
#include "online/online_internal.h"

static std::string Canonical(const char* text, size_t size) {
    std::string kept;
    for (size_t i = 0; i < size && text[i] != '='; i++)
        if (text[i] != '\r' && text[i] != '\n') kept += text[i];
    return kept;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static App app{};
    OnlineClient* client = Online_Client(&app);
    JsonWriter writer;
    JsonWriter_Init(&writer);
    JsonWriter_BeginObject(&writer);
    JsonWriter_Key(&writer, "data");
    JsonWriter_StringN(&writer, (const char*)data, size);
    JsonWriter_EndObject(&writer);
    const char* text = JsonWriter_Text(&writer);
    if (!text) {
        JsonWriter_Free(&writer);
        return 0;  // not UTF-8: no JSON reply could carry it
    }
    OnlineCall* call = MakeGet(client, "oyun/kayit", nullptr, 1);
    call->decode_save_data = 1;
    call->reply = Json_Parse(text, (int64_t)strlen(text), nullptr, 0);
    JsonWriter_Free(&writer);
    FinishCall(call, ONLINE_DONE, 200, nullptr);
    if (call->result == ONLINE_DONE) {
        if (!call->save_data || call->save_data[call->save_data_length] != 0) abort();
        // Every four characters carry three bytes; a trailing pair or triple one or two.
        char* again = Online_Base64Encode(call->save_data, call->save_data_length);
        std::string kept = Canonical((const char*)data, size);
        std::string encoded = Canonical(again, strlen(again));
        if (kept.size() % 4 != 1 && encoded.substr(0, kept.size() / 4 * 4) != kept.substr(0, kept.size() / 4 * 4)) abort();
        free(again);
    } else if (call->result != ONLINE_ERROR || strcmp(call->error, "Kayıt okunamadı") != 0 || call->save_data) {
        abort();
    }
    FreeCall(client, call);
    return 0;
}
