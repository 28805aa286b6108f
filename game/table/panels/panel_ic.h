#pragma once
// Shared inside the main panel's files.

struct MasaDurumu;
struct OyunKaresi;
struct KuralKomut;
struct KuralOyuncu;

// The log panel "Olanlar" above the right end of the bar.
void Panel_Gunluk(MasaDurumu* masa, OyunKaresi* k);
// The seat record of the view for `koltuk`, or null when the view has no such seat.
const KuralOyuncu* Panel_Koltuk(const MasaDurumu* masa, int koltuk);
// The card number in hand slot `komut->a` of the commanding seat (seat 0 when
// the command names none), -1 when the slot is empty or out of range.
int Panel_KomutKarti(const MasaDurumu* masa, const KuralKomut* komut);
// Legal commands handed to the frame (count clamped to the list).
int Panel_GecerliSayisi(const OyunKaresi* k);
// Canvas point over the top of seat `koltuk`'s hero figure on the board;
// 0 when either drawing context has no positive scale.
int Panel_FigurTepesi(const MasaDurumu* masa, const OyunKaresi* k, int koltuk, float* x, float* y);
// Engine unscaled seconds since start (0 without a clock).
float Panel_Zaman(const OyunKaresi* k);
