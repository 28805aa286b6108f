#pragma once
// Shared between the figures' sources: timings, strengths and the one-figure
// frame step.

struct KuralDurum;
struct Figur;
struct MasaDurumu;

inline constexpr float FIGUR_BOYU = 76.0f;          // figure size on the board at zoom >= 0.42
inline constexpr float FIGUR_ADIM = 0.17f;          // a step along a link (s)
inline constexpr float FIGUR_SICRAMA = 0.34f;       // a jump between unlinked squares (s)
inline constexpr float FIGUR_INIS_SURESI = 0.28f;   // a final landing still counts as moving (s)
inline constexpr float FIGUR_ADIM_INISI = 0.1f;     // landing strengths: plain step,
inline constexpr float FIGUR_SON_INIS = 0.22f;      // final landing (a jump is 0.18)
inline constexpr float FIGUR_DONUS = 0.09f;         // one pose of the idle turn to the front (s)

// Seats of the record, never more than the table holds.
int Figur_KoltukSayisi(const KuralDurum* d);
// The figure is within its final landing's bounce.
int Figur_InisYeni(const Figur* f);
// Advances seat s's figure by dt; 1 when it is drawn this frame.
int Figur_Ilerle(MasaDurumu* m, int s, float dt);
