// The token, line and quoting rules all three animation formats share.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "animation/text/anim_text.h"

namespace {

// Every token of one line, "<null>" marking where Token gave up.
std::vector<std::string> Tokens(std::string line) {
    // The line arrives as a writable copy; the cursor walks through it until Token returns null.
    std::vector<std::string> out;
    char* cursor = line.data();
    while (const char* token = AnimText_Token(&cursor)) out.push_back(token);
    return out;
}

struct TokenCase {
    const char* line;
    std::vector<std::string> tokens;
};

TEST(AnimText, TokensOfALine) {
    const TokenCase cases[] = {
        {"curve \"a\\\"b\" x", {"curve", "a\"b", "x"}},
        {"\"a\\nb\"", {"a\\nb"}},                     // other escapes stay as written
        {"\"a\\\\b\"", {"a\\b"}},
        {"key \"runs to the end", {"key", "runs to the end"}},
        {"\"\" x", {"", "x"}},                        // an empty pair is a token
        {"  \t key\t1  2 ", {"key", "1", "2"}},
        {"key 1\r", {"key", "1"}},                   // a carriage return ends the last token
        {"a\"b c", {"a\"b", "c"}},                   // quotes inside a bare word are plain
        {"", {}},
        {"   ", {}},
    };
    for (const TokenCase& c : cases) EXPECT_EQ(Tokens(c.line), c.tokens) << c.line;
}

TEST(AnimText, NumbersAndIntegers) {
    struct NumberCase {
        const char* text;
        float number;
        int32_t integer;
    };
    // Num reads a float, giving infinity on overflow; Int reads only the integer prefix, stopping
    // at "." or "e" (e.g. "-2.25e1" gives -2), and clamps to the int32 range.
    const NumberCase cases[] = {
        {"0.5", 0.5f, 0},       {"-2.25e1", -22.5f, -2},  {"abc", 0, 0},          {"", 0, 0},
        {"3x", 3, 3},           {"1e300", INFINITY, 1},   {"-1e300", -INFINITY, -1},
        {"99999999999", 1e11f, INT32_MAX},                {"-99999999999", -1e11f, INT32_MIN},
    };
    for (const NumberCase& c : cases) {
        // Two copies, so Num and Int each start reading from the first character.
        std::string a = c.text, b = c.text;
        char* cursor = a.data();
        EXPECT_EQ(AnimText_Num(&cursor), c.number) << c.text;
        cursor = b.data();
        EXPECT_EQ(AnimText_Int(&cursor), c.integer) << c.text;
    }
    std::string nan_text = "nan";
    char* cursor = nan_text.data();
    EXPECT_TRUE(std::isnan(AnimText_Num(&cursor)));
}

struct Collected {
    std::vector<std::string> keywords;
};

// Records each keyword passed in and returns 1 for every line.
int Collect(void* user, const char* keyword, char** cursor) {
    static_cast<Collected*>(user)->keywords.push_back(keyword);
    return 1;
}

TEST(AnimText, LinesSkipCommentsAndNeedTheMagicFirst) {
    struct LinesCase {
        const char* text;
        int result;
        std::vector<std::string> keywords;
    };
    // Whole-line "#" comments and blank lines are skipped, but "a#b" is a keyword; CRLF endings
    // work; another magic, or the magic after another line, gives 0 and no callbacks; the magic
    // alone with no version gives 1.
    const LinesCase cases[] = {
        {"# note\n\nKST_ANIM 7\n  # x\n#\na#b 1\nloop 1", 1, {"a#b", "loop"}},
        {"KST_ANIM 1\r\nloop 1\r\nframe_rate 30\r\n", 1, {"loop", "frame_rate"}},
        {"KST_MASK 1\nloop 1\n", 0, {}},
        {"loop 1\nKST_ANIM 1\n", 0, {}},
        {"", 0, {}},
        {"# only a comment\n\n", 0, {}},
        {"KST_ANIM", 1, {}},
    };
    for (const LinesCase& c : cases) {
        std::string text = c.text;
        Collected collected;
        EXPECT_EQ(AnimText_ReadLines(text.data(), "KST_ANIM", Collect, &collected), c.result) << c.text;
        EXPECT_EQ(collected.keywords, c.keywords) << c.text;
    }
}

std::string Quoted(const char* text) {
    // Writes one quoted token into a fresh buffer and returns the finished text, or "<null>" if
    // Finish returns null.
    AnimTextBuffer out;
    AnimText_Begin(&out);
    AnimText_PutQuoted(&out, text);
    char* written = AnimText_Finish(&out);
    std::string s = written ? written : "<null>";
    free(written);
    return s;
}

TEST(AnimText, PutQuotedEscapesAndCuts) {
    EXPECT_EQ(Quoted(nullptr), "\"\"");
    EXPECT_EQ(Quoted(""), "\"\"");
    EXPECT_EQ(Quoted("a\"b\\c"), "\"a\\\"b\\\\c\"");
    std::string plain(1000, 'x');
    // The quoted form is capped at 599 characters: a quote, 597 x's and a closing quote.
    std::string cut(599, 'x');
    cut.front() = cut.back() = '"';
    EXPECT_EQ(Quoted(plain.c_str()), cut);
    // 596 plain characters and a quote: the escape would need 598, so it is left out whole.
    std::string edge(596, 'x');
    edge.append("\"tail");
    // The expected text is 598 characters: a quote, the 596 x's and a closing quote, with the
    // escaped quote and "tail" left out.
    cut.resize(598);
    cut.back() = '"';
    EXPECT_EQ(Quoted(edge.c_str()), cut);
}

TEST(AnimText, QuotedTextReadsBack) {
    // Each quoted form must read back through Token as the original text, including "" and a
    // leading "#".
    for (const char* text : {"plain", "a \"quoted\" word", "back\\slash\\", "\\\"", "# not a comment", ""}) {
        std::string line = Quoted(text);
        char* cursor = line.data();
        const char* token = AnimText_Token(&cursor);
        ASSERT_NE(token, nullptr) << text;
        EXPECT_STREQ(token, text);
    }
}

}  // namespace
