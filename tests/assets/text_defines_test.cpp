/*
 * Checks the line filter that keeps or drops text lines by #if, #ifdef, #ifndef, #elif, #else and
 * #endif against a ';'-separated symbol list, and Asset_LoadText, which runs that filter with the
 * database's symbols. Apply wraps TextDefines_Apply, copies its heap output into a string and
 * frees it with KST_FreeFile. Kept wraps one condition in a two-branch block, so its result reads
 * "yes\n" or "no\n". Errors come back as a message that starts with a 1-based line number.
 */
#include <gtest/gtest.h>

#include <string>

#include "asset_test_support.h"
#include "assets/asset_database.h"
#include "assets/text/text_defines.h"
#include "core/file/file.h"

using namespace asset_test;

namespace {

struct Applied {
    int ok = 0;
    std::string text;
    std::string message;
};

Applied Apply(const std::string& input, const char* symbols) {
    Applied a;
    char* out = nullptr;
    int64_t length = -1;
    // Pre-filled so a.message always copies a terminated string, even when the call writes
    // nothing.
    char message[256] = "unset";
    a.ok = TextDefines_Apply(input.data(), int64_t(input.size()), symbols, &out, &length, message, sizeof message);
    if (out) {
        // The copy uses length, not a terminator, so embedded NUL bytes survive.
        a.text.assign(out, size_t(length));
        KST_FreeFile(out);
    }
    a.message = message;
    return a;
}

std::string Kept(const std::string& condition, const char* symbols) {
    // Failures become "error: " plus the message, so a failing case prints why instead of matching
    // "yes" or "no".
    Applied a = Apply("#if " + condition + "\nyes\n#else\nno\n#endif\n", symbols);
    return a.ok ? a.text : "error: " + a.message;
}

}  // namespace

TEST(TextDefines, SevenLineExampleDropsLinesWithoutTrace) {
    // Directive lines vanish along with the skipped "two". The input has no final newline, so the
    // output has none either.
    Applied a = Apply("one\n#if NOPE\ntwo\n#else\nthree\n#endif\nfour", "");
    ASSERT_EQ(a.ok, 1);
    EXPECT_EQ(a.text, "one\nthree\nfour");
}

TEST(TextDefines, ConditionsAgainstTheSymbolList) {
    // Entries are trimmed of spaces and tabs, and empty entries are ignored, so the list defines
    // QUENDRA_DEMO and FAST.
    const char* symbols = "  QUENDRA_DEMO ;\tFAST ;;";
    struct Case {
        const char* condition;
        const char* kept;
    } cases[] = {
        {"QUENDRA_DEMO", "yes\n"},
        {"FAST", "yes\n"},
        {"defined QUENDRA_DEMO", "yes\n"},
        {"defined(FAST)", "yes\n"},
        {"defined ( FAST )", "yes\n"},
        {"fast", "no\n"},
        {"true", "no\n"},
        {"0", "no\n"},
        {"007", "yes\n"},
        {"!FAST", "no\n"},
        {"!!FAST", "yes\n"},
        {"FAST && QUENDRA_DEMO", "yes\n"},
        {"FAST && OTHER", "no\n"},
        {"OTHER || FAST && QUENDRA_DEMO", "yes\n"},  // && binds tighter
        {"(OTHER || FAST) && !QUENDRA_DEMO", "no\n"},
        {"FAST\r", "yes\n"},
    };
    // Names match case-sensitively, "true" is just an undefined name, a number holds unless it is
    // zero, and a trailing \r is ignored. A null list defines nothing.
    for (const Case& c : cases) EXPECT_EQ(Kept(c.condition, symbols), c.kept) << c.condition;
    EXPECT_EQ(Kept("FAST", nullptr), "no\n");
}

TEST(TextDefines, MalformedConditionsNameTheirLine) {
    for (std::string condition : {"1abc", "A == B", "A &&", "|| A", "(A", "A)", "", "A B", "defined", "defined()",
                                  "defined(A"}) {
        Applied a = Apply("text\n#if " + condition + "\r\nx\n#endif\n", "A");
        EXPECT_EQ(a.ok, 0) << condition;
        EXPECT_EQ(a.message, "2: kosul okunamadi: #if " + condition) << condition;
    }
    // Also inside an inactive block, and for #elif.
    EXPECT_EQ(Apply("#if 0\n#if A ==\n#endif\n#endif\n", "").message, "2: kosul okunamadi: #if A ==");
    EXPECT_EQ(Apply("#if 1\n#elif &&\n#endif\n", "").message, "2: kosul okunamadi: #elif &&");
    // #ifdef and #ifndef take exactly one bare name.
    for (std::string line : {"#ifdef", "#ifdef A B", "#ifndef (A)", "#ifdef A!"})
        EXPECT_EQ(Apply(line + "\n#endif\n", "").message, "1: kosul okunamadi: " + line) << line;
}

TEST(TextDefines, BlockStructureErrors) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"a\n#elif A\n", "2: #elif'in #if'i yok"},
        {"#else\n", "1: #else'in #if'i yok"},
        {"#if A\n#else\n#else\n#endif\n", "3: #else'ten sonra #else"},
        {"#if A\n#else\n#elif B\n#endif\n", "3: #else'ten sonra #elif"},
        {"x\n#endif\n", "2: #endif'in #if'i yok"},
        {"#if A\n#if B\n#endif\nx\n", "1: #if kapanmadi (#endif yok)"},
        {"#if A\n#endif\n#ifdef B\n", "3: #if kapanmadi (#endif yok)"},
    };
    for (const Case& c : cases) {
        Applied a = Apply(c.text, "A");
        EXPECT_EQ(a.ok, 0) << c.text;
        EXPECT_EQ(a.message, c.message) << c.text;
    }
}

