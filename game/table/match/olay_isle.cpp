// Turning the rules' events into what the table shows: figure moves, dice,
// card flights, floating texts, the clock banner and log lines, each held back
// until the figures walking before it have arrived.
#include <cstdio>
#include <cstring>

#include "core/log/log.h"
#include "game/rules/kural.h"
#include "game/table/images/resim.h"
#include "game/table/kit/cizim.h"
#include "game/table/masa.h"
#include "game/table/match/mac.h"
#include "game/table/camera/kamera.h"
#include "game/table/figures/figur.h"

// Size and width that Ciz_Sigdir fits each new log line to, when an App is given.
static const float kGunlukEn = 420.0f;
static const float kGunlukBoyu = 11.5f;
// Time added to the running delay D after each die or d20 event (kZarArasi) and after each card or
// ability event (kKartArasi), so the events after it wait their turn.
static const float kZarArasi = 0.32f;
static const float kKartArasi = 0.5f;

// RGBA colours for floating texts.
static const float kBeyaz[4] = {0.93f, 0.93f, 0.95f, 1.0f};
static const float kSoluk[4] = {0.60f, 0.62f, 0.68f, 1.0f};
static const float kKirmizi[4] = {0.92f, 0.38f, 0.33f, 1.0f};
static const float kYesil[4] = {0.42f, 0.82f, 0.48f, 1.0f};
static const float kAltin[4] = {0.96f, 0.80f, 0.32f, 1.0f};
static const float kMavi[4] = {0.56f, 0.76f, 1.00f, 1.0f};

// Copies at most boyut - 1 bytes and drops a character the cut left incomplete.
static void kes_kopyala(char* out, size_t boyut, const char* yazi) {
    // Example: boyut 8 and a 12-byte text give n = 7, with the terminator at out[7]; because 7 <
    // 12, Metin_Kes then trims any multi-byte character the cut split.
    size_t n = strlen(yazi);
    if (n >= boyut) n = boyut - 1;
    memcpy(out, yazi, n);
    out[n] = 0;
    if (n < strlen(yazi)) Metin_Kes(out);
}

// The log is a ring: gunluk_basi is the next slot to write, and once the ring is full the oldest
// line is overwritten. With capacity N, the (N+1)th call writes slot 0 again, leaves the head at 1
// and the count at N. Returns the line count.
int32_t gunluk_ekle(MasaDurumu* m, App* app, const char* metin, float gecikme) {
    char* satir = m->gunluk[m->gunluk_basi];
    kes_kopyala(satir, MASA_GUNLUK_YAZI, metin ? metin : "");
    // Without an App the line is only cut to MASA_GUNLUK_YAZI bytes, not fitted to the width.
    if (app) {
        Cizim c{};
        c.app = app;
        c.olcek = 1;
        c.yazi = m->yazi_normal;
        c.yazi_kalin = m->yazi_kalin;
        Ciz_Sigdir(&c, 0, satir, MASA_GUNLUK_YAZI, kGunlukBoyu, kGunlukEn);
    }
    m->gunluk_gecikme[m->gunluk_basi] = gecikme;
    m->gunluk_yas[m->gunluk_basi] = 0;
    m->gunluk_basi = (m->gunluk_basi + 1) % MASA_GUNLUK;
    if (m->gunluk_sayisi < MASA_GUNLUK) m->gunluk_sayisi++;
    return m->gunluk_sayisi;
}

// Reuses the first inactive slot. It returns null, and the text is dropped, for an invalid seat or
// when every slot is active.
UcanYazi* ucan_ekle(MasaDurumu* m, int32_t koltuk, const char* metin, const float renk[4], float gecikme) {
    if (koltuk < 0 || koltuk >= MASA_KOLTUK) return nullptr;
    for (UcanYazi& u : m->ucanlar) {
        if (u.etkin) continue;
        u = UcanYazi{};
        u.koltuk = koltuk;
        memcpy(u.renk, renk, sizeof u.renk);
        // A negative age is the shared way of holding something back: it counts up from -gecikme,
        // like the dice, banner and card flight ages below.
        u.yas = -gecikme;
        u.etkin = 1;
        u.x = m->figurler[koltuk].x;
        u.y = m->figurler[koltuk].y;
        kes_kopyala(u.metin, sizeof u.metin, metin ? metin : "");
        return &u;
    }
    return nullptr;
}

static int gecerli_koltuk(int k) { return k >= 0 && k < MASA_KOLTUK; }

// The seat whose figure moves with the event, -1 for other kinds.
static int hareket_koltugu(const KuralOlay* o) {
    switch (o->tur) {
    case KURAL_OLAY_ADIM:
    case KURAL_OLAY_KAPI_GIRIS:
    case KURAL_OLAY_KAPI_CIKIS: return o->o;
    case KURAL_OLAY_ITILDI:
    case KURAL_OLAY_BASLANGICA_DONDU: return o->h;
    default: return -1;
    }
}

