// The table's bot match replayed on the rules core alone.
#include "tests/common/table_replay.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/json/json_writer.h"
#include "game/rules/program/kural_program.h"
#include "game/table/remote/match/yerel_mac.h"

#include "game/rules/kural.h"
#include "game/table/frame/oyun_karesi.h"
#include "game/table/masa.h"
#include "game/table/match/mac.h"
#include "game/table/panels/panel.h"

// What a person at the keyboard sends with Space and key 1 only: key 1
// answers a decision with its first option; Space rolls, walks the only
// arrival or ends the turn; of several arrivals the click-test switch
// takes the last one it pointed at (adding the seconds it points first to
// `cekim_sn`). A step that passes by itself the table's bot logic sends;
// the gates and forks met on the way to a chosen arrival the table answers
// towards it. 0 when no key moves the match on.
struct Yuruyus {
    KuralVaris varis;
    int yuruyor;
};

static int tusla(const KuralDurum* d, int koltuk, uint64_t* rastgele, KuralKomut* out, float* cekim_sn,
                 Yuruyus* y) {
    if (y->yuruyor && d->evre == KURAL_EVRE_KARAR && d->karar_oyuncusu == koltuk &&
        (d->karar_turu == KURAL_KARAR_KAPI || d->karar_turu == KURAL_KARAR_CATAL)) {
        *out = KuralKomut{uint8_t(KURAL_KOMUT_SEC), int8_t(koltuk), int8_t(Kural_VarisSecimi(d, &y->varis)), -1, 0};
        if (Kural_GecerliMi(d, out)) return 1;
    }
    y->yuruyor = 0;
    if (Kural_KendiGecer(d, out)) {
        KuralKomut bot{};
        Bot_Sec(&bot, d, koltuk, 1, rastgele);
        if (Kural_GecerliMi(d, &bot)) *out = bot;
        return 1;
    }
    static OyunKaresi kare;  // large: kept off the stack
    kare.gecerli_sayisi = Kural_Gecerli(d, kare.gecerliler, KURAL_LISTE_KAPASITE);
    if (kare.gecerli_sayisi <= 0) return 0;
    if (d->evre == KURAL_EVRE_KARAR) {
        for (int i = 0; i < kare.gecerli_sayisi; i++)
            if (kare.gecerliler[i].tur == KURAL_KOMUT_SEC && kare.gecerliler[i].a == 0) {
                *out = kare.gecerliler[i];
                return 1;
            }
        return 0;
    }
    if (d->evre == KURAL_EVRE_ATILDI) {
        static KuralVaris varislar[MASA_VARIS];  // the table keeps this many
        int n = Kural_Varislar(d, varislar, MASA_VARIS);
        if (n > 1) *cekim_sn += 0.9f + 0.85f * float(n);
        if (n > 0) {
            const KuralVaris& v = varislar[n - 1];
            y->varis = v;
            y->yuruyor = 1;
            *out = KuralKomut{uint8_t(KURAL_KOMUT_YURU), int8_t(v.oyuncu), int8_t(v.yon), int8_t(v.adim), 0};
            return 1;
        }
    }
    int i = Panel_Birincil(&kare);
    if (i < 0) return 0;
    *out = kare.gecerliler[i];
    return 1;
}

