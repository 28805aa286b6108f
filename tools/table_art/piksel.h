#pragma once
// Hard-edged pixel-art drawing for the generator: shapes filled at pixel
// centres (no blending), then an outline and a bevel pass that give every
// icon and figure the same look.

#include "tools/table_art/table_art.h"

// Shapes; coordinates in pixels, a pixel (x, y) is covered when its centre
// (x + 0.5, y + 0.5) lies inside.
void Piksel_Daire(ArtResim* r, float cx, float cy, float yaricap, ArtRenk renk);
void Piksel_Elips(ArtResim* r, float cx, float cy, float rx, float ry, ArtRenk renk);
// Pixels x0..x1, y0..y1 inclusive.
void Piksel_Dortgen(ArtResim* r, int x0, int y0, int x1, int y1, ArtRenk renk);
// A polygon of n points (x, y pairs), even-odd rule.
void Piksel_Cokgen(ArtResim* r, const float* noktalar, int n, ArtRenk renk);
// A line with round ends of the given width.
void Piksel_Cizgi(ArtResim* r, float x0, float y0, float x1, float y1, float en, ArtRenk renk);
// A ring between two radii.
void Piksel_Halka(ArtResim* r, float cx, float cy, float ic, float dis, ArtRenk renk);
// Clears pixels (makes them transparent) inside a disc.
void Piksel_Sil(ArtResim* r, float cx, float cy, float yaricap);
// Horizontal mirror of the whole picture.
void Piksel_Ayna(ArtResim* r);

// Lights pixels whose upper or left neighbour is empty and darkens those
// whose lower or right neighbour is: a light from the top left.
void Piksel_Egim(ArtResim* r, float isik, float golge);
// A one-pixel outline in `renk` around every opaque pixel.
void Piksel_AnaHat(ArtResim* r, ArtRenk renk);

ArtRenk Piksel_Acik(ArtRenk c, float t);  // towards white
ArtRenk Piksel_Koyu(ArtRenk c, float t);  // towards black
