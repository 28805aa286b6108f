#pragma once
// The post-processing program: one full-screen triangle per pass with the
// post constants at b0, the colour-grading constants at b1, the final pass's
// at b2 and the sources at t0 (src), t1 (low), t2 (dirt), t3 (LUT), t4 (grain)
// and t5 (depth).
extern const char* const post_program;
