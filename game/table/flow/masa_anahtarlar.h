#pragma once
// The table's development and test switches (environment variables), read
// once when a table is set up. Apart from the flow so tests can drive them.

#include <cstddef>
#include <cstdint>

struct MasaDurumu;

// What the direct starts need beyond the members the switches set.
struct MasaAnahtarlari {
    uint8_t basla;          // QND_BASLA non-zero
    uint8_t oyuncu_var;     // QND_OYUNCU given
    int32_t oyuncu;
    uint8_t insan_var;      // QND_INSAN given
    int32_t insan;
    int32_t lobi;           // QND_LOBI, 0 when absent
};

// A variable counts as given when it is set and not empty.
const char* Masa_Anahtar(const char* ad);
// Decimal integer with trailing text ignored, clamped to the int32 range;
// text that does not start with a number reads as 0.
int32_t Masa_Sayi(const char* yazi);

// Reads every switch of the set-up into the table state, in the set-up's order.
void Masa_AnahtarlariOku(MasaDurumu* masa, MasaAnahtarlari* out);
// The seat count and human seats of a direct start (QND_OTOPILOT, QND_BASLA,
// QND_KARARA_DEK): QND_OYUNCU clamped to 2..4, QND_INSAN humans first.
void Masa_DogrudanKoltuklar(MasaDurumu* masa, const MasaAnahtarlari* a);

// The rules program a QND_UZAK value names: "1" is `quendra-kural` beside the
// running player, anything else the value itself. 0 when that does not fit
// in `boyut` bytes (nothing is cut: a shortened path names another program).
int Masa_KuralYolu(const char* deger, char* out, size_t boyut);

// Appends cards 1, 2, ... n to seat 0's hand while it holds fewer than the
// hand's limit (QND_EL).
void Masa_ElVer(MasaDurumu* masa, int32_t n);