// The seat an event waits for: its actor or the seat it happens to.
static int bekleyen_koltuk(const KuralOlay* o) {
    // Chooses by raw kind number: one set of kinds waits for the actor o, another for the affected
    // seat h, and all other kinds for no seat.
    int t = o->tur;
    if (t == 0 || (t >= 3 && t <= 16) || t == 24 || t == 25 || t == 28) return o->o;
    if ((t >= 17 && t <= 23) || t == 26 || t == 27 || (t >= 29 && t <= 33)) return o->h;
    return -1;
}

static void figur_yolu(MasaDurumu* m, const KuralOlay* o, float D) {
    int k = hareket_koltugu(o);
    if (!gecerli_koltuk(k)) return;
    Figur* f = &m->figurler[k];
    // Events for a figure that is not set up, or whose path is already full, are dropped.
    if (!f->kuruldu || f->yol_sayisi >= KURAL_VARIS_YOL) return;
    KuralKonum yer{o->a, o->b};
    if (o->tur == KURAL_OLAY_KAPI_CIKIS) yer = KuralKonum{-1, o->b};
    if (o->tur == KURAL_OLAY_BASLANGICA_DONDU) yer = KuralKonum{-1, 0};
    // Only the first queued point sets the figure's wait, so its walk starts after everything
    // shown before it.
    if (f->yol_sayisi == 0) f->bekleme = D;
    f->yol[f->yol_sayisi++] = yer;
    // Whether the path ends in a landing depends only on the most recently appended event.
    f->son_inis = o->tur == KURAL_OLAY_ADIM || o->tur == KURAL_OLAY_KAPI_GIRIS || o->tur == KURAL_OLAY_KAPI_CIKIS;
}

// Takes the first free flight slot. There are three looks: an ability shows the hero's ability
// icon in the player's colour, a card 1 to 15 shows its face in its kind's colour, and anything
// else flies face down.
static void kart_ucusu(MasaDurumu* m, const KuralOlay* o, float D) {
    int k = o->o;
    if (!gecerli_koltuk(k)) return;
    for (KartUcusu& u : m->kart_ucuslari) {
        if (u.etkin) continue;
        u = KartUcusu{};
        u.zaman = -D;
        u.koltuk_no = k;
        u.etkin = 1;
        if (o->tur == KURAL_OLAY_YETENEK) {
            u.simge = Yetenek_Simgesi(m->durum.oyuncu[k].kahraman, o->a);
            u.yetenekten = 1;
            Renk_Oyuncu(u.renk, k);
        } else if (o->a >= 1 && o->a <= 15) {
            u.simge = Kart_Simgesi(o->a);
            Renk_KartTuru(u.renk, Kural_Kart(o->a)->cesit);
        } else {
            u.simge = -1;
            u.kapali = 1;
            Renk_Oyuncu(u.renk, k);
        }
        return;
    }
}

static void ucan_yazilar(MasaDurumu* m, const KuralOlay* o, float D) {
    char yazi[24];
    float renk[4];
    switch (o->tur) {
    case KURAL_OLAY_KART_OYNA:
        if (o->a >= 1 && o->a <= 15) {
            const KuralKart* kart = Kural_Kart(o->a);
            ucan_ekle(m, o->o, kart->ad, Renk_KartTuru(renk, kart->cesit), D);
        }
        break;
    case KURAL_OLAY_KORUNDU: ucan_ekle(m, o->o, "Korundu", kBeyaz, D); break;
    case KURAL_OLAY_SALDIRI:
        if (o->a == 0) ucan_ekle(m, o->h, "Iska", kSoluk, D);
        break;
    case KURAL_OLAY_YETENEK:
        if (gecerli_koltuk(o->o) && (o->a == 0 || o->a == 1))
            ucan_ekle(m, o->o, Kural_Kahraman(m->durum.oyuncu[int(o->o)].kahraman)->yetenek[o->a].ad,
                      Renk_Oyuncu(renk, o->o), D);
        break;
    case KURAL_OLAY_HASAR:
    case KURAL_OLAY_IYILESME:
    case KURAL_OLAY_ALTIN:
    case KURAL_OLAY_TP:
    case KURAL_OLAY_SEVIYE: {
        // Numbers over the seat they happen to, in the order of the kinds.
        static const char* const kBicim[] = {"-%d", "+%d", "%+d altın", "%+d TP", "Seviye %d!"};
        static const float* const kRenk[] = {kKirmizi, kYesil, kAltin, kMavi, kAltin};
        // Indexes both tables by offset from HASAR, so it relies on these five kinds being
        // consecutive in this order. Example: a gold event with a = -5 prints "-5 altın" in gold;
        // yazi holds 24 bytes, and snprintf cuts longer texts.
        int i = o->tur - KURAL_OLAY_HASAR;
        snprintf(yazi, sizeof yazi, kBicim[i], o->a);
        ucan_ekle(m, o->h, yazi, kRenk[i], D);
        break;
    }
    case KURAL_OLAY_TUZAGA_DUSTU: ucan_ekle(m, o->h, "Tuzak!", kKirmizi, D); break;
    case KURAL_OLAY_OLDU: ucan_ekle(m, o->h, o->a ? "İflas" : "Öldü", kKirmizi, D); break;
    case KURAL_OLAY_BASLANGICA_DONDU: ucan_ekle(m, o->h, "Geri döndü", kBeyaz, D); break;
    case KURAL_OLAY_ELENDI: ucan_ekle(m, o->h, "Elendi", kKirmizi, D); break;
    case KURAL_OLAY_KAZANDI: ucan_ekle(m, o->h, "Kazandı!", kAltin, D); break;
    default: break;
    }
}

