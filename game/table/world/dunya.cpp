// The world view: when it is on, the cached picture of the landscape, the
// markers of the squares on their plates, the pixel-art target rings and
// the minimap in the main panel.
#include "game/table/world/dunya.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "assets/asset_database.h"
#include "core/app.h"
#include "core/input/input.h"
#include "core/log/log.h"
#include "core/time/time.h"
#include "game/rules/kural.h"
#include "game/table/board/yerlesim.h"
#include "game/table/images/resim.h"
#include "game/table/kit/cizim.h"
#include "game/table/masa.h"
#include "game/table/panels/arayuz.h"
#include "game/table/world/dunya_ic.h"
#include "gpu/gpu.h"
#include "render/render.h"
#include "render/submit/ui_quads.h"

// Process-wide: one picture for one engine context.
static uint32_t g_doku;      // the picture's texture, 0 none
static App* g_app;           // the context its ids belong to
static int32_t g_harita = -1, g_kisa = -1;  // map and variant it was built for
static uint8_t g_basarisiz;  // a build failed: the view stays off
static uint8_t g_etkin;      // drawn this frame
static uint32_t g_tas;       // the stone disc
static uint8_t g_kh_surukle; // a minimap drag is in progress
static uint8_t g_bellek_hatasi;  // tests: the next builds' allocation fails
static uint8_t g_yalin;          // tests: builds leave the picture blank

enum { TAS_KENAR = 22, FARE_SOL = 1 };

int Dunya_Acik(const MasaDurumu* masa) {
    const char* v = getenv("QND_DUNYA");
    if (v && strcmp(v, "0") == 0) return 0;
    if (g_basarisiz || !Resim_Boyali() || !masa || masa->gorus.ayar.harita != 1) return 0;
    const YerOlcu* o = Yerlesim_Olcu(&masa->gorus);
    return o && !o->izgara;
}

void Dunya_KareBasi(void) { g_etkin = 0; }
int Dunya_Etkin(void) { return g_etkin; }
uint32_t Dunya_Doku(void) { return g_doku; }
uint32_t Dunya_TasDokusu(void) { return g_tas; }
void Dunya_TestBellekHatasi(int acik) { g_bellek_hatasi = uint8_t(acik != 0); }
void Dunya_TestYalin(int acik) { g_yalin = uint8_t(acik != 0); }

void Dunya_Birak(App* app) {
    if (!app || app != g_app) return;
    g_doku = g_tas = 0;
    g_app = nullptr;
    g_harita = g_kisa = -1;
    g_etkin = g_kh_surukle = 0;
}

void Dunya_TestSifirla(void) {
    g_doku = g_tas = 0;
    g_app = nullptr;
    g_harita = g_kisa = -1;
    g_basarisiz = g_etkin = g_kh_surukle = g_bellek_hatasi = g_yalin = 0;
}

static float gecen_sn(const Cizim* c) { return c->app && c->app->time ? c->app->time->time : 0.0f; }
static float kare_suresi(const Cizim* c) {
    float dt = c->app && c->app->time ? c->app->time->delta : 0.0f;
    return dt > 0 ? dt : 0.0f;
}

static void doku_ciz(const Cizim* c, uint32_t doku, float x, float y, float w, float h, const float uv[4],
                     const float renk[4], int32_t sira) {
    UIQuad q;
    Ciz_DokuDortgeni(&q, c, x, y, w, h, uv, renk);
    Render_DrawUIQuads(c->app, int32_t(doku), &q, 1, sira);
}

// The backdrop over the whole screen, then the picture over its 7200 x 4320 units.
static void ciz(const Cizim* c) {
    float s = c->olcek > 0 ? c->olcek : 1.0f;
    static const float ARKA[4] = {0.09f, 0.12f, 0.12f, 1.0f};
    static const float BEYAZ[4] = {1, 1, 1, 1};
    Ciz_Dortgen(c, -c->ox / s, -c->oy / s, float(Screen_Width(c->app)) / s, float(Screen_Height(c->app)) / s, ARKA, 0);
    doku_ciz(c, g_doku, -3600.0f, -2160.0f, 7200.0f, 4320.0f, TAM_UV, BEYAZ, 1);
}

