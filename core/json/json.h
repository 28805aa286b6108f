#pragma once
// JSON reader: parses UTF-8 text into an immutable tree kept in a few growing
// storage blocks, walked with small null-tolerant accessors.

#include <cstdint>

enum JsonType : uint8_t {
    JSON_NULL = 0,
    JSON_BOOL = 1,
    JSON_NUMBER = 2,
    JSON_STRING = 3,
    JSON_ARRAY = 4,
    JSON_OBJECT = 5,
};

struct JsonValue {
    JsonValue* next;         // next element or member of the parent
    JsonValue* first_child;  // arrays and objects
    const char* key;         // member name; null for array elements and the root
    const char* string;      // decoded UTF-8, NUL-terminated
    uint64_t string_length;  // bytes, terminator excluded
    double number;
    int64_t integer;
    int32_t count;           // children of arrays and objects
    uint8_t type;            // JsonType
    uint8_t is_integer;      // literal was an integer that fits in 64 bits
    uint8_t integer_overflow;// literal was an integer outside the 64-bit range
    uint8_t boolean;
};

struct JsonBlock;

struct JsonDocument {
    JsonValue* root;
    JsonBlock* blocks;  // newest first
};

enum { JSON_MAX_DEPTH = 128 };

// Parses `length` bytes of `text` (no NUL needed). On failure returns null and,
// when error_size > 0, writes the first fault's message with its byte offset.
JsonDocument* Json_Parse(const char* text, int64_t length, char* error, int error_size);
void Json_Free(JsonDocument* document);

const JsonValue* Json_Root(const JsonDocument* document);
int Json_Type(const JsonValue* value);
int Json_IsNull(const JsonValue* value);
const JsonValue* Json_Get(const JsonValue* object, const char* key);
const JsonValue* Json_At(const JsonValue* container, int index);
int Json_Count(const JsonValue* value);
const JsonValue* Json_First(const JsonValue* container);
const JsonValue* Json_Next(const JsonValue* value);
const char* Json_Key(const JsonValue* value);
const char* Json_String(const JsonValue* value, const char* fallback);
uint64_t Json_StringLength(const JsonValue* value);
double Json_Number(const JsonValue* value, double fallback);
int64_t Json_Int(const JsonValue* value, int64_t fallback);
int Json_Bool(const JsonValue* value, int fallback);
