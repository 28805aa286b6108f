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

// The program's answer to one request, through its handler in-process.
static std::string program_yaniti(const std::string& istek) {
    JsonWriter yanit;
    JsonWriter_Init(&yanit);
    KuralProgram_Yanitla(istek.data(), int64_t(istek.size()), &yanit);
    std::string metin = JsonWriter_Text(&yanit);
    JsonWriter_Free(&yanit);
    return metin;
}

// One request through the program's handler, its answer applied to `y`.
static int program_istegi(YerelMac* y, const std::string& istek) {
    return yanit_oku(y, program_yaniti(istek).c_str());
}

static const uint8_t kVarsayilanKahramanlar[KURAL_AZAMI_OYUNCU] = {0, 1, 0, 1, 0, 1};

// A match record of `oyuncu_sayisi` seats numbered from 0, seen from `koltuk`;
// on the heap, as it holds a 2,048-event queue.
static YerelMac* yeni_kayit(int32_t oyuncu_sayisi, int32_t koltuk) {
    YerelMac* y = static_cast<YerelMac*>(calloc(1, sizeof(YerelMac)));
    y->koltuk_sayisi = oyuncu_sayisi;
    y->bekleyen = -1;
    y->yerel_koltuk = koltuk;
    for (int i = 0; i < oyuncu_sayisi; i++) y->koltuk_no[i] = i;
    return y;
}

static std::string baslat_istegi(uint64_t tohum, int32_t oyuncu_sayisi, const uint8_t* kahramanlar, const char* mod) {
    char tohum_metni[17];
    snprintf(tohum_metni, sizeof tohum_metni, "%016llx", (unsigned long long)tohum);
    std::string istek = std::string("{\"op\":\"baslat\",\"seed\":\"") + tohum_metni + "\",\"mode\":\"" + mod +
                        "\",\"players\":[";
    for (int i = 0; i < oyuncu_sayisi; i++) {
        if (i) istek += ",";
        istek += "{\"seat\":" + std::to_string(i) + ",\"data\":{\"kahraman\":\"" +
                 YEREL_KAHRAMAN_ADI[kahramanlar[i] ? 1 : 0] + "\"}}";
    }
    return istek + "]}";
}

static std::string durumlu_istek(const YerelMac* y, const char* op, const std::string& kuyruk) {
    return std::string("{\"op\":\"") + op + "\",\"state\":\"" + y->durum + "\"" + kuyruk + "}";
}

// The bot's choice for `koltuk` on its view, or the first legal command when
// the choice is illegal (counted in `gecersiz`); the request's tail, or
// empty when nothing is legal.
static std::string bot_komutu(const KuralDurum* gorus, int32_t koltuk, uint64_t* rastgele, int32_t* gecersiz) {
    KuralKomut komut{};
    Bot_Sec(&komut, gorus, koltuk, 1, rastgele);
    if (!Kural_GecerliMi(gorus, &komut)) {
        (*gecersiz)++;
        KuralKomut gecerli[KURAL_LISTE_KAPASITE];
        if (Kural_Gecerli(gorus, gecerli, KURAL_LISTE_KAPASITE) <= 0) return "";
        komut = gecerli[0];
    }
    char kuyruk[96];
    snprintf(kuyruk, sizeof kuyruk, ",\"seat\":%d,\"command\":{\"tur\":%u,\"a\":%d,\"b\":%d,\"c\":%d}", koltuk,
             unsigned(komut.tur), komut.a, komut.b, komut.c);
    return kuyruk;
}

static void sonucu_al(TableReplay* r, const YerelMac* y) {
    r->bitti = 1;
    r->kazanan = int8_t(y->gorus.kazanan);
    r->raunt = y->gorus.raunt;
    r->siralar = uint32_t(y->gorus.baslayan_tur);
}

TableReplay TableReplay_Program(uint32_t tohum, int32_t oyuncu_sayisi, const uint8_t* kahramanlar, const char* mod,
                                int32_t azami_komut) {
    if (!kahramanlar) kahramanlar = kVarsayilanKahramanlar;
    TableReplay r{};
    r.kazanan = -1;
    YerelMac* y = yeni_kayit(oyuncu_sayisi, 0);
    int tamam = program_istegi(y, baslat_istegi(tohum, oyuncu_sayisi, kahramanlar, mod)) == YEREL_YENI;
    for (int i = 1; tamam && i < oyuncu_sayisi && !y->bitti; i++)
        tamam = program_istegi(y, durumlu_istek(y, "ayril", ",\"seat\":" + std::to_string(i))) == YEREL_YENI;
    uint64_t rastgele = Masa_BotTohumu(tohum, 0);
    while (tamam && !y->bitti && y->bekleyen == 0 && r.komutlar < azami_komut) {
        std::string kuyruk = bot_komutu(&y->gorus, 0, &rastgele, &r.gecersiz);
        if (kuyruk.empty()) break;
        tamam = program_istegi(y, durumlu_istek(y, "komut", kuyruk)) == YEREL_YENI;
        y->olay_sayisi = 0;
        r.komutlar++;
    }
    if (tamam && y->bitti) sonucu_al(&r, y);
    free(y->durum);
    free(y);
    return r;
}

TableReplay TableReplay_Site(uint64_t site_tohumu, uint32_t masa_tohumu, int32_t oyuncu_sayisi,
                             const uint8_t* kahramanlar, const char* mod, int32_t azami_komut) {
    if (!kahramanlar) kahramanlar = kVarsayilanKahramanlar;
    TableReplay r{};
    r.kazanan = -1;
    if (oyuncu_sayisi < 2 || oyuncu_sayisi > YEREL_AZAMI_KOLTUK) return r;
    YerelMac* y[YEREL_AZAMI_KOLTUK] = {};
    uint64_t rastgele[YEREL_AZAMI_KOLTUK];
    for (int k = 0; k < oyuncu_sayisi; k++) {
        y[k] = yeni_kayit(oyuncu_sayisi, k);
        rastgele[k] = Masa_BotTohumu(masa_tohumu, k);
    }
    // Every seat's record reads the same answer for its own view and events.
    auto herkese = [&](const std::string& istek) {
        std::string yanit = program_yaniti(istek);
        int tamam = 1;
        for (int k = 0; k < oyuncu_sayisi; k++) {
            tamam &= yanit_oku(y[k], yanit.c_str()) == YEREL_YENI;
            y[k]->olay_sayisi = 0;
        }
        return tamam;
    };
    int tamam = herkese(baslat_istegi(site_tohumu, oyuncu_sayisi, kahramanlar, mod));
    while (tamam && !y[0]->bitti && r.komutlar < azami_komut) {
        int32_t s = y[0]->bekleyen;
        if (s < 0 || s >= oyuncu_sayisi) break;
        std::string kuyruk = bot_komutu(&y[s]->gorus, s, &rastgele[s], &r.gecersiz);
        if (kuyruk.empty()) break;
        tamam = herkese(durumlu_istek(y[0], "komut", kuyruk));
        r.komutlar++;
    }
    if (tamam && y[0]->bitti) sonucu_al(&r, y[0]);
    for (int k = 0; k < oyuncu_sayisi; k++) {
        free(y[k]->durum);
        free(y[k]);
    }
    return r;
}