// Builds the picture into the texture (a new one, or the context's old one
// refilled); 0 when the work set could not be had.
static int kur(App* app, const KuralDurum* g) {
    DunyaTaslak t;
    bool var = !g_bellek_hatasi && Taslak_Ayir(&t);
    if (var && !Yerlesim_Olcu(g)) {
        Taslak_Birak(&t);
        var = false;
    }
    if (!var) return 0;
    auto bas = std::chrono::steady_clock::now();
    if (g_yalin)
        memset(t.resim, 0, size_t(DUNYA_EN) * DUNYA_BOY * 4);
    else
        Dunya_Uret(&t, g);
    int en = 0, boy = 0;
    bool eski = g_doku && g_app == app && Texture_Size(app, g_doku, &en, &boy) && en == DUNYA_EN && boy == DUNYA_BOY;
    if (!(eski && Texture_SetPixels(app, g_doku, DUNYA_EN, DUNYA_BOY, t.resim))) {
        uint32_t yeni = Texture_Create(app, DUNYA_EN, DUNYA_BOY, t.resim, GPU_FILTER_POINT);
        // A texture that cannot be made keeps this context's previous picture, if any.
        if (yeni) g_doku = yeni;
    }
    if (!g_tas || g_app != app) {
        uint8_t disk[TAS_KENAR * TAS_KENAR * 4];
        Dunya_TasDiski(disk);
        g_tas = Texture_CreateEx(app, TAS_KENAR, TAS_KENAR, disk, GPU_FILTER_POINT, 0);
    }
    g_app = app;
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - bas).count();
    KST_Log(KST_LOG_INFO, "Masa: dünya kuruldu (%dx%d, %d nesne, %.0f ms)", DUNYA_EN, DUNYA_BOY, t.nesne_sayisi, ms);
    Taslak_Birak(&t);
    return 1;
}

void Dunya_Zemin(const Cizim* c, MasaDurumu* masa) {
    if (!c || !c->app || !masa) return;
    App* app = c->app;
    if (g_basarisiz) {
        g_etkin = g_doku != 0 && g_app == app;
        if (g_etkin) ciz(c);
        return;
    }
    const KuralDurum* g = &masa->gorus;
    int32_t harita = g->ayar.harita, kisa = g->ayar.tahta_varyant;
    if (g_doku && g_app == app && harita == g_harita && kisa == g_kisa) {
        g_etkin = 1;
        ciz(c);
        return;
    }
    g_harita = harita;
    g_kisa = kisa;
    if (g_app != app) g_doku = 0;  // another context's id means nothing here
    kur(app, g);
    if (g_doku && g_app == app) {
        g_etkin = 1;
        ciz(c);
        return;
    }
    g_basarisiz = 1;
    KST_Log(KST_LOG_WARNING, "Masa: dünya kurulamadı (bellek ya da doku); boyalı tahta");
}

// ---------------------------------------------------------------- square markers

