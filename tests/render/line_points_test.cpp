// The point-list store and its text form.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/app.h"
#include "render/render.h"

namespace {

// TearDown shuts the store down and expects app.line_points to be null again.
struct Store : ::testing::Test {
    App app{};
    void TearDown() override {
        Lines_Shutdown(&app);
        EXPECT_EQ(app.line_points, nullptr);
    }
    // LinePoints_ToText hands back a buffer that the caller must free with free(); a null result
    // is shown as "(null)".
    std::string Text(LinePoints handle) {
        char* text = LinePoints_ToText(&app, handle);
        std::string out = text ? text : "(null)";
        free(text);
        return out;
    }
};

// Handles are 1-based row indexes: the first list is 1 and lives in rows[0]. Freeing sets the
// row's revision to 0 but leaves the shared counter, so a reused row gets a revision above any
// earlier one. Freed rows are reused newest first: free b, then c, and the next two creates return
// c, then b.
TEST_F(Store, RowsAreReusedAndRevisionsOnlyRise) {
    const float p[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(LinePoints_Get(&app, 1, nullptr), nullptr);  // no store yet
    LinePoints a = LinePoints_Create(&app, p, 2);
    ASSERT_EQ(a, 1);
    uint64_t first = LinePoints_Revision(&app, a);
    EXPECT_GE(first, 1u);
    LinePoints_Free(&app, a);
    EXPECT_EQ(LinePoints_Revision(&app, a), 0u);
    EXPECT_EQ(app.line_points->revision_counter, first);  // freeing leaves the counter
    EXPECT_EQ(LinePoints_Set(&app, a, p, 2), 0);           // not revived
    EXPECT_EQ(app.line_points->rows[0].alive, 0);
    LinePoints again = LinePoints_Create(&app, p, 1);
    EXPECT_EQ(again, a);
    EXPECT_GT(LinePoints_Revision(&app, again), first);

    LinePoints b = LinePoints_Create(&app, p, 2), c = LinePoints_Create(&app, p, 2);
    LinePoints_Free(&app, b);
    LinePoints_Free(&app, c);
    EXPECT_EQ(LinePoints_Create(&app, p, 1), c);  // the most recently freed first
    EXPECT_EQ(LinePoints_Create(&app, p, 1), b);

    uint64_t before = LinePoints_Revision(&app, b);
    EXPECT_EQ(LinePoints_Set(&app, b, p, 1), 1);  // same points, new revision
    EXPECT_GT(LinePoints_Revision(&app, b), before);

    int32_t count = -1;
    // Handles 0, -1 and 99 are invalid. Get returns null and sets count to 0, Revision returns 0,
    // and Clone returns 0.
    for (LinePoints bad : {0, -1, 99}) {
        EXPECT_EQ(LinePoints_Get(&app, bad, &count), nullptr);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(LinePoints_Revision(&app, bad), 0u);
        EXPECT_EQ(LinePoints_Clone(&app, bad), 0);
        LinePoints_Free(&app, bad);
    }
    // The clone copies the single point given to again, so its z value is 3.
    LinePoints clone = LinePoints_Clone(&app, again);
    ASSERT_NE(clone, 0);
    const float* copied = LinePoints_Get(&app, clone, &count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(copied[2], 3.0f);
}

// An empty or negative count still gives a live handle with a non-zero revision. Get returns null
// data with count 0, and the text is "0".
TEST_F(Store, EmptyListsNegativeCountsAndBufferGrowth) {
    LinePoints empty = LinePoints_Create(&app, nullptr, 0);
    ASSERT_NE(empty, 0);
    int32_t count = -1;
    EXPECT_EQ(LinePoints_Get(&app, empty, &count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_NE(LinePoints_Revision(&app, empty), 0u);
    EXPECT_EQ(Text(empty), "0");
    EXPECT_NE(LinePoints_Clone(&app, empty), 0);
    LinePoints negative = LinePoints_Create(&app, nullptr, -4);
    EXPECT_NE(negative, 0);
    LinePoints_Get(&app, negative, &count);
    EXPECT_EQ(count, 0);

    std::vector<float> points(16 * 3, 7.0f);
    LinePoints list = LinePoints_Create(&app, points.data(), 5);
    // Capacities seen here: 5 points give 8, growing to 9 gives 16, shrinking to 3 keeps 16, and a
    // new list of 3 gets 4.
    LinePointsRow& row = app.line_points->rows[list - 1];
    EXPECT_EQ(row.capacity, 8);
    EXPECT_EQ(LinePoints_Set(&app, list, points.data(), 9), 1);
    EXPECT_EQ(row.capacity, 16);
    EXPECT_EQ(LinePoints_Set(&app, list, points.data(), 3), 1);
    EXPECT_EQ(app.line_points->rows[list - 1].capacity, 16);
    EXPECT_EQ(LinePoints_Create(&app, points.data(), 3), list + 1);
    EXPECT_EQ(app.line_points->rows[list].capacity, 4);

    // A list made in a reused buffer without points shows zeros, never the old values.
    LinePoints_Free(&app, list);
    LinePoints reused = LinePoints_Create(&app, nullptr, 6);
    ASSERT_EQ(reused, list);
    const float* zeros = LinePoints_Get(&app, reused, &count);
    ASSERT_EQ(count, 6);
    for (int i = 0; i < 18; i++) EXPECT_EQ(zeros[i], 0.0f);
    ASSERT_EQ(LinePoints_Set(&app, reused, points.data(), 6), 1);
    // Set with null points writes zeros as well. After six points of 7.0, setting two null points
    // makes float 5, the second point's z, read as 0.
    ASSERT_EQ(LinePoints_Set(&app, reused, nullptr, 2), 1);
    zeros = LinePoints_Get(&app, reused, &count);
    EXPECT_EQ(zeros[5], 0.0f);

    // With a null app, Create and Set return 0, but ToText still returns an allocated "0" that the
    // caller must free.
    EXPECT_EQ(LinePoints_Create(nullptr, nullptr, 1), 0);
    EXPECT_EQ(LinePoints_Set(nullptr, 1, nullptr, 1), 0);
    char* text = LinePoints_ToText(nullptr, 1);
    EXPECT_STREQ(text, "0");
    free(text);
}

// Parsing accepts an optional "line_points" prefix, even with no space after it, then a count,
// then 3*count numbers. Any whitespace separates the numbers, and text after the last needed
// number is ignored. With '-' between values, the numbers read as negative, hence std::abs on
// p[8].
TEST_F(Store, TextFormRoundTripsAndRefusesBadText) {
    for (const char* good : {"line_points 3 1 2 3 4 5 6 7 8 9", "3 1 2 3 4 5 6 7 8 9", "  3\n1 2 3 4 5 6 7 8 9 tail",
                             "line_points3 1-2-3-4-5-6-7-8-9"}) {
        LinePoints list = LinePoints_FromText(&app, good);
        ASSERT_NE(list, 0) << good;
        int32_t count = 0;
        const float* p = LinePoints_Get(&app, list, &count);
        EXPECT_EQ(count, 3);
        EXPECT_EQ(std::abs(p[8]), 9.0f);
    }
    // These values cover tiny, huge, negative zero and repeating-fraction cases. memcmp requires
    // the text form to bring back the exact float bits.
    const float odd[6] = {0.1f, -1e-20f, 3.4e38f, 123456.789f, -0.0f, 1.0f / 3.0f};
    LinePoints list = LinePoints_Create(&app, odd, 2);
    std::string text = Text(list);
    LinePoints back = LinePoints_FromText(&app, text.c_str());
    int32_t count = 0;
    const float* p = LinePoints_Get(&app, back, &count);
    ASSERT_EQ(count, 2) << text;
    EXPECT_EQ(memcmp(p, odd, sizeof odd), 0) << text;

    // Refused texts: a zero count, too few numbers, a count of 100000001, a non-numeric token or
    // nan, a negative or overflowing count, and the 100000000 count followed by only three
    // numbers. "0" is refused as well, so an empty list's text does not load back.
    std::string huge = "line_points 100000000 1 2 3";
    for (const char* bad : {"line_points 0", "line_points", "line_points 2 1 2 3 4 5", "100000001 1 2 3", "",
                            "x 1 2 3", "1 1 nan 3", "1 1 2 garbage", "-1 1 2 3", "99999999999999999999 1",
                            "1 1 2", huge.c_str()}) {
        EXPECT_EQ(LinePoints_FromText(&app, bad), 0) << bad;
    }
    EXPECT_EQ(LinePoints_FromText(&app, "0"), 0);  // the text of an empty list
    EXPECT_EQ(LinePoints_FromText(&app, nullptr), 0);
    EXPECT_EQ(LinePoints_FromText(nullptr, "1 1 2 3"), 0);
}

}  // namespace
