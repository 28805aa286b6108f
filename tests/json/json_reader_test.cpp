/*
 * Checks the JSON reader end to end through its C interface. Json_Parse turns a byte range into a
 * JsonDocument, or returns null and writes a message with a byte offset into a caller buffer. The
 * Json_ accessors then walk the tree and answer a caller fallback for any missing or mistyped
 * value. Parsed and ParseExact wrap one parse with a stack error buffer, and each document is
 * released with Json_Free, which also receives null results. The cases cover rejection messages,
 * number edges, rounding against std::from_chars, locale independence, escape decoding, the
 * nesting limit of 128, error buffer truncation and large inputs.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <random>
#include <cstring>
#include <string>
#include <vector>

#include "core/json/json.h"
#include "tests/json/decimal_comma_locale.h"

namespace {

// Owns one parsed document for a test and frees it on scope exit; error keeps the text the parse
// left in the buffer, which is empty on success.
struct Parsed {
    JsonDocument* document = nullptr;
    std::string error;
    explicit Parsed(const std::string& text) {
        char buffer[256];
        // Prefilling with 'x' means a message that matches the expectation must have been written
        // by Json_Parse, not left over on the stack.
        memset(buffer, 'x', sizeof buffer);
        document = Json_Parse(text.data(), (int64_t)text.size(), buffer, sizeof buffer);
        error = buffer;
    }
    ~Parsed() { Json_Free(document); }
    // Json_Root answers null for a null document, so root() is usable even after a failed parse.
    const JsonValue* root() const { return Json_Root(document); }
};

// Parses from a heap copy of exactly the text's bytes, so the sanitizer sees
// any read past the end.
JsonDocument* ParseExact(const std::string& text, std::string* error) {
    std::vector<char> bytes(text.begin(), text.end());
    char buffer[256];
    // An empty text is passed as a null pointer with length 0; a null text reads as the empty
    // text, so both forms must give the same message.
    JsonDocument* document = Json_Parse(bytes.empty() ? nullptr : bytes.data(), (int64_t)bytes.size(), buffer,
                                        sizeof buffer);
    if (error) *error = buffer;
    return document;
}

}  // namespace

// Each case must fail with exactly the given message, so the wording and the byte offset are both
// part of what the reader promises.
TEST(JsonReader, RejectsInvalidTextWithMessageAndOffset) {
    struct Case {
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"", "değer bekleniyordu (bayt 0)"},
        {"   \n\t", "değer bekleniyordu (bayt 5)"},
        {"[1,]", "geçersiz değer (bayt 3)"},
        {"[1 2]", "dizide ',' ya da ']' bekleniyordu (bayt 3)"},
        {"01", "değerden sonra fazlalık (bayt 1)"},
        {"-", "sayı bitmedi (bayt 1)"},
        {"-a", "geçersiz sayı (bayt 1)"},
        {"1.", "noktadan sonra rakam yok (bayt 2)"},
        {"1.e5", "noktadan sonra rakam yok (bayt 2)"},
        {"1e", "üste rakam yok (bayt 2)"},
        {"1e+", "üste rakam yok (bayt 3)"},
        {"1E-x", "üste rakam yok (bayt 3)"},
        {"\"a\tb\"", "metinde denetim karakteri (bayt 2)"},
        {"\"abc", "metin kapanmadı (bayt 4)"},
        {"\"abc\\", "metin kapanmadı (bayt 5)"},
        {"\"a\\x\"", "geçersiz kaçış (bayt 3)"},
        {"\"\\u12\"", "geçersiz \\u kaçışı (bayt 2)"},
        {"\"\\u12G4\"", "geçersiz \\u kaçışı (bayt 2)"},
        {"[1", "dizi kapanmadı (bayt 2)"},
        {"{", "nesnede ad bekleniyordu (bayt 1)"},
        {"{1:2}", "nesnede ad bekleniyordu (bayt 1)"},
        {"{\"a\" 1}", "addan sonra ':' bekleniyordu (bayt 5)"},
        {"{\"a\"", "addan sonra ':' bekleniyordu (bayt 4)"},
        {"{\"a\":1", "nesne kapanmadı (bayt 6)"},
        {"{\"a\":1]", "nesnede ',' ya da '}' bekleniyordu (bayt 6)"},
        {"{\"a\":1,}", "nesnede ad bekleniyordu (bayt 7)"},
        {"tru", "geçersiz değer (bayt 0)"},
        {"nul", "geçersiz değer (bayt 0)"},
        {"nullx", "değerden sonra fazlalık (bayt 4)"},
        {"[truex]", "dizide ',' ya da ']' bekleniyordu (bayt 5)"},
        {"'a'", "geçersiz değer (bayt 0)"},
        {"[1,2]//", "değerden sonra fazlalık (bayt 5)"},
        {"+1", "geçersiz değer (bayt 0)"},
        {"\xEF\xBB\xBFx", "geçersiz değer (bayt 3)"},
        {"\xEF\xBB", "geçersiz değer (bayt 0)"},
        {"[\f]", "geçersiz değer (bayt 1)"},
        {"\"\\uD800\\u12\"", "geçersiz \\u kaçışı (bayt 8)"},
    };
    for (const Case& c : cases) {
        std::string error;
        JsonDocument* document = ParseExact(c.text, &error);
        EXPECT_EQ(document, nullptr) << c.text;
        EXPECT_EQ(error, c.message) << c.text;
        // Json_Free also receives the null result here, so it must accept null.
        Json_Free(document);
    }
}

// Valid texts include numbers outside double or int64_t range such as 1e400 and a 30-digit
// integer. They also include a leading byte-order mark and the raw bytes 0xFF 0xFE inside a
// string, which are accepted without a UTF-8 check.
TEST(JsonReader, AcceptsValidDocuments) {
    const char* valid[] = {
        "[]", "{}", " [ ] ", "0", "-0", "-0.0e-0", "1E+2", "\"\"", "true", "false", "null",
        "[[[]]]", "{\"\":{}}", "\xEF\xBB\xBF{}", "[1,\"a\",true,false,null,{\"b\":[]}]",
        "\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", "1.7976931348623157e308", "5e-324", "2.2250738585072014e-308",
        "-9223372036854775808", "123456789012345678901234567890", "1e400", "-1e-400",
        "\"\xFF\xFE raw bytes pass through\"", "\r\n\t 7 \r\n\t",
    };
    for (const char* text : valid) {
        std::string error;
        JsonDocument* document = ParseExact(text, &error);
        EXPECT_NE(document, nullptr) << text << ": " << error;
        // On success the reader still writes the empty string into the error buffer.
        EXPECT_EQ(error, "") << text;
        Json_Free(document);
    }
}

// Empty arrays and objects both have count 0 and no first child.
TEST(JsonReader, EmptyContainersAndDuplicateMembers) {
    Parsed array("[]");
    EXPECT_EQ(Json_Type(array.root()), JSON_ARRAY);
    EXPECT_EQ(Json_Count(array.root()), 0);
    EXPECT_EQ(Json_First(array.root()), nullptr);
    Parsed object("{}");
    EXPECT_EQ(Json_Type(object.root()), JSON_OBJECT);
    EXPECT_EQ(Json_First(object.root()), nullptr);

    // Duplicate names are all kept in source order: Json_Count sees 3 members, Json_Get returns
    // the first "a" (1), and the later one is reached only by index 2.
    Parsed dup("{\"a\":1,\"b\":\"x\",\"a\":2}");
    EXPECT_EQ(Json_Count(dup.root()), 3);
    EXPECT_EQ(Json_Int(Json_Get(dup.root(), "a"), -1), 1);
    EXPECT_STREQ(Json_Key(Json_At(dup.root(), 2)), "a");
    EXPECT_EQ(Json_Int(Json_At(dup.root(), 2), -1), 2);
    // Indexes outside 0 to count-1, negative ones included, answer null rather than wrapping.
    EXPECT_EQ(Json_At(dup.root(), 3), nullptr);
    EXPECT_EQ(Json_At(dup.root(), -1), nullptr);
    EXPECT_STREQ(Json_String(Json_Get(dup.root(), "b"), "?"), "x");
    EXPECT_EQ(Json_Get(dup.root(), "c"), nullptr);
    EXPECT_EQ(Json_Get(dup.root(), nullptr), nullptr);
}

// Every accessor takes a null value and answers its fallback, so chains like
// Json_Int(Json_Get(Json_Root(nullptr), "a"), 42) need no checks in between.
TEST(JsonReader, NullChainsAnswerFallbacks) {
    EXPECT_EQ(Json_Root(nullptr), nullptr);
    EXPECT_EQ(Json_Int(Json_Get(Json_Root(nullptr), "a"), 42), 42);
    EXPECT_EQ(Json_Number(nullptr, 1.5), 1.5);
    EXPECT_STREQ(Json_String(nullptr, "fb"), "fb");
    EXPECT_EQ(Json_Bool(nullptr, 7), 7);
    // A missing value counts as null, and a missing count or length reads as 0.
    EXPECT_EQ(Json_IsNull(nullptr), 1);
    EXPECT_EQ(Json_Count(nullptr), 0);
    EXPECT_EQ(Json_StringLength(nullptr), 0u);
    Parsed p("[null,true,\"s\"]");
    EXPECT_EQ(Json_IsNull(Json_At(p.root(), 0)), 1);
    EXPECT_EQ(Json_Bool(Json_At(p.root(), 1), 0), 1);
    // Accessors do not convert between types: a string asked for as an integer yields the fallback
    // 9, and Json_Get on an array yields null.
    EXPECT_EQ(Json_Int(Json_At(p.root(), 2), 9), 9);
    EXPECT_EQ(Json_Get(p.root(), "a"), nullptr);  // not an object
    // A null text parses as the empty text.
    char error[64];
    // The length 5 is ignored once the text pointer is null.
    EXPECT_EQ(Json_Parse(nullptr, 5, error, sizeof error), nullptr);
    EXPECT_STREQ(error, "değer bekleniyordu (bayt 0)");
}

// Integers are kept exactly only inside int64_t. One step past either end sets integer_overflow,
// and Json_Int then answers its fallback. Json_Number still gives the nearest double, 2^63 for
// 9223372036854775808.
TEST(JsonReader, NumbersAtTheEdges) {
    Parsed max("9223372036854775807");
    EXPECT_EQ(max.root()->is_integer, 1);
    EXPECT_EQ(Json_Int(max.root(), 0), INT64_MAX);

    Parsed over("9223372036854775808");
    EXPECT_EQ(over.root()->integer_overflow, 1);
    EXPECT_EQ(Json_Int(over.root(), 5), 5);
    EXPECT_EQ(Json_Number(over.root(), 0), 9223372036854775808.0);

    Parsed min("-9223372036854775808");
    EXPECT_EQ(min.root()->is_integer, 1);
    EXPECT_EQ(Json_Int(min.root(), 0), INT64_MIN);
    Parsed below("-9223372036854775809");
    EXPECT_EQ(below.root()->integer_overflow, 1);

    Parsed minus_zero("-0");
    // "-0" gives 0 from Json_Int and a positive zero from Json_Number, so the minus sign is not
    // kept.
    EXPECT_EQ(Json_Int(minus_zero.root(), 9), 0);
    EXPECT_FALSE(std::signbit(Json_Number(minus_zero.root(), 1)));

    struct Case {
        const char* text;
        double number;
        int64_t integer;  // Json_Int with fallback -77
    };
    // A text with a fraction or exponent is never flagged as an integer, yet Json_Int converts it
    // when it fits, truncating toward zero: 2.9 gives 2, -2.9 gives -2, 1E2 gives 100.
    // -9.2233720368547758e18 rounds to exactly -2^63, which fits, so INT64_MIN comes back. The
    // positive twin rounds to 2^63, one past INT64_MAX, so the fallback -77 comes back.
    const Case cases[] = {
        {"2.9", 2.9, 2},
        {"-2.9", -2.9, -2},
        {"1e300", 1e300, -77},
        {"1.7976931348623157e308", 1.7976931348623157e308, -77},
        {"5e-324", 5e-324, 0},
        {"2.2250738585072014e-308", 2.2250738585072014e-308, 0},
        {"0.1", 0.1, 0},
        {"1E2", 100.0, 100},
        {"-9.2233720368547758e18", -9223372036854775808.0, INT64_MIN},
        {"9.2233720368547758e18", 9223372036854775808.0, -77},
    };
    for (const Case& c : cases) {
        Parsed p(c.text);
        ASSERT_NE(p.document, nullptr) << c.text;
        EXPECT_EQ(p.root()->is_integer, 0) << c.text;
        EXPECT_EQ(Json_Number(p.root(), 0), c.number) << c.text;
        EXPECT_EQ(Json_Int(p.root(), -77), c.integer) << c.text;
    }
    Parsed huge("1e400");
    // A too-large exponent reads as infinity instead of failing, and Json_Int refuses infinity
    // with its fallback.
    EXPECT_TRUE(std::isinf(Json_Number(huge.root(), 0)));
    EXPECT_EQ(Json_Int(huge.root(), -3), -3);
}

TEST(JsonReader, NumbersIgnoreTheProcessLocale) {
    const char* previous = setlocale(LC_NUMERIC, nullptr);
    // The locale name is copied before switching because the string setlocale returns may be
    // overwritten by the next setlocale call.
    std::string saved = previous ? previous : "C";
    // Skips instead of failing when neither an installed nor a compiled decimal-comma locale can
    // be set.
    if (!UseDecimalCommaLocale()) GTEST_SKIP() << "no locale with a decimal comma";
    // Confirms the switch took effect, so passing numbers show the reader does not follow
    // LC_NUMERIC.
    ASSERT_EQ(localeconv()->decimal_point[0], ',');
    Parsed p("[1.5,1e400,2.5e-3]");
    EXPECT_EQ(Json_Number(Json_At(p.root(), 0), 0), 1.5);
    EXPECT_TRUE(std::isinf(Json_Number(Json_At(p.root(), 1), 0)));
    EXPECT_EQ(Json_Number(Json_At(p.root(), 2), 0), 2.5e-3);
    setlocale(LC_NUMERIC, saved.c_str());
}

TEST(JsonReader, StringEscapesDecodeToUtf8) {
    struct Case {
        std::string text;
        std::string decoded;
    };
    const Case cases[] = {
        {"\"\\u00e9\"", "\xC3\xA9"},
        {"\"\\u00E9x\"", "\xC3\xA9x"},
        {"\"\\uD83D\\uDE00\"", "\xF0\x9F\x98\x80"},
        {"\"\\ud83d\\ude00!\"", "\xF0\x9F\x98\x80!"},
        {"\"\\uD83D\"", "\xEF\xBF\xBD"},
        {"\"\\uD83Dx\"", "\xEF\xBF\xBDx"},
        {"\"\\uD83D\\u0041\"", "\xEF\xBF\xBD" "A"},
        {"\"\\uD83D\\uD83D\\uDE00\"", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
        {"\"\\uDE00\"", "\xEF\xBF\xBD"},
        {"\"\\u0000\"", "\xEF\xBF\xBD"},
        {"\"\\u0041\\u07FF\\uFFFF\"", std::string("A\xDF\xBF\xEF\xBF\xBF")},
        {"\"a\\\"b\\\\c\\/d\\be\\ff\\ng\\rh\\ti\"", "a\"b\\c/d\be\ff\ng\rh\ti"},
        {"\"long text without escapes but longer than sixteen bytes\"",
         "long text without escapes but longer than sixteen bytes"},
    };
    for (const Case& c : cases) {
        Parsed p(c.text);
        ASSERT_NE(p.document, nullptr) << c.text << " " << p.error;
        EXPECT_EQ(std::string(Json_String(p.root(), ""), Json_StringLength(p.root())), c.decoded) << c.text;
        EXPECT_EQ(strlen(Json_String(p.root(), "")), c.decoded.size());
    }
}

// The limit is 128 open containers, so the 129th '[' at byte 128 is where the error points. With
// objects each level costs the 5 bytes of {"k":, so the 129th '{' is at 128 × 5 = 640.
TEST(JsonReader, NestingLimit) {
    std::string ok = std::string(128, '[') + std::string(128, ']');
    Parsed deep(ok);
    EXPECT_NE(deep.document, nullptr) << deep.error;
    std::string too_deep = std::string(129, '[') + std::string(129, ']');
    Parsed fail(too_deep);
    EXPECT_EQ(fail.document, nullptr);
    EXPECT_EQ(fail.error, "çok derin iç içelik (bayt 128)");
    std::string objects;
    for (int i = 0; i < 129; ++i) objects += "{\"k\":";
    Parsed fail_objects(objects);
    EXPECT_EQ(fail_objects.error, "çok derin iç içelik (bayt 640)");
    // The depth drops back when a container ends.
    std::string siblings = "[" + std::string(127, '[') + std::string(127, ']') + "," + std::string(127, '[') +
                           std::string(127, ']') + "]";
    // Each branch reaches depth 128, the outer bracket plus 127, so this passes only if closing a
    // container lowers the depth.
    Parsed wide(siblings);
    EXPECT_NE(wide.document, nullptr);
}

// The message is cut to the buffer size minus one and terminated: with 8 bytes, 7 are kept, giving
// "dizide ". A size of 0 writes nothing, and a null buffer is ignored, while the parse still
// fails.
TEST(JsonReader, ErrorBufferIsCutToItsSize) {
    char small[8];
    EXPECT_EQ(Json_Parse("[1 2]", 5, small, sizeof small), nullptr);
    EXPECT_STREQ(small, "dizide ");
    char untouched = 'z';
    EXPECT_EQ(Json_Parse("[", 1, &untouched, 0), nullptr);
    EXPECT_EQ(untouched, 'z');
    EXPECT_EQ(Json_Parse("[", 1, nullptr, 10), nullptr);
}

// Parses 20000 objects and checks through First/Next iteration that order and values survive, with
// "v" equal to the position.
TEST(JsonReader, ManyValuesSpanSeveralBlocks) {
    std::string text = "[";
    for (int i = 0; i < 20000; ++i) {
        if (i) text += ',';
        text += "{\"name\":\"" + std::string(i % 50, 'a') + "\",\"v\":" + std::to_string(i) + "}";
    }
    text += "]";
    Parsed p(text);
    ASSERT_NE(p.document, nullptr);
    EXPECT_EQ(Json_Count(p.root()), 20000);
    int i = 0;
    for (const JsonValue* v = Json_First(p.root()); v; v = Json_Next(v), ++i) {
        ASSERT_EQ(Json_Int(Json_Get(v, "v"), -1), i);
        // Name lengths cycle through i % 50, so empty strings sit among longer ones.
        ASSERT_EQ(Json_StringLength(Json_Get(v, "name")), (uint64_t)(i % 50));
    }
    EXPECT_EQ(i, 20000);
    // A string larger than the biggest block still gets room of its own.
    std::string big = "\"" + std::string(5 << 20, 'q') + "\"";
    Parsed b(big);
    ASSERT_NE(b.document, nullptr);
    EXPECT_EQ(Json_StringLength(b.root()), (uint64_t)(5 << 20));
}

// The fast conversion paths must round exactly like the standard conversion.
TEST(JsonReader, DecimalConversionIsCorrectlyRounded) {
    // A fixed seed keeps the inputs the same on every run, so a failing text can be reproduced.
    std::mt19937_64 rng(12345);
    char text[64];
    for (int i = 0; i < 50000; ++i) {
        double v;
        uint64_t bits = rng();
        memcpy(&v, &bits, sizeof v);
        if (!std::isfinite(v)) continue;
        int digits = 1 + (int)(rng() % 19);
        // Three shapes: random doubles printed with 1 to 19 significant digits; integers below
        // 1e11 scaled by 10^-30 to 10^29 in exponent form; and values below 1e10 printed with 0 to
        // 11 decimals.
        switch (i % 3) {
            case 0: snprintf(text, sizeof text, "%.*g", digits, v); break;  // any magnitude
            case 1: snprintf(text, sizeof text, "%.*e", digits, (double)(rng() % 100000000000ull) * std::pow(10.0, (int)(rng() % 60) - 30)); break;
            default: snprintf(text, sizeof text, "%.*f", (int)(rng() % 12), (double)(rng() % 10000000000000ull) / 1000.0); break;
        }
        // Without '.' or 'e' the text would be kept as an integer rather than going through the
        // decimal conversion under test.
        if (!strchr(text, '.') && !strchr(text, 'e')) strcat(text, "e0");  // keep it a float literal
        double expected = 0;
        size_t length = strlen(text);
        // std::from_chars is the reference; texts it reports as out of range are skipped, so only
        // representable values are compared.
        if (std::from_chars(text, text + length, expected).ec != std::errc()) continue;  // out of range
        JsonDocument* document = Json_Parse(text, (int64_t)length, nullptr, 0);
        ASSERT_NE(document, nullptr) << text;
        double got = Json_Number(Json_Root(document), 0);
        // Bits are compared rather than values, so a sign difference on zero also counts as a
        // failure.
        ASSERT_EQ(memcmp(&got, &expected, sizeof got), 0) << text;
        Json_Free(document);
    }
}

// Digits are read several at a time; runs of every length up to 20, cut by
// each kind of following byte, must give the same values as one by one.
TEST(JsonReader, DigitRunsOfEveryLengthInsideText) {
    // Builds 120 tokens, six forms for each length from 1 to 20: plain, with a fraction, and with
    // a fraction and a negative exponent, each unsigned and negative. The first digit is 1 to 9
    // because a leading zero is rejected, as "01" shows.
    std::mt19937_64 rng(99);
    const char* separators[] = {",", " ,", "\n,"};
    std::string text = "[";
    std::vector<std::string> tokens;
    for (int digits = 1; digits <= 20; ++digits) {
        for (int form = 0; form < 6; ++form) {
            std::string token = form % 2 ? "-" : "";
            token += (char)('1' + rng() % 9);
            for (int i = 1; i < digits; ++i) token += (char)('0' + rng() % 10);
            if (form >= 2) token += "." + std::to_string(rng() % 1000000);
            if (form >= 4) token += "e-" + std::to_string(rng() % 30);
            // The separator rotates with the token count among ",", " ," and "\n,", so each run is
            // ended by a comma, a blank or a newline.
            if (!tokens.empty()) text += separators[tokens.size() % 3];
            text += token;
            tokens.push_back(token);
        }
    }
    text += "]";
    Parsed p(text);
    ASSERT_NE(p.document, nullptr) << p.error;
    ASSERT_EQ(Json_Count(p.root()), (int)tokens.size());
    const JsonValue* v = Json_First(p.root());
    for (const std::string& token : tokens) {
        double expected = 0;
        std::from_chars(token.data(), token.data() + token.size(), expected);
        EXPECT_EQ(Json_Number(v, 0), expected) << token;
        bool integer = token.find_first_of(".e") == std::string::npos;
        // Integers of up to 18 digits always fit in int64_t, so std::stoll cannot throw. Longer
        // runs are checked only through Json_Number.
        if (integer && token.size() - (token[0] == '-') <= 18) {
            EXPECT_EQ(Json_Int(v, 0), std::stoll(token)) << token;
        }
        v = Json_Next(v);
    }
    // The last number ends right at the end of the text, with fewer than
    // eight bytes left for the wide read.
    Parsed tail("12345678901");
    EXPECT_EQ(Json_Int(tail.root(), 0), 12345678901);
}
