#pragma once
// A seat view as the rules lay it out, from a view object's "gorus" hex
// (the rules program's answers and the server's matches carry it).
#include <cstddef>
#include <cstdint>

#include "core/json/json.h"
#include "game/rules/kural.h"

inline bool Test_DecodeSeatView(const JsonValue* view, KuralDurum* out) {
    const JsonValue* hex = Json_Get(view, "gorus");
    if (Json_StringLength(hex) != 2 * sizeof(KuralDurum)) return false;
    auto nibble = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    for (size_t i = 0; i < sizeof(KuralDurum); i++) {
        int high = nibble(hex->string[2 * i]), low = nibble(hex->string[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        reinterpret_cast<uint8_t*>(out)[i] = (uint8_t)(high * 16 + low);
    }
    return true;
}