void Dunya_Kare(const Cizim* c, MasaDurumu* masa, int32_t kare, int32_t tur, int ustunde) {
    if (kare < 0 || kare >= KURAL_AZAMI_KARE) return;
    const KuralDurum* g = &masa->gorus;
    const KuralTahtaKaresi* tk = Kural_TahtaKare(g, kare);
    const YerKare* k = Yerlesim_Kare(g, kare);
    if (!tk || !k) return;
    float x = k->x, y = k->y, r = Dunya_PlakaR(g, kare), t = gecen_sn(c), dt = kare_suresi(c);
    float renk[4], tmp[4], acik[4];
    static const float BEYAZ[4] = {1, 1, 1, 1};
    Renk_Kare(renk, tur);

    float& p = masa->kare_nabzi[kare];
    if (p > 0) {
        p = std::max(0.0f, p - dt / 0.45f);
        if (p > 0) {
            float rr = (1 - p) * 26 + 6 + r;
            Renk_Karisim(acik, renk, BEYAZ, 0.4f);
            acik[3] = p;
            Ciz_Halka(c, x, y, rr, rr, acik, 10);
        }
    }
    if (ustunde) Ciz_Halka(c, x, y, 6 + r, 6 + r, Renk_Saydam(tmp, RENK_ALTIN, 0.95f), 14);
    if (tur == KURAL_KARE_BOS) return;

    bool merkez = tk->kat == 3;
    float dalga = std::sin(2.4f * t + float(kare));
    if ((tur == KURAL_KARE_HAZINE || merkez) && tur != KURAL_KARE_BEKCI) {
        const float ISIK[4] = {1.0f, 0.7f, 0.32f, 0.3f + 0.1f * dalga};
        Ciz_Parilti(c, x, y, 2.6f * r, 2.6f * r, ISIK, 10);
    } else if (tur == KURAL_KARE_BEKCI) {
        memcpy(tmp, renk, sizeof tmp);
        tmp[3] = 0.2f + 0.1f * dalga;
        Ciz_Parilti(c, x, y, 2.6f * r, 2.6f * r, tmp, 10);
    }

    float disk[4];
    if (tur == KURAL_KARE_SISLI) {
        const float SIS[4] = {0.34f, 0.36f, 0.42f, 1.0f};
        memcpy(disk, SIS, sizeof disk);
    } else {
        Renk_Koyu(disk, renk, 0.88f);
    }
    float m = (merkez ? 0.78f : 0.74f) * r;
    bool tas = g_tas && g_app == c->app;
    if (tas) doku_ciz(c, g_tas, x - m, y - m, 2 * m, 2 * m, TAM_UV, disk, 11);

    int simge = Simge_Kare(tur);
    if (simge >= 0) {
        if (tur == KURAL_KARE_SISLI)
            Simge_Ciz(c, simge, x, y, m, Renk_Saydam(tmp, BEYAZ, 0.7f), 13);
        else
            Simge_Ciz(c, simge, x, y, 1.25f * m, BEYAZ, 13);
    }

    // The viewing seat's traps on this square: a small disc in the owner's colour.
    int n = std::min<int>(g->tuzak_sayisi, KURAL_AZAMI_TUZAK);
    for (int i = 0; i < n; i++) {
        if (g->tuzak[i].konum.kare != kare) continue;
        float tr = 0.36f * r, tx = x + 0.72f * r, ty = y - 0.72f * r;
        if (tas) doku_ciz(c, g_tas, tx - tr, ty - tr, 2 * tr, 2 * tr, TAM_UV, Renk_Oyuncu(tmp, g->tuzak[i].sahip), 14);
        Simge_Ciz(c, 6, tx, ty, 1.5f * tr, BEYAZ, 15);
    }
}

// ---------------------------------------------------------------- target ring

void Dunya_Hedef(const Cizim* c, const float kare_dortgeni[4], float plaka_r, const float renk[4], float pay,
                 float saydamlik) {
    float R = plaka_r + pay;
    if (!(R > 0)) return;
    float cx = std::floor(kare_dortgeni[0] / 3.0f) * 3.0f, cy = std::floor(kare_dortgeni[1] / 3.0f) * 3.0f;
    float r[4] = {renk[0], renk[1], renk[2], saydamlik};
    float ic = R - 6.0f;
    for (float d = -R; d < R; d += 3.0f) {
        float g = d + 1.5f;
        float l = std::floor(std::sqrt(std::max(R * R - g * g, 0.0f)) / 3.0f) * 3.0f;
        if (!(l > 0)) continue;
        float o = l;
        if (ic > std::fabs(g)) o = l - std::ceil(std::sqrt(ic * ic - g * g) / 3.0f) * 3.0f;
        float w = std::max(o, 3.0f);
        Ciz_Dortgen(c, cx - l, cy + d, w, 3.0f, r, 14);
        Ciz_Dortgen(c, cx + l - w, cy + d, w, 3.0f, r, 14);
    }
}

// ---------------------------------------------------------------- minimap

// The map area on the canvas and the board units it shows.
static constexpr float KH_X = 1048, KH_Y = 76, KH_W = 220, KH_H = 130;
static constexpr float KH_K = 0.047826085f;  // 220 pixels for 4600 units
static constexpr float KH_YARI_EN = 2300, KH_YARI_BOY = 1359.091f;

static float harita_x(float x) { return KH_X + (x + KH_YARI_EN) * KH_K; }
static float harita_y(float y) { return KH_Y + (y + KH_YARI_BOY) * KH_K; }