// The clock banner shows what follows the event text's "Saat: " prefix.
static void afis(MasaDurumu* m, const KuralOlay* o, float D) {
    char yazi[224];
    Kural_OlayMetni(&m->durum, o, yazi, sizeof yazi);
    // When there is no ": ", the whole text is shown.
    const char* ayrac = strstr(yazi, ": ");
    kes_kopyala(m->afis, sizeof m->afis, ayrac ? ayrac + 2 : yazi);
    m->afis_sayaci = -D;
}

void olay_isle(MasaDurumu* m, App* app) {
    int insanlar = 0;
    // Only the first oyuncu_sayisi seats are counted, and seats not marked as bots count as
    // humans.
    for (int i = 0; i < m->oyuncu_sayisi && i < MASA_KOLTUK; i++) insanlar += !m->botlar[i];
    // With two or more human players and no autopilot, events are filtered for seat -1 rather than
    // for the hand seat. Example: three players with botlar {0,1,0} give two humans, so -1.
    int izleyen = (m->oyuncu_sayisi >= 2 && !m->otopilot && insanlar >= 2) ? -1 : m->el_koltugu;

    int sayi = m->olaylar.sayi;
    if (sayi < 0) sayi = 0;
    // The reported count is clamped into 0..KURAL_AZAMI_OLAY before either pass indexes the list.
    if (sayi > KURAL_AZAMI_OLAY) sayi = KURAL_AZAMI_OLAY;

    // Each seat's last visible movement: a text after it also waits for the landing.
    int son_hareket[MASA_KOLTUK];
    for (int& s : son_hareket) s = -1;
    // This first pass is needed so the second pass knows, for each event, whether its seat still
    // has a movement to come. Example: if seat 2 moves at events 3 and 5, then event 4 passes
    // false to Tahta_KalanYol and event 6 passes true.
    for (int i = 0; i < sayi; i++) {
        KuralOlay o;
        if (!Kural_OlayGorunur(&m->olaylar.olay[i], izleyen, &o)) continue;
        int k = hareket_koltugu(&o);
        if (gecerli_koltuk(k)) son_hareket[k] = i;
    }

    // D only grows: it rises to a waited seat's remaining walk, and by fixed steps after rolls and
    // cards. Every age set below starts at -D.
    float D = 0;
    for (int i = 0; i < sayi; i++) {
        KuralOlay o;
        if (!Kural_OlayGorunur(&m->olaylar.olay[i], izleyen, &o)) continue;
        figur_yolu(m, &o, D);

        int bekleyen = bekleyen_koltuk(&o);
        if (bekleyen >= 0 && bekleyen < MASA_KOLTUK) {
            float kalan = Tahta_KalanYol(m, bekleyen, i > son_hareket[bekleyen]);
            if (kalan > D) D = kalan;
        }

        switch (o.tur) {
        case KURAL_OLAY_SAAT: afis(m, &o, D); break;
        case KURAL_OLAY_ZAR:
            m->zar_yuz = o.a;
            m->zar_sonuc = o.b;
            m->zar_yasi = -D;
            D += kZarArasi;
            break;
        case KURAL_OLAY_D20:
            m->d20_gereken = uint8_t(o.h);
            m->d20 = o.a;
            m->d20_toplam = o.b;
            m->d20_yasi = -D;
            D += kZarArasi;
            break;
        case KURAL_OLAY_KART_OYNA:
        case KURAL_OLAY_YETENEK:
            kart_ucusu(m, &o, D);
            D += kKartArasi;  // also without a free flight: what follows waits the same
            break;
        case KURAL_OLAY_OLDU:
        case KURAL_OLAY_ELENDI:
            // The figure is held until 0.9 seconds past the current delay.
            if (gecerli_koltuk(o.h)) m->figurler[int(o.h)].tutma = D + 0.9f;
            break;
        default: break;
        }

        ucan_yazilar(m, &o, D);

        // Steps get no log line, and neither do events whose text is empty.
        if (o.tur != KURAL_OLAY_ADIM) {
            char yazi[224];
            Kural_OlayMetni(&m->durum, &o, yazi, sizeof yazi);
            // A roll's line shows once its die has landed (D already moved on).
            if (yazi[0]) gunluk_ekle(m, app, yazi, D);
        }
    }

    // At most one warning per processed list, and only when the list itself reports overflow.
    if (m->olaylar.tasma)
        KST_Log(KST_LOG_WARNING, "Masa: olay listesi taştı (%d); görüntü bazılarını göremedi", KURAL_AZAMI_OLAY);
}
