// The easing curves.
#include <gtest/gtest.h>

#include <cstring>

#include "timeline/tween/ease.h"

TEST(TweenEase, EveryCurveStartsAtZeroAndEndsAtOne) {
    // Ids below zero and above the named range are included, so even unknown ids must map inputs
    // at or below 0 to exactly 0, and inputs at or above 1 to exactly 1.
    for (int id = -2; id <= 32; id++) {
        for (float x : {-1.0f, 0.0f}) EXPECT_NEAR(Ease_Evaluate(id, x), 0, 1e-6) << Ease_Name(id) << " " << id;
        for (float x : {1.0f, 2.0f}) EXPECT_NEAR(Ease_Evaluate(id, x), 1, 1e-6) << Ease_Name(id) << " " << id;
    }
    EXPECT_NEAR(Ease_Evaluate(22, 0.5f), -0.0877f, 1e-4);
    EXPECT_GT(Ease_Evaluate(26, 0.1f), 1.0f);
    // An unknown id behaves as the identity curve, which matches the "Linear" name checked below.
    EXPECT_FLOAT_EQ(Ease_Evaluate(99, 0.3f), 0.3f);
    // OutQuad at 0.5 gives 1 - (1 - 0.5)^2 = 0.75.
    EXPECT_FLOAT_EQ(Ease_Evaluate(5, 0.5f), 0.75f);
    EXPECT_FLOAT_EQ(Ease_Evaluate(6, 0.5f), 0.5f) << "0.5 takes the second branch";
    EXPECT_FLOAT_EQ(Ease_Evaluate(29, 0.5f), 0.765625f);
    EXPECT_STREQ(Ease_Name(99), "Linear");
    EXPECT_STREQ(Ease_Name(-1), "Linear");
    EXPECT_STREQ(Ease_Name(30), "InOutBounce");
    EXPECT_STREQ(Ease_Name(5), "OutQuad");
}
