// Floating texts over the figures: each rises and fades over 1.15 s; a text
// that would overlap another one still rising over a nearby figure is lifted
// by a line until it no longer meets it at any moment of their flights.
#include <cmath>

#include "game/table/frame/oyun_karesi.h"
#include "game/table/masa.h"
#include "game/table/camera/kamera.h"
#include "game/table/figures/figur.h"

// The full height, in board units at zoom 1, that a text has risen once its age reaches UCAN_OMUR.
static const float kYukselis = 30.0f;
static const float kOlcumBoyu = 18.75f;
static const float kYaziBoyu = 15.0f;
static const float kSatirAraligi = 19.0f;
static const float kCarpisma = 18.0f;
static const int32_t kKatman = 176;

// Ease-out cubic rise: p = age / 1.15, capped at 1, and the rise is (1 − (1 − p)³) × 30. At age
// 0.575 s, p = 0.5 and q³ = 0.125, so the rise is 26.25. A negative age gives 0.
float Ucan_Yukselis(float yas) {
    if (yas < 0) return 0;
    float p = yas / UCAN_OMUR;
    if (p > 1) p = 1;
    float q = 1 - p;
    return (1 - q * q * q) * kYukselis;
}

// Whether u (offset `kayma`) meets r at any moment left of r's flight.
static int carpisir(const UcanYazi* u, float kayma, const UcanYazi* r, float Y) {
    // Samples in 0.05 s steps until r's flight ends. The gap between the two figures' heights is
    // divided by Y, which brings it into the same units as the rises and offsets. A difference
    // under kCarpisma counts as a meet.
    for (float t = 0; r->yas + t < UCAN_OMUR; t += 0.05f) {
        float fark = Ucan_Yukselis(u->yas + t) + kayma + (r->y - u->y) / Y - (Ucan_Yukselis(r->yas + t) + r->kayma);
        if (std::fabs(fark) < kCarpisma) return 1;
    }
    return 0;
}

// Anchors to the figure and measures the text at kOlcumBoyu, then lifts by 19 for each try that
// collides. After 24 tries the offset stays at most 456.
static void yerlestir(MasaDurumu* m, UcanYazi* u, const Cizim* tahta, float Y) {
    const Figur* f = &m->figurler[u->koltuk];
    u->x = f->x;
    u->y = f->y;
    u->genislik = Ciz_YaziEni(tahta, 1, u->metin, kOlcumBoyu);
    u->kayma = 0;
    for (int deneme = 0; deneme < 24; deneme++) {
        int carpti = 0;
        for (const UcanYazi& r : m->ucanlar) {
            if (&r == u || !r.etkin || !r.yerlesti || r.yas >= UCAN_OMUR) continue;
            // Texts whose centres lie farther apart than half their summed widths plus 6, scaled
            // by Y, cannot overlap sideways.
            if (std::fabs(r.x - u->x) >= ((u->genislik + r.genislik) / 2 + 6) * Y) continue;
            if (carpisir(u, u->kayma, &r, Y)) {
                carpti = 1;
                break;
            }
        }
        if (!carpti) break;
        u->kayma += kSatirAraligi;
    }
    // Set even when every try collided, so each text is placed once.
    u->yerlesti = 1;
}

void Ucanlar_Ciz(MasaDurumu* m, const Cizim* tahta, float dt) {
    float zoom = m->kamera_olcek;
    // At zoom 0.5, Y is 2. Zooms above 1 clamp Y to 1, so texts never draw below their nominal
    // size.
    float Y = zoom > 0 ? 1 / zoom : 1;
    if (Y < 1) Y = 1;
    for (UcanYazi& u : m->ucanlar) {
        if (!u.etkin) continue;
        u.yas += dt;
        // A negative age delays the text: it is neither placed nor drawn yet.
        if (u.yas < 0) continue;
        if (u.koltuk < 0 || u.koltuk >= MASA_KOLTUK) {
            u.etkin = 0;
            continue;
        }
        if (!u.yerlesti) yerlestir(m, &u, tahta, Y);
        if (u.yas >= UCAN_OMUR) {
            u.etkin = 0;
            continue;
        }
        // A pop over the first 0.3 s. At p = 0.5 the size is 15 × Y × (1 + 0.5 × 1 × 0.4), which
        // is 18 when Y is 1.
        float p = u.yas / 0.3f;
        if (p > 1) p = 1;
        float boyut = kYaziBoyu * Y * (1 + (1 - p) * std::sin(p * 3.14159265f) * 1.6f * 0.25f);
        float alfa = 1;
        // Alpha falls linearly from 1 at about 0.805 s to 0 at 1.15 s.
        if (u.yas > 0.7f * UCAN_OMUR) alfa = 1 - (u.yas - 0.7f * UCAN_OMUR) / (0.3f * UCAN_OMUR);
        if (alfa < 0) alfa = 0;
        float renk[4] = {u.renk[0], u.renk[1], u.renk[2], u.renk[3] * alfa};
        const Figur* f = &m->figurler[u.koltuk];
        float tepe = Tahta_FigurTepesi(m, tahta->olcek, u.koltuk);
        float y = f->y - tepe - (10 + u.kayma + Ucan_Yukselis(u.yas)) * Y;
        Ciz_Yazi(tahta, 1, u.metin, f->x, y, boyut, renk, CIZ_ORTAYA, 0, kKatman);
    }
}
