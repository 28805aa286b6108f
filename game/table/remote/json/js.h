#pragma once
// The game's own small JSON reader for the rules program's answers and the
// site's match texts: strict syntax, exact integers, the whole tree in an
// arena freed at once. Separate from the engine's JSON on purpose.
#include <cstdint>

enum JsTur { JS_NULL = 0, JS_MANTIK = 1, JS_SAYI = 2, JS_METIN = 3, JS_DIZI = 4, JS_NESNE = 5 };

inline constexpr int JS_AZAMI_DERINLIK = 64;

// One value inside a document's arena (zeroed when made).
struct JsDeger {
  int32_t tur;          // JsTur
  uint8_t tam;          // number only: an integer that fits in 64 bits
  int64_t tamsayi;      // boolean 1/0; number: its base-10 integer prefix
  const char* metin;    // string only: decoded UTF-8, NUL-terminated
  const char* ad;       // member name inside an object; null in arrays
  JsDeger* ilk;         // first element or member of an array or object
  JsDeger* sonraki;     // next element or member of the same container
};

struct JsBlok;

// A parsed text; a caller-owned value, usually on the stack, zero-initialised.
struct JsBelge {
  JsDeger* kok;     // null when empty
  JsBlok* blok;     // newest arena block
};

// Parses a NUL-terminated text. 1 and the root set, or 0 with the document emptied.
int Js_Oku(JsBelge* belge, const char* metin);
// Frees every block and clears the root; safe on an empty document.
void Js_Birak(JsBelge* belge);
// The first member named exactly `ad`, or null (also for null or non-objects).
const JsDeger* Js_Al(const JsDeger* d, const char* ad);
// The text of a string value, else null.
const char* Js_Metin(const JsDeger* d);
// 1 and *cikti set when the value is an exact integer; else 0 and *cikti untouched.
int Js_Tam(const JsDeger* d, int64_t* cikti);
// 1 for true and for numbers whose integer prefix is not 0; else 0.
int Js_Dogru(const JsDeger* d);
// One hexadecimal digit's value, or -1.
int Js_Onaltilik(char c);