TEST(TextDefines, NestingLimit) {
    std::string ok, too_deep;
    // 64 levels are accepted; each condition is 1, so "deep" is kept and every directive line is
    // dropped.
    for (int i = 0; i < 64; i++) ok += "#if 1\n";
    ok += "deep\n";
    for (int i = 0; i < 64; i++) ok += "#endif\n";
    Applied a = Apply(ok, "");
    ASSERT_EQ(a.ok, 1) << a.message;
    EXPECT_EQ(a.text, "deep\n");
    for (int i = 0; i < 65; i++) too_deep += "#if 1\n";
    // The 65th #if fails with the depth message before the missing #endif is ever reached.
    EXPECT_EQ(Apply(too_deep, "").message, "65: cok fazla ic ice #if (en cok 64)");
}

TEST(TextDefines, BranchesDirectivesAndOrdinaryHashLines) {
    // "# if", "#iffy" and "#define" are kept as text, while the indented "#ifndef" is a directive.
    // Words after #else and #endif are ignored.
    std::string text =
        "#ifdef A\r\n"
        "a\r\n"
        "#elif B\r\n"
        "b\r\n"
        "#elif 1\r\n"
        "later\r\n"
        "#else trailing words ignored\r\n"
        "none\r\n"
        "#endif trailing\r\n"
        "# if A\n"
        "#define X\n"
        "#iffy\n"
        "  #ifndef A\n"
        "not a\n"
        "#endif";
    // Only the first true branch is kept: B picks the first #elif, A the #ifdef, and no symbols
    // pick #elif 1 over #else.
    EXPECT_EQ(Apply(text, "B").text, "b\r\n# if A\n#define X\n#iffy\nnot a\n");
    EXPECT_EQ(Apply(text, "A").text, "a\r\n# if A\n#define X\n#iffy\n");
    EXPECT_EQ(Apply(text, "").text, "later\r\n# if A\n#define X\n#iffy\nnot a\n");
    // Lookalike lines give 0; "#if(" and a final #else with no newline count as directives.
    EXPECT_EQ(TextDefines_HasDirectives("a\n# if\n#define\n", 15), 0);
    EXPECT_EQ(TextDefines_HasDirectives("a\n#if(A)", 8), 1);
    EXPECT_EQ(TextDefines_HasDirectives("a\n#else", 7), 1);
}

TEST(TextAssets, LoadTextHonoursTheBuildSymbols) {
    AssetFixture f("text");
    Asset_SetDefineSymbols(&f.app, "DEMO");
    EXPECT_STREQ(Asset_DefineSymbols(&f.app), "DEMO");
    // An explicit length keeps the NUL byte in the file. With no directives, all 22 bytes, \r\n
    // included, come back unchanged.
    std::string plain = std::string("plain\r\n# if\nbytes\0kept", 22);
    WriteFile(f.Full("Assets/Data/plain.txt"), plain);
    WriteFile(f.Full("Assets/Data/map.txt"), "a\n#if DEMO\nb\n#else\nc\n#endif\n");
    WriteFile(f.Full("Assets/Data/bad.txt"), "a\n#if DEMO ==\n#endif\n");
    int64_t length = -1;
    char* text = Asset_LoadText(&f.app, "Assets/Data/plain.txt", &length);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text, size_t(length)), plain);
    KST_FreeFile(text);
    // Both separators resolve the asset. The text is NUL-terminated, and length 4 excludes the
    // terminator.
    text = Asset_LoadText(&f.app, "Assets\\Data/map.txt", &length);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "a\nb\n");
    EXPECT_EQ(length, 4);
    KST_FreeFile(text);
    Asset_SetDefineSymbols(&f.app, nullptr);
    text = Asset_LoadText(&f.app, "Assets/Data/map.txt", nullptr);
    EXPECT_STREQ(text, "a\nc\n");
    KST_FreeFile(text);
    // Other paths are used as given.
    text = Asset_LoadText(&f.app, f.Full("Assets/Data/map.txt").c_str(), nullptr);
    EXPECT_STREQ(text, "a\nc\n");
    KST_FreeFile(text);

    LogCapture log;
    length = -1;
    // A filter error returns null, sets length to 0 and logs the path before the numbered message.
    EXPECT_EQ(Asset_LoadText(&f.app, "Assets/Data/bad.txt", &length), nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_TRUE(log.Contains("Assets/Data/bad.txt: 2: kosul okunamadi: #if DEMO =="));
    size_t lines = log.lines.size();
    // A missing file returns null without adding a log line.
    EXPECT_EQ(Asset_LoadText(&f.app, "Assets/Data/none.txt", &length), nullptr);
    EXPECT_EQ(log.lines.size(), lines);
    // Without a database nothing is defined.
    std::string full = f.Full("Assets/Data/map.txt");
    text = Asset_LoadText(nullptr, full.c_str(), nullptr);
    EXPECT_STREQ(text, "a\nc\n");
    KST_FreeFile(text);
}
