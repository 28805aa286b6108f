#pragma once
// The GPU programs of the 2D-light and global-illumination passes. These are
// stand-ins with the entry names, inputs and registers the passes use: each
// entry has a plain defined result (copy entries copy their source, the rest
// write zero) until the light and GI passes arrive with their real programs.

// Light passes (slots 14 to 24), all reading sprite_attributes.
extern const char* const light_program;         // Light2D, normals, shadows: VS, PS
extern const char* const light_flat_program;    // ... and the flat entries VSFlat, PSFlat
extern const char* const light_sprite_program;  // ... tex0 and the id entry PSId
extern const char* const normal_map_program;    // tex0, normal0: VS, PS
extern const char* const shadow_edge_program;   // Light2D, ids: VS, PS
extern const char* const sprite_shadow_program; // Light2D, tex0, ids: VS, PS
