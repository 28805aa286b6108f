#pragma once
// The heroes as pixel art: one drawing routine that the figure sheets, the
// portraits and the token emblems share, so a hero looks the same in all.

#include "tools/table_art/table_art.h"

enum { KAHRAMAN_NISANCI = 0, KAHRAMAN_DEV = 1 };

// Draws hero `kahraman` into a 56 x 56 cell: yon 0 front, 1 front-right,
// 2 right, 3 back-right, 4 back (left-hand facings are mirrors of these);
// walk frame 0-5, or -1 standing. The standing figure spans the rows its
// sheet metrics give (top row to foot row 48) around centre column 28.
void Kahraman_PikselCiz(ArtResim* hucre, int kahraman, int yon, int kare);
