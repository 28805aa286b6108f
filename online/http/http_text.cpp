/*
 * Validates and percent-encodes request addresses, filters request headers, and turns raw reply
 * header text into a growable array of name/value pairs. It keeps no state of its own, and its
 * checks use ASCII tests only, so the result never depends on the C locale. Every refusal goes out
 * as text through WebRequest_CopyError, paired with a 0 return. Arrays filled by
 * HttpReplyHeaders_Parse and request header arrays are both released through HttpHeaders_Free,
 * which wipes values before freeing them.
 */
#include "online/http/http_text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "online/http/web_request_internal.h"
#include "online/wipe.h"

static int IsAlpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
static int IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
static int IsHex(unsigned char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Returns 0, so a caller can report the reason and refuse in a single return statement.
static int Fail(char* error, size_t size, const char* text) {
    WebRequest_CopyError(error, size, text);
    return 0;
}

// Bytes of the path, query and fragment that pass unescaped; '%' among them
// so escapes the caller already wrote stay as they are.
static int PassesUnescaped(unsigned char c) {
    // The c != 0 test is needed because strchr finds the terminator when asked for 0, which would
    // otherwise let a NUL byte pass unescaped.
    return IsAlpha(c) || IsDigit(c) || (c != 0 && strchr("-._~!$&'()*+,;=:@/?%", c) != nullptr);
}

static int HostIsThisMachine(const char* host, size_t length) {
    return (length == 9 && memcmp(host, "127.0.0.1", 9) == 0) ||
           (length == 9 && strncasecmp(host, "localhost", 9) == 0) ||
           (length == 5 && memcmp(host, "[::1]", 5) == 0);
}

int HttpAddress_Check(const char* address, char** encoded, char* error, size_t error_size) {
    *encoded = nullptr;
    if (!address || !address[0]) return Fail(error, error_size, "Adres boş");
    size_t length = strlen(address);
    if (length > WEBREQUEST_MAX_ADDRESS) {
        char text[96];
        snprintf(text, sizeof text, "Adres çok uzun (en çok %d bayt)", (int)WEBREQUEST_MAX_ADDRESS);
        return Fail(error, error_size, text);
    }
    int https;
    size_t authority_start;
    // The scheme letters may be in any case, but "://" must match exactly. The authority starts
    // right after it, at offset 8 for https and 7 for http.
    if (strncasecmp(address, "https", 5) == 0 && strncmp(address + 5, "://", 3) == 0) {
        https = 1;
        authority_start = 8;
    } else if (strncasecmp(address, "http", 4) == 0 && strncmp(address + 4, "://", 3) == 0) {
        https = 0;
        authority_start = 7;
    } else {
        return Fail(error, error_size, "Adres http:// ya da https:// ile başlamalı");
    }
    // The whole address, fragment included, is scanned before splitting. So a control byte or
    // backslash anywhere refuses it.
    for (size_t i = 0; i < length; i++) {
        unsigned char c = (unsigned char)address[i];
        if (c < 32 || c == 127) return Fail(error, error_size, "Adreste denetim karakteri");
        if (c == '\\') return Fail(error, error_size, "Adreste ters bölü");
    }
    size_t authority_end = authority_start;
    while (authority_end < length && !strchr("/?#", address[authority_end])) authority_end++;
    const char* authority = address + authority_start;
    size_t authority_length = authority_end - authority_start;
    if (authority_length == 0) return Fail(error, error_size, "Adreste sunucu yok");
    // Any '@' in the authority refuses it, so a "user@host" form never reaches host parsing.
    if (memchr(authority, '@', authority_length)) return Fail(error, error_size, "Adreste kullanıcı bilgisi kabul edilmez");

    size_t host_length;  // the host, brackets included
    // Only hex digits, '.' and ':' may appear between the brackets, and after ']' only ":port" or
    // nothing. For example, "[::1]:8080" gives host_length 5 and port 8080.
    if (authority[0] == '[') {
        const char* close = (const char*)memchr(authority, ']', authority_length);
        if (!close) return Fail(error, error_size, "Adreste kapanmayan '['");
        for (const char* p = authority + 1; p < close; p++) {
            if (!IsHex((unsigned char)*p) && *p != '.' && *p != ':') return Fail(error, error_size, "Adreste geçersiz IPv6");
        }
        host_length = (size_t)(close - authority) + 1;
        if (host_length < authority_length && authority[host_length] != ':') {
            return Fail(error, error_size, "Adreste geçersiz sunucu");
        }
    } else {
        // An unbracketed host runs to the first ':' and may hold only ASCII letters, digits, '-',
        // '.' and '_'.
        host_length = 0;
        while (host_length < authority_length && authority[host_length] != ':') {
            unsigned char c = (unsigned char)authority[host_length];
            if (!IsAlpha(c) && !IsDigit(c) && c != '-' && c != '.' && c != '_') {
                return Fail(error, error_size, "Sunucu adında geçersiz karakter");
            }
            host_length++;
        }
        if (host_length == 0) return Fail(error, error_size, "Adreste sunucu yok");
    }
    // The port needs 1 to 5 digits and a value from 1 to 65535. So "host:" and "host:0" fail, and
    // so does "host:65536". Five digits at most keeps the value at 99999 or below.
    if (host_length < authority_length) {  // ':' and the port
        const char* port = authority + host_length + 1;
        size_t digits = authority_length - host_length - 1;
        long value = 0;
        int ok = digits >= 1 && digits <= 5;
        for (size_t i = 0; ok && i < digits; i++) {
            if (!IsDigit((unsigned char)port[i])) ok = 0;
            else value = value * 10 + (port[i] - '0');
        }
        if (!ok || value < 1 || value > 65535) return Fail(error, error_size, "Adreste geçersiz port");
    }
    if (!https && (host_length >= 64 || !HostIsThisMachine(authority, host_length))) {
        return Fail(error, error_size, "Güvensiz adres: düz http yalnız bu makineye (127.0.0.1, localhost)");
    }

    // Every escaped byte takes three; the rest one.
    size_t needed = authority_end + 1;
    size_t end = authority_end;
    while (end < length && address[end] != '#') {
        needed += PassesUnescaped((unsigned char)address[end]) ? 1 : 3;
        end++;
    }
    char* out = (char*)malloc(needed);
    if (!out) return Fail(error, error_size, "Bellek yok");
    memcpy(out, address, authority_end);
    size_t n = authority_end;
    // Escapes use upper-case hex, and any byte at or above 0x80 is escaped. For example, the UTF-8
    // bytes C3 A7 become "%C3%A7".
    static const char hex[] = "0123456789ABCDEF";
    for (size_t i = authority_end; i < end; i++) {
        unsigned char c = (unsigned char)address[i];
        if (PassesUnescaped(c)) {
            out[n++] = (char)c;
        } else {
            out[n++] = '%';
            out[n++] = hex[c >> 4];
            out[n++] = hex[c & 15];
        }
    }
    out[n] = 0;
    *encoded = out;
    return 1;
}

// Compared against the whole name, ignoring case. The "proxy-" and "sec-" prefixes are refused
// separately in HttpHeader_Allowed.
static const char* const REFUSED_HEADERS[] = {
    "accept-charset", "accept-encoding", "access-control-request-headers", "access-control-request-method",
    "connection", "content-length", "cookie", "cookie2", "date", "dnt", "expect", "host", "keep-alive",
    "origin", "referer", "set-cookie", "te", "trailer", "transfer-encoding", "upgrade", "user-agent", "via",
};

// The order of checks is: name characters (HTTP token characters, non-empty), then value bytes
// (visible ASCII or tab, so no CR or LF can reach the header block), then the refused names, then
// the prefixes, then the length limits. An empty value is allowed.
int HttpHeader_Allowed(const char* name, const char* value) {
    if (!name || !value || !name[0]) return 0;
    size_t name_length = 0;
    for (; name[name_length]; name_length++) {
        unsigned char c = (unsigned char)name[name_length];
        if (!IsAlpha(c) && !IsDigit(c) && !strchr("!#$%&'*+-.^_`|~", c)) return 0;
    }
    size_t value_length = 0;
    for (; value[value_length]; value_length++) {
        unsigned char c = (unsigned char)value[value_length];
        if ((c < 0x20 && c != '\t') || c > 0x7E) return 0;
    }
    for (const char* refused : REFUSED_HEADERS) {
        if (strcasecmp(name, refused) == 0) return 0;
    }
    if (strncasecmp(name, "proxy-", 6) == 0 || strncasecmp(name, "sec-", 4) == 0) return 0;
    return name_length <= WEBREQUEST_MAX_HEADER_NAME && value_length <= WEBREQUEST_MAX_HEADER_VALUE;
}

// Returns a NUL-terminated copy of exactly length bytes, or null when malloc fails.
static char* CopyRange(const char* start, size_t length) {
    char* copy = (char*)malloc(length + 1);
    if (!copy) return nullptr;
    memcpy(copy, start, length);
    copy[length] = 0;
    return copy;
}

static int IsBlank(char c) { return c == ' ' || c == '\t'; }

// Lines without a colon, such as a status line "HTTP/1.1 200 OK", are skipped, and so are lines
// with an empty name. Blanks are trimmed after the name and on both sides of the value. A repeated
// name keeps its first spelling: "Vary: a" then "vary: b" gives "Vary" with "a, b". Any allocation
// failure drops the line and leaves the array as it was.
static void AddReplyHeader(const char* line, size_t length, WebHeader** headers, int32_t* count, int32_t* capacity) {
    const char* colon = (const char*)memchr(line, ':', length);
    if (!colon || colon == line) return;
    size_t name_length = (size_t)(colon - line);
    while (name_length > 0 && IsBlank(line[name_length - 1])) name_length--;
    if (name_length == 0) return;  // " : x" names nothing, like ": x"
    const char* value = colon + 1;
    const char* value_end = line + length;
    while (value < value_end && IsBlank(*value)) value++;
    while (value_end > value && IsBlank(value_end[-1])) value_end--;
    size_t value_length = (size_t)(value_end - value);

    for (int32_t i = 0; i < *count; i++) {
        WebHeader* h = &(*headers)[i];
        if (strlen(h->name) == name_length && strncasecmp(h->name, line, name_length) == 0) {
            size_t old_length = strlen(h->value);
            char* joined = (char*)malloc(old_length + 2 + value_length + 1);
            if (!joined) return;
            memcpy(joined, h->value, old_length);
            memcpy(joined + old_length, ", ", 2);
            memcpy(joined + old_length + 2, value, value_length);
            joined[old_length + 2 + value_length] = 0;
            // The old value is wiped before it is freed, matching how values are released in
            // HttpHeaders_Free.
            Wipe(h->value, old_length);
            free(h->value);
            h->value = joined;
            return;
        }
    }
    if (*count == *capacity) {
        // Capacity grows 0 → 8 → 16 → 32. If realloc fails, the old array and capacity stay
        // untouched.
        int32_t grown = *capacity ? *capacity * 2 : 8;
        WebHeader* bigger = (WebHeader*)realloc(*headers, sizeof(WebHeader) * (size_t)grown);
        if (!bigger) return;
        *headers = bigger;
        *capacity = grown;
    }
    char* name_copy = CopyRange(line, name_length);
    char* value_copy = CopyRange(value, value_length);
    if (!name_copy || !value_copy) {
        free(name_copy);
        free(value_copy);
        return;
    }
    (*headers)[*count] = WebHeader{name_copy, value_copy};
    (*count)++;
}

// Splits on CR and LF separately, so "\r\n" leaves an empty segment that the end > p test skips.
// The parser appends to whatever is already there, so *count and *capacity must describe *headers.
void HttpReplyHeaders_Parse(const char* raw, WebHeader** headers, int32_t* count, int32_t* capacity) {
    if (!raw) return;
    const char* p = raw;
    while (*p) {
        const char* end = p;
        while (*end && *end != '\r' && *end != '\n') end++;
        if (end > p) AddReplyHeader(p, (size_t)(end - p), headers, count, capacity);
        // Stops on the terminator instead of stepping past it.
        p = *end ? end + 1 : end;
    }
}

// count must be the number of filled entries. Names are freed as they are, while values are wiped
// first.
void HttpHeaders_Free(WebHeader* headers, int32_t count) {
    for (int32_t i = 0; i < count; i++) {
        free(headers[i].name);
        if (headers[i].value) Wipe(headers[i].value, strlen(headers[i].value));
        free(headers[i].value);
    }
    free(headers);
}
