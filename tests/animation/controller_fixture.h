/*
 * ControllerTest adds to AnimationTest helpers that create a controller and fill it from text,
 * expecting FromText to return the given result, and that turn a controller back into a
 * std::string, freeing the library's buffer.
 */
#pragma once
// Controller tests share: a controller made from text and its text.

#include <string>

#include "animation/controllers/animator_controller.h"
#include "animation_fixture.h"

class ControllerTest : public AnimationTest {
protected:
    // expected defaults to 1, the result of a successful read.
    int32_t Controller(const std::string& text, int expected = 1) {
        int32_t controller = AnimatorController_Create(&app);
        EXPECT_NE(controller, 0);
        EXPECT_EQ(AnimatorController_FromText(&app, controller, text.c_str()), expected) << text;
        return controller;
    }
    std::string ControllerText(int32_t controller) {
        char* text = AnimatorController_ToText(&app, controller);
        // A null from ToText becomes an empty string.
        std::string s = text ? text : "";
        free(text);
        return s;
    }
    AnimatorController* Get(int32_t controller) { return AnimatorController_Get(&app, controller); }
    AnimatorLayer* Layer(int32_t controller, int32_t layer = 0) { return &Get(controller)->layers[layer]; }
};
