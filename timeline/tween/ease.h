#pragma once
// The 31 easing curves: 0 "Linear" to 30 "InOutBounce"; 5 (OutQuad) is the
// default of tweens and feedback items. Pure functions, for any thread.

enum { EASE_COUNT = 31, EASE_LINEAR = 0, EASE_OUT_QUAD = 5 };

// The eased value of x (clamped to 0..1); ids outside 1..30 are Linear.
float Ease_Evaluate(int curve, float x);
// The curve's name; "Linear" for any id outside 0..30.
const char* Ease_Name(int curve);
