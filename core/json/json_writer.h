#pragma once
// JSON writer: builds compact JSON through a checked sequence of calls. Any
// misplaced call marks the writer failed; a failed writer hands out no text.

#include <cstdint>

#include "core/json/json.h"

struct JsonWriter {
    char* text;          // NUL-terminated after the first write
    uint64_t length;     // bytes, terminator excluded
    uint64_t capacity;
    int32_t depth;       // open containers
    uint8_t key_written; // a key waits for its value
    uint8_t finished;    // a complete root value was written
    uint8_t failed;      // sticky
    uint8_t containers[JSON_MAX_DEPTH];  // bit 0 object, bit 1 has an element
};

void JsonWriter_Init(JsonWriter* writer);
void JsonWriter_Free(JsonWriter* writer);
void JsonWriter_Reset(JsonWriter* writer);
const char* JsonWriter_Text(const JsonWriter* writer);
uint64_t JsonWriter_Length(const JsonWriter* writer);

void JsonWriter_BeginObject(JsonWriter* writer);
void JsonWriter_EndObject(JsonWriter* writer);
void JsonWriter_BeginArray(JsonWriter* writer);
void JsonWriter_EndArray(JsonWriter* writer);
void JsonWriter_Key(JsonWriter* writer, const char* name);

void JsonWriter_String(JsonWriter* writer, const char* text);
void JsonWriter_StringN(JsonWriter* writer, const char* data, uint64_t length);
void JsonWriter_Int(JsonWriter* writer, int64_t value);
void JsonWriter_Number(JsonWriter* writer, double value);
void JsonWriter_Bool(JsonWriter* writer, int on);
void JsonWriter_Null(JsonWriter* writer);
void JsonWriter_Value(JsonWriter* writer, const JsonValue* value);
void JsonWriter_Raw(JsonWriter* writer, const char* text);

void JsonWriter_KeyString(JsonWriter* writer, const char* name, const char* text);
void JsonWriter_KeyInt(JsonWriter* writer, const char* name, int64_t value);
void JsonWriter_KeyNumber(JsonWriter* writer, const char* name, double value);
void JsonWriter_KeyBool(JsonWriter* writer, const char* name, int on);
void JsonWriter_KeyNull(JsonWriter* writer, const char* name);
void JsonWriter_KeyRaw(JsonWriter* writer, const char* name, const char* text);

// The value as new heap text (release with free()); null and length 0 on failure.
char* Json_ToText(const JsonValue* value, uint64_t* out_length);
