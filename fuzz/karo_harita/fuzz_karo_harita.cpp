// The hex tile map reader on arbitrary text. An accepted map must keep every
// promise the world builder relies on; a refused one must say why. Reading
// the same text twice must give the same record.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "game/table/karo/karo_harita.h"

// Traps instead of aborting when a condition fails.
static void Denetle(bool kosul) {
    if (!kosul) __builtin_trap();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string metin(reinterpret_cast<const char*>(data), size);  // NUL-terminated copy
    // Both records persist between inputs and are compared byte for byte, so any byte a read
    // leaves over from an earlier input can make them differ.
    static auto h = std::make_unique<KaroHarita>();
    static auto ikinci = std::make_unique<KaroHarita>();
    int sonuc = KaroHarita_Oku(h.get(), metin.c_str());
    // The error buffer must hold a NUL within its size on success and on failure alike.
    Denetle(memchr(h->hata, 0, sizeof h->hata) != nullptr);
    if (!sonuc) {
        Denetle(h->hata[0] != 0);
        return 0;
    }
    Denetle(h->hata[0] == 0);
    Denetle(h->satir >= 1 && h->satir <= KARO_EN_COK_SATIR);
    Denetle(h->sutun >= 1 && h->sutun <= KARO_EN_COK_SUTUN);
    Denetle(h->kare_sayisi >= 0 && h->kare_sayisi <= KARO_EN_COK_KARE);
    Denetle(h->nesne_sayisi >= 0 && h->nesne_sayisi <= KARO_EN_COK_NESNE);
    for (int32_t i = 0; i < h->kare_sayisi; ++i) {
        Denetle(KaroHarita_Hucre(h.get(), h->kare[i].r, h->kare[i].q).zemin != 0);
        Denetle(h->kare[i].tur >= 0 && h->kare[i].tur <= 23 && h->kare[i].tur != 21);
    }
    for (int32_t i = 0; i < h->nesne_sayisi; ++i) {
        const HaritaNesnesi& n = h->nesne[i];
        Denetle(KaroHarita_Hucre(h.get(), n.r, n.q).zemin != 0);
        Denetle(KaroHarita_NesneAdi(n.tur) != nullptr);
        Denetle(n.olcek > 0.0f && n.olcek <= 10.0f);
    }
    // Each entry is either -1 or an index into kare.
    for (int32_t f : h->figur_karesi) Denetle(f >= -1 && f < h->kare_sayisi);
    // The whole capacity grid is scanned with row stride KARO_EN_COK_SUTUN, not just satir by
    // sutun, so cells outside the map must have zemin and ortu both zero.
    for (int32_t r = 0; r < KARO_EN_COK_SATIR; ++r)
        for (int32_t q = 0; q < KARO_EN_COK_SUTUN; ++q) {
            KaroHucre c = h->hucre[r * KARO_EN_COK_SUTUN + q];
            bool icinde = r < h->satir && q < h->sutun;
            Denetle(icinde || (c.zemin == 0 && c.ortu == 0));
            Denetle(c.zemin <= 4 && c.yukseklik <= 3);
            // ortu may be set only on a cell that has a zemin.
            Denetle(c.ortu == 0 || c.zemin != 0);
        }
    Denetle(KaroHarita_Oku(ikinci.get(), metin.c_str()) == 1);
    Denetle(memcmp(h.get(), ikinci.get(), sizeof(KaroHarita)) == 0);
    return 0;
}
