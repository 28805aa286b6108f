#pragma once
// The post-processing program: one full-screen triangle per pass with the
// post constants at b0, the colour-grading constants at b1, the final pass's
// at b2 and the sources from t0. A stand-in until the post chain arrives:
// PSCopy and PSUpscale copy the source, every other entry writes zero.
extern const char* const post_program;
