#pragma once
// The GPU programs of 2D global illumination. The scene program draws
// instanced quads and triangles into the GI scene (entries PSSil, PSEmit,
// PSEmitTex, PSCircle, and VSTri with PSTri); the full-screen program runs the
// seed, jump-flood, distance, cascade, probe, final and apply passes (PSSeed,
// PSJump, PSDist, PSCascade, PSProbe, PSFinal, PSApply). Both read the five
// GI constants ga..ge at b1; the scene program reads the GI view at b0.

extern const char* const gi_scene_program;
extern const char* const gi_program;
