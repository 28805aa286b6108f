#pragma once
// Figures on the board: one per seat, standing on its square, walking the
// path the match flow queues square by square with a hop per step, spreading
// out when several share a square, marking the square of each standing
// figure and throwing up dust where it lands. Figures are drawn in depth
// order through the hero sprite or the round token (kahraman.h).
//
// Positions are board units (origin at the board's centre, y down). Every
// function here takes the table state; seats outside 0..5 give the empty
// answer stated.

#include <cstdint>

struct Cizim;
struct Figur;
struct KuralKonum;
struct MasaDurumu;

// Advances every figure and the dust by dt and draws the square marks, the
// dust and the figures with the board's drawing context (camera applied).
// Called once per game frame after the board.
void Tahta_Piyonlar(const Cizim* tahta, MasaDurumu* masa, float dt);

// The anchor (feet) of the seat's figure standing on that position's square,
// spread beside the other figures there; (0, 0) for a square with no place.
void Tahta_PiyonYeri(const MasaDurumu* masa, KuralKonum konum, int koltuk, float* x, float* y);

// Seconds one step takes: 0.17 when one square links to the other, else 0.34
// (a jump), also for a square that does not exist.
float adim_suresi(const MasaDurumu* masa, int kare_a, int kare_b);

// Seconds until the seat's figure has finished its path, with the final
// landing's 0.28 s when `son_inisle` is set and the path ends in one.
float Tahta_KalanYol(const MasaDurumu* masa, int koltuk, int son_inisle);

// Eased progress 0..1 of the figure's current step; 0 without one.
float Tahta_AdimPayi(const Figur* figur);

// The seat's figure has path left or is just landing from a final step.
int Tahta_Yuruyor(const MasaDurumu* masa, int koltuk);

// The figure is walking a plain step right now (not waiting, not jumping).
int Tahta_FigurYuruyor(const Figur* figur);

// Figure size in board units: 76, growing as the camera zooms out so a
// figure never shrinks below that on screen.
float Tahta_FigurBoyu(const MasaDurumu* masa);

// Height of the figure's top above its anchor at that drawing scale (board
// units to screen pixels): the hero sprite's top when it is drawn from its
// sheet, else the figure size.
float Tahta_FigurTepesi(const MasaDurumu* masa, float olcek, int koltuk);

// A die is still rolling.
int masa_zar_donuyor(const MasaDurumu* masa);
// A card is still flying.
int masa_kart_ucuyor(const MasaDurumu* masa);
// Anything on the board still moves: a die, a card flight or a figure.
int masa_hareketli(const MasaDurumu* masa);
