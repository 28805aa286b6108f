#pragma once
// The GPU programs of the 2D-light and shadow passes (the global-illumination
// programs are declared in gi_programs.h).

// Light passes (slots 14 to 24), all reading sprite_attributes.
extern const char* const light_program;         // Light2D, normals, shadows: VS, PS
extern const char* const light_flat_program;    // ... and the caster-ID triangles VSFlat, PSFlat
extern const char* const light_sprite_program;  // ... tex0 and the caster-ID silhouettes PSId
extern const char* const normal_map_program;    // tex0, normal0: VS, PS
extern const char* const shadow_edge_program;   // Light2D, ids: VS, PS
extern const char* const sprite_shadow_program; // Light2D, tex0, ids: VS, PS