static void koltuk_noktasi(const Cizim* c, float x, float y, float ic, const float renk[4]) {
    float dis = ic + 1.5f;
    Ciz_Daire(c, x, y, dis, dis, RENK_KOYU, 64);
    Ciz_Daire(c, x, y, ic, ic, renk, 65);
}

void Dunya_Harita(MasaDurumu* masa, const Cizim* c) {
    if (!masa || !c || !c->app || !g_doku || !g_etkin || g_app != c->app) return;
    float tmp[4];
    Arayuz_Alan(masa, 1045, 73, 226, 136);
    Ciz_Dortgen(c, 1045, 73, 226, 136, Renk_Saydam(tmp, RENK_KOYU, 0.9f), 60);
    static const float UV[4] = {0.180556f, 0.185396f, 0.638889f, 0.629209f};
    static const float SOLUK[4] = {0.92f, 0.92f, 0.92f, 1.0f};
    doku_ciz(c, g_doku, KH_X, KH_Y, KH_W, KH_H, UV, SOLUK, 61);
    Ciz_Cerceve(c, 1047, 75, 222, 132, 1, Renk_Saydam(tmp, RENK_SOLUK, 0.6f), 62);

    // The part of the board the camera shows, clipped to the map.
    float z = masa->kamera_olcek;
    if (z > 0) {
        float cx = masa->kamera_merkez[0], cy = masa->kamera_merkez[1];
        float x0 = harita_x(cx - 640 / z), y0 = harita_y(cy - 310 / z);
        float x1 = x0 + 1280 / z * KH_K, y1 = y0 + 720 / z * KH_K;
        x0 = std::max(x0, KH_X);
        y0 = std::max(y0, KH_Y);
        x1 = std::min(x1, KH_X + KH_W);
        y1 = std::min(y1, KH_Y + KH_H);
        if (x1 > x0 && y1 > y0) Ciz_Cerceve(c, x0, y0, x1 - x0, y1 - y0, 1, Renk_Saydam(tmp, RENK_YAZI, 0.85f), 63);
    }

    // Every seat in play as a dot; the seat to move last, pulsing.
    const KuralDurum* g = &masa->gorus;
    int n = std::min<int>(g->oyuncu_sayisi, MASA_KOLTUK), sira = g->sira;
    for (int k = 0; k < n; k++) {
        if (k == sira || g->oyuncu[k].durum == KURAL_ELENDI) continue;
        const Figur* f = &masa->figurler[k];
        koltuk_noktasi(c, harita_x(f->x), harita_y(f->y), 4, Renk_Oyuncu(tmp, k));
    }
    if (sira >= 0 && sira < n && g->oyuncu[sira].durum != KURAL_ELENDI) {
        const Figur* f = &masa->figurler[sira];
        koltuk_noktasi(c, harita_x(f->x), harita_y(f->y), 5 + std::sin(5 * gecen_sn(c)), Renk_Oyuncu(tmp, sira));
    }

    App* app = c->app;
    int basildi = 0;
    if (Ciz_Ustunde(c, KH_X, KH_Y, KH_W, KH_H)) {
        Ciz_Ipucu(c, "Küçük harita: tıkla ya da sürükle, kamera oraya gider. F: sıradakine dön, Tab: bütün harita.");
        basildi = Input_MouseButtonPressed(app, FARE_SOL) != 0;
        if (basildi) g_kh_surukle = 1;
    }
    // A press whose release came within the same frame still moves the
    // camera once: at a low frame rate a click fits in one frame.
    int basili = Input_MouseButtonDown(app, FARE_SOL) != 0;
    int tasi = g_kh_surukle && (basili || basildi);
    if (!basili) g_kh_surukle = 0;
    if (!tasi) return;
    // The pointer, held inside the map, picks the camera's centre.
    float px = std::clamp(c->fare_x, KH_X, KH_X + KH_W), py = std::clamp(c->fare_y, KH_Y, KH_Y + KH_H);
    masa->kamera_merkez[0] = (px - KH_X) / KH_K - KH_YARI_EN;
    masa->kamera_merkez[1] = (py - KH_Y) / KH_K - KH_YARI_BOY;
    masa->kamera_serbest = 1;
    masa->kamera_capa = 0;
    if (masa->kamera_kademe == 2) masa->kamera_kademe = masa->kamera_onceki;
}
