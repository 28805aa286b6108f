// The game's JSON reader: syntax, numbers, strings and accessors.
#include <gtest/gtest.h>

#include <string>

#include "game/table/remote/json/js.h"

namespace {

// One parse case: the input text and whether Js_Oku must accept it.
struct OkumaDurumu {
  std::string metin;
  bool gecerli;
};

// Makes depth nested empty arrays. 64 must parse and 65 must not, which pins the nesting limit.
std::string ic_ice(int derinlik) { return std::string(derinlik, '[') + std::string(derinlik, ']'); }

// Each case tests one rule. Trailing text, trailing commas, unquoted keys and empty or blank input
// are rejected. Leading zeros, leading plus, a bare dot or exponent, and unknown escapes are
// rejected too. Space, tab, CR and LF count as whitespace but \v does not, and a raw tab inside a
// string fails.
TEST(Js, SyntaxIsStrict) {
  const OkumaDurumu durumlar[] = {
      {"{}", true}, {"[]", true}, {" [1, 2] ", true}, {"\t\r\n{\"a\" : [true, false, null]}\n", true},
      {"[1,2]x", false}, {"[1,]", false}, {"[1 2]", false}, {"{\"a\":1,}", false}, {"[}", false},
      {"{]", false}, {"{\"a\" 1}", false}, {"{a:1}", false}, {"", false}, {"   ", false},
      {"truex", false}, {"[nul]", false}, {"\"open", false}, {"[1]\v", false},
      {ic_ice(64), true}, {ic_ice(65), false},
      {"-0", true}, {"0", true}, {"1.5e-3", true}, {"2E+2", true}, {"01", false}, {"+1", false},
      {".5", false}, {"1.", false}, {"1e", false}, {"-", false}, {"--1", false},
      {"\"\\x41\"", false}, {"\"a\tb\"", false}, {"\"\\u12G4\"", false}, {"\"\\u12\"", false},
      {"\"ok\\\"\"", true}, {"\"a\\", false},
  };
  // Each case checks that kok is set exactly when parsing succeeds and that a failure leaves no
  // block. Js_Birak is called on failed documents too.
  for (const OkumaDurumu& d : durumlar) {
    JsBelge b{};
    EXPECT_EQ(Js_Oku(&b, d.metin.c_str()), d.gecerli ? 1 : 0) << d.metin;
    EXPECT_EQ(b.kok != nullptr, d.gecerli) << d.metin;
    if (!d.gecerli) { EXPECT_EQ(b.blok, nullptr) << d.metin; }
    Js_Birak(&b);
  }
  // Null text fails. A failed parse into a document that held a tree releases it, and a second
  // Js_Birak must be harmless.
  JsBelge b{};
  EXPECT_EQ(Js_Oku(&b, nullptr), 0);
  // A failed parse empties a document that held a tree.
  ASSERT_EQ(Js_Oku(&b, "[1]"), 1);
  EXPECT_EQ(Js_Oku(&b, "[1"), 0);
  EXPECT_EQ(b.kok, nullptr);
  EXPECT_EQ(b.blok, nullptr);
  Js_Birak(&b);
  Js_Birak(&b);
}

struct SayiDurumu {
  const char* metin;
  int tam;          // Js_Tam's result
  int64_t deger;    // the integer prefix
  int dogru;        // Js_Dogru
};

// Js_Tam returns 1 only for numbers written as integers in int64 range, so "5.0" and "1e3" give 0
// though their values are whole. tamsayi still keeps the integer prefix: "2.9" gives 2 and "1e3"
// gives 1. Js_Dogru gives 0 for "0.5" and "0.7" but 1 for "2.5".
TEST(Js, NumbersKeepIntegersExact) {
  const SayiDurumu durumlar[] = {
      {"-0", 1, 0, 0},
      {"42", 1, 42, 1},
      {"9223372036854775807", 1, INT64_MAX, 1},
      {"-9223372036854775808", 1, INT64_MIN, 1},
      {"9223372036854775808", 0, 0, 1},
      {"5.0", 0, 5, 1},
      {"2.9", 0, 2, 1},
      {"1e3", 0, 1, 1},
      {"0.5", 0, 0, 0},
      {"2.5", 0, 2, 1},
      {"-3", 1, -3, 1},
      {"0.7", 0, 0, 0},
  };
  for (const SayiDurumu& d : durumlar) {
    JsBelge b{};
    ASSERT_EQ(Js_Oku(&b, d.metin), 1) << d.metin;
    EXPECT_EQ(b.kok->tur, JS_SAYI);
    // Preset to 99 so that a failing Js_Tam is seen to leave its output untouched.
    int64_t v = 99;
    EXPECT_EQ(Js_Tam(b.kok, &v), d.tam) << d.metin;
    EXPECT_EQ(v, d.tam ? d.deger : 99) << d.metin;
    // Skipped only for the overflow row, whose tam and deger are both 0.
    if (d.tam || d.deger) { EXPECT_EQ(b.kok->tamsayi, d.deger) << d.metin; }
    EXPECT_EQ(Js_Dogru(b.kok), d.dogru) << d.metin;
    Js_Birak(&b);
  }
}

TEST(Js, StringsDecodeEscapes) {
  const std::pair<const char*, const char*> durumlar[] = {
      {"\"\\u00e7\"", "\xC3\xA7"},
      {"\"\\ud83d\\ude00\"", "\xF0\x9F\x98\x80"},
      {"\"\\u0000\"", "?"},
      {"\"\\udc00\"", "?"},
      {"\"\\ud83dx\"", "?x"},
      {"\"\\ud83d\\u0041\"", "?A"},
      {"\"\\u20AC\"", "\xE2\x82\xAC"},
      {"\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", "\"\\/\b\f\n\r\t"},
      {"\"Ba\xC4\x9Fland\xC4\xB1\"", "Ba\xC4\x9Fland\xC4\xB1"},
  };
  for (const auto& [metin, beklenen] : durumlar) {
    JsBelge b{};
    ASSERT_EQ(Js_Oku(&b, metin), 1) << metin;
    EXPECT_STREQ(Js_Metin(b.kok), beklenen) << metin;
    Js_Birak(&b);
  }
  // A string longer than a block gets a block of its own.
  std::string uzun = "[\"" + std::string(70000, 'u') + "\", \"sonra\"]";
  JsBelge b{};
  // 70000 bytes exceed one block; the following short string must still read back whole.
  ASSERT_EQ(Js_Oku(&b, uzun.c_str()), 1);
  EXPECT_EQ(strlen(Js_Metin(b.kok->ilk)), 70000u);
  EXPECT_STREQ(Js_Metin(b.kok->ilk->sonraki), "sonra");
  Js_Birak(&b);
}

TEST(Js, AccessorsChainAndReadMissingAsAbsent) {
  JsBelge b{};
  // The duplicate "b" under "a", empty containers, null and false are each used by one accessor
  // check below.
  ASSERT_EQ(Js_Oku(&b, "{\"a\":{\"b\":7,\"b\":8},\"s\":\"t\",\"d\":[1,2],\"e\":{},\"f\":[],\"n\":null,\"y\":false}"), 1);
  int64_t v = 0;
  EXPECT_EQ(Js_Tam(Js_Al(Js_Al(b.kok, "a"), "b"), &v), 1);
  EXPECT_EQ(v, 7);  // the first of duplicate members
  // Js_Al on a missing key gives null, and null passes through the chain so Js_Tam just returns 0.
  EXPECT_EQ(Js_Tam(Js_Al(Js_Al(Js_Al(b.kok, "x"), "y"), "z"), &v), 0);
  EXPECT_EQ(Js_Al(Js_Al(b.kok, "e"), "a"), nullptr);
  EXPECT_EQ(Js_Al(Js_Al(b.kok, "f"), "a"), nullptr);
  // Looking up a key in an array, an empty object or an empty array gives null, as does a key
  // differing only in case.
  EXPECT_EQ(Js_Al(Js_Al(b.kok, "d"), "a"), nullptr);
  EXPECT_EQ(Js_Al(b.kok, "A"), nullptr);
  EXPECT_STREQ(Js_Metin(Js_Al(b.kok, "s")), "t");
  // Js_Metin gives null for a non-string; Js_Dogru gives 0 for null, false and a null pointer.
  EXPECT_EQ(Js_Metin(Js_Al(b.kok, "a")), nullptr);
  EXPECT_EQ(Js_Tam(Js_Al(b.kok, "s"), &v), 0);
  EXPECT_EQ(Js_Dogru(Js_Al(b.kok, "n")), 0);
  EXPECT_EQ(Js_Dogru(Js_Al(b.kok, "y")), 0);
  EXPECT_EQ(Js_Dogru(nullptr), 0);
  const JsDeger* d = Js_Al(b.kok, "d");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->tur, JS_DIZI);
  // Array members have no name and are linked through ilk and sonraki.
  EXPECT_EQ(d->ilk->ad, nullptr);
  EXPECT_EQ(d->ilk->sonraki->tamsayi, 2);
  EXPECT_EQ(d->ilk->sonraki->sonraki, nullptr);
  Js_Birak(&b);
  EXPECT_EQ(b.kok, nullptr);

  // Hex digits in either case give their value, and anything else, NUL included, gives -1.
  const std::pair<char, int> haneler[] = {{'0', 0}, {'9', 9}, {'a', 10}, {'f', 15}, {'A', 10},
                                          {'F', 15}, {'g', -1}, {'G', -1}, {'/', -1}, {0, -1}};
  for (auto [c, v2] : haneler) EXPECT_EQ(Js_Onaltilik(c), v2) << (int)c;
}

}  // namespace