TableReplay TableReplay_TuslaOyna(uint32_t tohum, int32_t oyuncu_sayisi, const uint8_t* kahramanlar, int32_t harita,
                                  int32_t azami_komut, int32_t tuslu_koltuk) {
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
    Yuruyus yuruyus{};
    while (r.komutlar < azami_komut) {
        int sira = Kural_KimOynar(&d);
        if (sira < 0) break;
        KuralKomut komut{};
        if (sira == tuslu_koltuk) {
            if (!tusla(&d, sira, &rastgele[sira], &komut, &r.cekim_sn, &yuruyus)) {
                r.takildi = 1;
                break;
            }
        } else {
            Bot_Sec(&komut, &d, sira, 1, &rastgele[sira]);
            if (!Kural_GecerliMi(&d, &komut)) {
                r.gecersiz++;
                KuralKomut gecerli[KURAL_LISTE_KAPASITE];
                if (Kural_Gecerli(&d, gecerli, KURAL_LISTE_KAPASITE) <= 0) break;
                komut = gecerli[0];
            }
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

TableReplay TableReplay_Oyna(uint32_t tohum, int32_t oyuncu_sayisi, const uint8_t* kahramanlar, int32_t harita,
                             int32_t azami_komut) {
    return TableReplay_TuslaOyna(tohum, oyuncu_sayisi, kahramanlar, harita, azami_komut, -1);
}

// One request through the program's handler, its answer applied to `y`.
static int program_istegi(YerelMac* y, const std::string& istek) {
    JsonWriter yanit;
    JsonWriter_Init(&yanit);
    KuralProgram_Yanitla(istek.data(), int64_t(istek.size()), &yanit);
    int sonuc = yanit_oku(y, JsonWriter_Text(&yanit));
    JsonWriter_Free(&yanit);
    return sonuc;
}

TableReplay TableReplay_Program(uint32_t tohum, int32_t oyuncu_sayisi, const uint8_t* kahramanlar, const char* mod,
                                int32_t azami_komut) {
    static const uint8_t kVarsayilan[KURAL_AZAMI_OYUNCU] = {0, 1, 0, 1, 0, 1};
    if (!kahramanlar) kahramanlar = kVarsayilan;
    TableReplay r{};
    r.kazanan = -1;
    // The record holds a 2,048-event queue: kept off the stack.
    YerelMac* y = static_cast<YerelMac*>(calloc(1, sizeof(YerelMac)));
    y->koltuk_sayisi = oyuncu_sayisi;
    y->bekleyen = -1;
    for (int i = 0; i < oyuncu_sayisi; i++) y->koltuk_no[i] = i;
    char tohum_metni[17];
    snprintf(tohum_metni, sizeof tohum_metni, "%016llx", (unsigned long long)tohum);
    std::string istek = std::string("{\"op\":\"baslat\",\"seed\":\"") + tohum_metni + "\",\"mode\":\"" + mod +
                        "\",\"players\":[";
    for (int i = 0; i < oyuncu_sayisi; i++) {
        if (i) istek += ",";
        istek += "{\"seat\":" + std::to_string(i) + ",\"data\":{\"kahraman\":\"" +
                 YEREL_KAHRAMAN_ADI[kahramanlar[i] ? 1 : 0] + "\"}}";
    }
    istek += "]}";
    int tamam = program_istegi(y, istek) == YEREL_YENI;
    auto durumlu = [&](const char* op, const std::string& kuyruk) {
        return std::string("{\"op\":\"") + op + "\",\"state\":\"" + y->durum + "\"" + kuyruk + "}";
    };
    for (int i = 1; tamam && i < oyuncu_sayisi && !y->bitti; i++)
        tamam = program_istegi(y, durumlu("ayril", ",\"seat\":" + std::to_string(i))) == YEREL_YENI;
    uint64_t rastgele = Masa_BotTohumu(tohum, 0);
    while (tamam && !y->bitti && y->bekleyen == 0 && r.komutlar < azami_komut) {
        KuralKomut komut{};
        Bot_Sec(&komut, &y->gorus, 0, 1, &rastgele);
        if (!Kural_GecerliMi(&y->gorus, &komut)) {
            r.gecersiz++;
            KuralKomut gecerli[KURAL_LISTE_KAPASITE];
            if (Kural_Gecerli(&y->gorus, gecerli, KURAL_LISTE_KAPASITE) <= 0) break;
            komut = gecerli[0];
        }
        char kuyruk[96];
        snprintf(kuyruk, sizeof kuyruk, ",\"seat\":0,\"command\":{\"tur\":%u,\"a\":%d,\"b\":%d,\"c\":%d}",
                 unsigned(komut.tur), komut.a, komut.b, komut.c);
        tamam = program_istegi(y, durumlu("komut", kuyruk)) == YEREL_YENI;
        y->olay_sayisi = 0;
        r.komutlar++;
    }
    if (tamam && y->bitti) {
        r.bitti = 1;
        r.kazanan = int8_t(y->gorus.kazanan);
        r.raunt = y->gorus.raunt;
        r.siralar = uint32_t(y->gorus.baslayan_tur);
    }
    free(y->durum);
    free(y);
    return r;
}
