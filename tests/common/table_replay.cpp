// The table's bot match replayed on the rules core alone.
#include "tests/common/table_replay.h"

#include "game/rules/kural.h"
#include "game/table/match/mac.h"

TableReplay TableReplay_Oyna(uint32_t tohum, int32_t oyuncu_sayisi, const uint8_t* kahramanlar, int32_t harita,
                             int32_t azami_komut) {
    static const uint8_t kVarsayilan[KURAL_AZAMI_OYUNCU] = {0, 1, 0, 1, 0, 1};
    TableReplay r{};
    r.kazanan = -1;
    KuralAyar ayar;
    Kural_VarsayilanAyar(&ayar);
    ayar.harita = uint8_t(harita);
    static KuralDurum d;  // large: kept off the stack
    if (!Kural_Yeni(&d, &ayar, tohum, oyuncu_sayisi, kahramanlar ? kahramanlar : kVarsayilan)) return r;
    uint64_t rastgele[KURAL_AZAMI_OYUNCU];
    for (int k = 0; k < KURAL_AZAMI_OYUNCU; k++) rastgele[k] = Masa_BotTohumu(tohum, k);
    static KuralOlayListesi olaylar;
    while (r.komutlar < azami_komut) {
        int sira = Kural_KimOynar(&d);
        if (sira < 0) break;
        KuralKomut komut{};
        Bot_Sec(&komut, &d, sira, 1, &rastgele[sira]);
        if (!Kural_GecerliMi(&d, &komut)) {
            r.gecersiz++;
            KuralKomut gecerli[KURAL_LISTE_KAPASITE];
            if (Kural_Gecerli(&d, gecerli, KURAL_LISTE_KAPASITE) <= 0) break;
            komut = gecerli[0];
        }
        int sonuc = Kural_Uygula(&d, &komut, &olaylar);
        if (sonuc == 1) break;
        r.komutlar++;
        if (sonuc == 2) {
            r.bitti = 1;
            break;
        }
    }
    r.kazanan = int8_t(d.kazanan);
    r.raunt = d.raunt;
    r.siralar = uint32_t(d.baslayan_tur);
    return r;
}
