/*
 * Checks the streaming JsonWriter. After JsonWriter_Init, calls for keys, values and container
 * ends append compact text. JsonWriter_Text hands the text out only when one complete root has
 * been written and no call went wrong, and JsonWriter_Free releases it. A wrong call sets the
 * failed flag, which stays set until JsonWriter_Reset. Writer wraps the init/free pair, NumberText
 * and StringText write a single value, and the tests cover structure rules, the nesting limit,
 * number and string forms, locale independence and round trips through the reader.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <charconv>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/json/json.h"
#include "tests/json/decimal_comma_locale.h"
#include "core/json/json_writer.h"

namespace {

struct Writer {
    JsonWriter w;
    Writer() { JsonWriter_Init(&w); }
    ~Writer() { JsonWriter_Free(&w); }
    std::string text() const {
        const char* t = JsonWriter_Text(&w);
        return t ? t : "<none>";
    }
};

// Writes one number as the whole document and returns its text.
std::string NumberText(double value) {
    Writer w;
    JsonWriter_Number(&w.w, value);
    return w.text();
}

// Uses the length-taking entry, so embedded zero bytes are written too.
std::string StringText(const std::string& bytes) {
    Writer w;
    JsonWriter_StringN(&w.w, bytes.data(), bytes.size());
    return w.text();
}

}  // namespace

// Each Key call is followed by exactly one value, while the Key pair helpers do both at once. Any
// nonzero bool writes true (5 here), and a null C string writes null. KeyRaw checks its text and
// writes it without whitespace.
TEST(JsonWriter, BuildsCompactText) {
    Writer w;
    JsonWriter_BeginObject(&w.w);
    JsonWriter_Key(&w.w, "a");
    JsonWriter_Int(&w.w, 1);
    JsonWriter_Key(&w.w, "b");
    JsonWriter_BeginArray(&w.w);
    JsonWriter_String(&w.w, "x");
    JsonWriter_Null(&w.w);
    JsonWriter_EndArray(&w.w);
    JsonWriter_KeyBool(&w.w, "c", 5);
    JsonWriter_KeyString(&w.w, "d", nullptr);
    JsonWriter_KeyNumber(&w.w, "e", -2.5);
    JsonWriter_KeyInt(&w.w, "f", INT64_MIN);
    JsonWriter_KeyNull(&w.w, "g");
    JsonWriter_KeyRaw(&w.w, "h", " [ 1 , {\"z\" : false} ] ");
    JsonWriter_EndObject(&w.w);
    EXPECT_EQ(w.text(),
              "{\"a\":1,\"b\":[\"x\",null],\"c\":true,\"d\":null,\"e\":-2.5,\"f\":-9223372036854775808,"
              "\"g\":null,\"h\":[1,{\"z\":false}]}");
    // JsonWriter_Length counts the bytes of the text without the terminator.
    EXPECT_EQ(JsonWriter_Length(&w.w), w.text().size());
}

// Each case breaks one rule. A value in an object needs a key first, and only one root is allowed.
// An end must match the open container and cannot follow a dangling key. Keys and key pairs belong
// only in objects and need a non-null name, and raw text must be a complete value.
TEST(JsonWriter, MisuseFailsTheWriter) {
    using Step = void (*)(JsonWriter*);
    struct Case {
        const char* name;
        Step steps;
    };
    const Case cases[] = {
        {"value without key", [](JsonWriter* w) { JsonWriter_BeginObject(w); JsonWriter_Int(w, 1); JsonWriter_EndObject(w); }},
        {"two roots", [](JsonWriter* w) { JsonWriter_Int(w, 1); JsonWriter_Int(w, 2); }},
        {"end array in object", [](JsonWriter* w) { JsonWriter_BeginObject(w); JsonWriter_EndArray(w); }},
        {"end object after key", [](JsonWriter* w) { JsonWriter_BeginObject(w); JsonWriter_Key(w, "a"); JsonWriter_EndObject(w); }},
        {"end with nothing open", [](JsonWriter* w) { JsonWriter_EndArray(w); }},
        {"key in array", [](JsonWriter* w) { JsonWriter_BeginArray(w); JsonWriter_Key(w, "a"); JsonWriter_EndArray(w); }},
        {"key at root", [](JsonWriter* w) { JsonWriter_Key(w, "a"); }},
        {"two keys", [](JsonWriter* w) { JsonWriter_BeginObject(w); JsonWriter_Key(w, "a"); JsonWriter_Key(w, "b"); }},
        {"null key", [](JsonWriter* w) { JsonWriter_BeginObject(w); JsonWriter_Key(w, nullptr); }},
        {"key pair at root", [](JsonWriter* w) { JsonWriter_KeyInt(w, "a", 1); }},
        {"key pair in array", [](JsonWriter* w) { JsonWriter_BeginArray(w); JsonWriter_KeyNull(w, "a"); }},
        {"key pair after key", [](JsonWriter* w) { JsonWriter_BeginObject(w); JsonWriter_Key(w, "a"); JsonWriter_KeyBool(w, "b", 1); }},
        {"key pair without name", [](JsonWriter* w) { JsonWriter_BeginObject(w); JsonWriter_KeyString(w, nullptr, "x"); }},
        {"bad raw", [](JsonWriter* w) { JsonWriter_Raw(w, "[1,"); }},
        {"container after root", [](JsonWriter* w) { JsonWriter_BeginArray(w); JsonWriter_EndArray(w); JsonWriter_BeginObject(w); JsonWriter_EndObject(w); }},
    };
    for (const Case& c : cases) {
        Writer w;
        c.steps(&w.w);
        EXPECT_TRUE(w.w.failed) << c.name;
        EXPECT_EQ(JsonWriter_Text(&w.w), nullptr) << c.name;
        // A failed writer stays failed until reset.
        JsonWriter_Null(&w.w);
        EXPECT_EQ(JsonWriter_Text(&w.w), nullptr) << c.name;
        // Reset clears the failed flag and the text, so the same writer can start a new document.
        JsonWriter_Reset(&w.w);
        JsonWriter_Bool(&w.w, 0);
        EXPECT_EQ(w.text(), "false") << c.name;
    }
    // An unfinished text is not handed out, but its length is known.
    Writer open;
    JsonWriter_BeginArray(&open.w);
    JsonWriter_Int(&open.w, 12);
    EXPECT_EQ(JsonWriter_Text(&open.w), nullptr);
    // Length counts the three bytes "[12" even while the array is still open.
    EXPECT_EQ(JsonWriter_Length(&open.w), 3u);
    Writer empty;
    EXPECT_EQ(JsonWriter_Text(&empty.w), nullptr);
    // A null writer is accepted: the write has no effect and the length reads as 0.
    JsonWriter_Int(nullptr, 1);
    EXPECT_EQ(JsonWriter_Length(nullptr), 0u);
}

// The writer keeps the reader's limit: 128 nested containers are written, and opening the 129th
// fails the writer.
TEST(JsonWriter, NestingLimit) {
    Writer ok;
    for (int i = 0; i < 128; ++i) JsonWriter_BeginArray(&ok.w);
    for (int i = 0; i < 128; ++i) JsonWriter_EndArray(&ok.w);
    EXPECT_EQ(ok.text(), std::string(128, '[') + std::string(128, ']'));
    Writer deep;
    for (int i = 0; i < 129; ++i) JsonWriter_BeginArray(&deep.w);
    EXPECT_TRUE(deep.w.failed);
}

TEST(JsonWriter, Numbers) {
    // The shortest text that reads back to the same bits; whole numbers up to
    // 2^53 stay integers; -0.0 keeps a fraction so it is not read back as the
    // integer 0.
    struct Case {
        double value;
        const char* text;
    };
    // Whole numbers up to 2^53 in magnitude print as integers, 9007199254740992 included, while
    // 1e17 lies above that and takes exponent form. Exponents keep printf's sign and two-digit
    // minimum, so 0.0001 becomes "1e-04". NaN and infinities have no JSON form and are written as
    // null.
    const Case cases[] = {
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {1e300, "1e+300"},
        {1e21, "1e+21"},
        {5e-324, "5e-324"},
        {2.225073858507201e-308, "2.225073858507201e-308"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {-0.0, "-0.0"},
        {0.0, "0"},
        {100.0, "100"},
        {100000.0, "100000"},
        {-9007199254740991.0, "-9007199254740991"},
        {9007199254740992.0, "9007199254740992"},
        {1e17, "1e+17"},
        {0.0001, "1e-04"},
        {-2.5, "-2.5"},
        {NAN, "null"},
        {-INFINITY, "null"},
    };
    for (const Case& c : cases) EXPECT_EQ(NumberText(c.value), c.text) << c.text;
}

// Every finite double written alone reads back with the same bits, and no
// text is longer than the shortest scientific form that reads back (printf's
// rounding with the fewest digits that do), except whole numbers below 2^53,
// which are written as integers.
TEST(JsonWriter, NumbersRoundTripInTheShortestForm) {
    // Starts from edge values: the smallest subnormal, the largest subnormal, 0.1, 1e21, negative
    // zero and the largest double. It then adds 100000 random finite bit patterns.
    std::vector<double> values = {5e-324, 2.225073858507201e-308, 0.1, 1e21, -0.0, 1.7976931348623157e308};
    std::mt19937_64 rng(15);
    while (values.size() < 100006) {
        uint64_t bits = rng();
        double value;
        memcpy(&value, &bits, sizeof value);
        if (std::isfinite(value)) values.push_back(value);
    }
    int failures = 0;
    for (double value : values) {
        std::string text = NumberText(value);
        JsonDocument* document = Json_Parse(text.data(), (int64_t)text.size(), nullptr, 0);
        // A failed parse becomes NaN, whose bits cannot match a finite value, so it is counted as
        // a failure.
        double back = document ? Json_Number(Json_Root(document), NAN) : NAN;
        Json_Free(document);
        uint64_t want, got;
        memcpy(&want, &value, sizeof want);
        memcpy(&got, &back, sizeof got);
        // Fewest significant digits that read back; more digits never read back worse.
        char shortest[64];
        size_t shortest_length = 0;
        // Binary search over 1 to 17 significant digits. For 0.1, 9 digits read back, then 4, 2
        // and 1 do too, leaving "1e-01" at 5 bytes, against which "0.1" at 3 bytes passes.
        int low = 1, high = 17;
        while (low <= high) {
            int digits = (low + high) / 2;
            char* end = std::to_chars(shortest, shortest + sizeof shortest, value, std::chars_format::scientific,
                                      digits - 1).ptr;
            double read = 0;
            std::from_chars(shortest, end, read);
            if (read == value) {
                shortest_length = (size_t)(end - shortest);
                high = digits - 1;
            } else {
                low = digits + 1;
            }
        }
        // Whole numbers below 2^53 are exempt from the length check because integer text can be
        // longer than scientific, as 100000 is against "1e+05".
        bool whole = std::fabs(value) < 9007199254740992.0 && value == std::trunc(value);
        if (got != want || (!whole && text.size() > shortest_length)) {
            // Only the first five failures are printed so the log stays short; all of them are
            // counted.
            if (++failures <= 5) ADD_FAILURE() << text << " for bits " << std::hex << want;
        }
    }
    EXPECT_EQ(failures, 0);
}

TEST(JsonWriter, NumbersIgnoreTheProcessLocale) {
    const char* previous = setlocale(LC_NUMERIC, nullptr);
    // The locale name is copied first because the next setlocale call may overwrite the returned
    // string.
    std::string saved = previous ? previous : "C";
    if (!UseDecimalCommaLocale()) GTEST_SKIP() << "no locale with a decimal comma";
    ASSERT_EQ(localeconv()->decimal_point[0], ',');
    // With a comma locale active the writer still emits '.', so its output stays valid JSON.
    EXPECT_EQ(NumberText(2.5), "2.5");
    setlocale(LC_NUMERIC, saved.c_str());
}

TEST(JsonWriter, StringsAreEscapedToValidUtf8) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"a\nb\x01", "\"a\\nb\\u0001\""},
        {"\"\\/\x7f", "\"\\\"\\\\/\x7f\""},
        {"\b\t\f\r\x1f", "\"\\b\\t\\f\\r\\u001f\""},
        {std::string("a\0b", 3), "\"a\\u0000b\""},
        {"\xC0", "\"\xEF\xBF\xBD\""},
        {"\xC3\xA9", "\"\xC3\xA9\""},
        {"\xC3", "\"\xEF\xBF\xBD\""},
        {"\xC3x", "\"\xEF\xBF\xBDx\""},
        {"\xE0\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},   // overlong
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},   // surrogate
        {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
        {"\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // above U+10FFFF
        {"\xF0\x9F\x98", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
    };
    for (const Case& c : cases) EXPECT_EQ(StringText(c.bytes), c.text);
    // Plain runs are copied eight bytes at a time: a byte to escape or check is
    // found at every offset of a longer string.
    const Case inner[] = {
        {"\"", "\\\""}, {"\\", "\\\\"}, {"\n", "\\n"}, {"\x1f", "\\u001f"}, {"\x7f", "\x7f"},
        {"\xC3\xA9", "\xC3\xA9"}, {"\xFF", "\xEF\xBF\xBD"}, {" ", " "}, {"~", "~"},
    };
    for (const Case& c : inner)
        for (size_t at = 0; at <= 24; ++at) {
            std::string before(at, 'a'), after(24 - at, 'b');
            EXPECT_EQ(StringText(before + c.bytes + after), "\"" + before + c.text + after + "\"") << at;
        }
    Writer nul;
    // A null pointer with a nonzero length writes null.
    JsonWriter_StringN(&nul.w, nullptr, 4);
    EXPECT_EQ(nul.text(), "null");
}

// The source holds an integer past int64_t range, escapes that decode to multi-byte UTF-8, a
// surrogate pair and a duplicate name, all of which must survive the trip.
TEST(JsonWriter, OutputParsesBackToTheSameValues) {
    const char* source =
        "{\"int\":-42,\"big\":9223372036854775807,\"over\":18446744073709551616,"
        "\"pi\":3.141592653589793,\"third\":0.3333333333333333,\"tiny\":5e-324,\"max\":1.7976931348623157e308,"
        "\"s\":\"tab\\there \\u00e9 \\uD83D\\uDE00 \\\" \\\\ end\",\"list\":[true,false,null,[],{}],"
        "\"dup\":1,\"dup\":2}";
    JsonDocument* first = Json_Parse(source, (int64_t)strlen(source), nullptr, 0);
    ASSERT_NE(first, nullptr);
    uint64_t length = 0;
    // Json_ToText returns heap text that the caller releases with free, and reports its length
    // separately.
    char* text = Json_ToText(Json_Root(first), &length);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(length, strlen(text));
    JsonDocument* second = Json_Parse(text, (int64_t)length, nullptr, 0);
    ASSERT_NE(second, nullptr) << text;
    // Writing the re-read tree gives the same text again.
    uint64_t length2 = 0;
    char* text2 = Json_ToText(Json_Root(second), &length2);
    EXPECT_STREQ(text, text2);

    const JsonValue* a = Json_Root(first);
    const JsonValue* b = Json_Root(second);
    ASSERT_EQ(Json_Count(a), Json_Count(b));
    // Members are compared pairwise in order, which also checks that both "dup" entries survive.
    for (const JsonValue *x = Json_First(a), *y = Json_First(b); x && y; x = Json_Next(x), y = Json_Next(y)) {
        EXPECT_STREQ(Json_Key(x), Json_Key(y));
        EXPECT_EQ(Json_Type(x), Json_Type(y));
        EXPECT_EQ(x->is_integer, y->is_integer) << Json_Key(x);
        if (Json_Type(x) == JSON_NUMBER) {
            // The different fallbacks 0 and 1 make a missing number on either side show as a
            // mismatch.
            EXPECT_EQ(Json_Number(x, 0), Json_Number(y, 1)) << Json_Key(x);
        }
        if (Json_Type(x) == JSON_STRING) {
            EXPECT_EQ(std::string(Json_String(x, ""), Json_StringLength(x)),
                      std::string(Json_String(y, ""), Json_StringLength(y)));
        }
    }
    free(text);
    free(text2);
    Json_Free(first);
    Json_Free(second);

    uint64_t null_length = 9;
    // A null value writes the text null, and the length output is overwritten, 9 becoming 4.
    char* null_text = Json_ToText(nullptr, &null_length);
    EXPECT_STREQ(null_text, "null");
    EXPECT_EQ(null_length, 4u);
    free(null_text);
}

// Keys and C strings up to 64 bytes take a one-pass copy when plain; every
// length around that limit, with a byte to escape anywhere, must read as the
// general path writes it, through every entry that takes a key or a text.
TEST(JsonWriter, ShortKeysAndTextsMatchTheGeneralPath) {
    // Lengths sit around the 64-byte limit and well past it. The inserted part is nothing, a
    // quote, a backslash, a newline, a valid two-byte character or an invalid byte, placed at the
    // start, middle or end.
    for (size_t length : {0, 1, 2, 8, 63, 64, 65, 130}) {
        for (const char* inner : {"", "\"", "\\", "\n", "\xC3\xA9", "\xFF"}) {
            for (size_t at : {size_t(0), length / 2, length}) {
                std::string s = std::string(at, 'k') + inner + std::string(length - at, 'v');
                // The StringN output is the reference that every other entry is checked against.
                const std::string quoted = StringText(s);
                Writer text;
                JsonWriter_String(&text.w, s.c_str());
                EXPECT_EQ(text.text(), quoted) << s;
                Writer w;
                JsonWriter_BeginObject(&w.w);
                JsonWriter_Key(&w.w, s.c_str());
                JsonWriter_Int(&w.w, 1);
                JsonWriter_KeyInt(&w.w, s.c_str(), -7);
                JsonWriter_KeyString(&w.w, s.c_str(), s.c_str());
                JsonWriter_KeyNull(&w.w, s.c_str());
                JsonWriter_KeyBool(&w.w, s.c_str(), 1);
                JsonWriter_EndObject(&w.w);
                // Using one name for all five members is accepted, so duplicate names are written
                // as given.
                EXPECT_EQ(w.text(), "{" + quoted + ":1," + quoted + ":-7," + quoted + ":" + quoted + "," + quoted +
                                        ":null," + quoted + ":true}")
                    << s;
            }
        }
    }
}

// Powers of ten run from 1 to 10^17, since the loop stops once p exceeds INT64_MAX / 10. With p-1,
// p, p+1, 2p, 9p and their negatives, every digit count from 1 to 18 is hit. The int64_t limits
// and INT64_MIN + 1 add 19 digits.
TEST(JsonWriter, IntegersAtEveryDigitCount) {
    std::vector<int64_t> values = {0, INT64_MIN, INT64_MAX, INT64_MIN + 1};
    for (int64_t p = 1; p <= INT64_MAX / 10; p *= 10)
        for (int64_t v : {p - 1, p, p + 1, 2 * p, 9 * p}) values.insert(values.end(), {v, -v});
    for (int64_t v : values) {
        char expected[32];
        *std::to_chars(expected, expected + sizeof expected, v).ptr = 0;
        Writer w;
        JsonWriter_BeginArray(&w.w);
        JsonWriter_Int(&w.w, v);
        JsonWriter_EndArray(&w.w);
        // Each value goes through JsonWriter_Int inside an array and JsonWriter_KeyInt inside an
        // object, and both must match std::to_chars.
        EXPECT_EQ(w.text(), "[" + std::string(expected) + "]");
        Writer k;
        JsonWriter_BeginObject(&k.w);
        JsonWriter_KeyInt(&k.w, "n", v);
        JsonWriter_EndObject(&k.w);
        EXPECT_EQ(k.text(), "{\"n\":" + std::string(expected) + "}");
    }
}
