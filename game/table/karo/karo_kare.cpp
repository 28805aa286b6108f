// The running hex tile world: figures take turns hopping along the path,
// signs flash and dip, trees sway, and the main camera frames the land,
// follows the mover or sweeps along the path.

#include <cmath>

#include "core/input/input.h"
#include "game/table/karo/karo_ic.h"
#include "render/camera/camera.h"
#include "render/components/render_components.h"
#include "render/render.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"

namespace {

constexpr float PI = 3.14159265358979f;
constexpr float PARLAMA_SN = 0.24f;   // flash of a square a figure lands on
constexpr float CARPMA_SN = 0.14f;    // squash after landing
constexpr float ZIPLAMA = 0.28f;      // height of a hop's arc
constexpr float FIGUR_OLCEK = 1.35f;

// Scancodes of the camera keys.
enum { TUS_1 = 30, TUS_2 = 31, TUS_3 = 32, TUS_BOSLUK = 44 };

// Entity 0 means none and gives null.
Transform* transform_of(App* app, Entity e) {
    return e ? static_cast<Transform*>(Component_Get(app, e, KST_TYPE_TRANSFORM)) : nullptr;
}

// Standing means the figure has an entity and no steps left.
int ayakta(const KaroFigur& f) { return f.varlik && f.kalan_adim <= 0; }

int yolda(int32_t kare, int32_t sayi) { return kare >= 0 && kare < sayi; }

// The square a figure hops towards: ahead, or back when the path ends ahead.
int32_t hedef_kare(const KaroFigur& f, int32_t sayi) {
    // At a path end this mirrors the turn that figuru_yurut makes. With 10 squares, a figure on 9
    // heading +1 targets 8.
    return yolda(f.kare + f.yon, sayi) ? f.kare + f.yon : f.kare - f.yon;
}

// parlama counts down from PARLAMA_SN, so the sine argument runs from 0 to PI. The dip peaks at
// 0.03 halfway: at t = 0.12 it is sin(PI/2) * 0.03.
float dalis(const KaroDunya* d, int32_t kare) {
    if (kare < 0 || kare >= KARO_EN_COK_KARE) return 0.0f;
    float t = d->parlama[kare];
    return t > 0.0f ? sinf((1.0f - t / PARLAMA_SN) * PI) * 0.03f : 0.0f;
}

// Tries the next three slots modulo 4 and takes the first one with an entity. If none has one,
// sira stays the same. The wait restarts either way.
void sirayi_gecir(KaroDunya* d) {
    for (int32_t i = 1; i <= 3; ++i) {
        int32_t f = (d->sira + i) % 4;
        if (d->figur[f].varlik) {
            d->sira = f;
            break;
        }
    }
    d->bekleme = d->bekleme_sn;
}

// Only the figure whose turn it is rolls, and only while standing. Bits 33..34 of the 64-bit state
// give 0..3, plus one, so a roll is 1 to 4 steps. The wait is not reset here, and zar_at keeps
// returning early while the steps run.
void zar_at(KaroDunya* d, float dt) {
    KaroFigur& m = d->figur[d->sira & 3];
    if (!ayakta(m)) return;
    d->bekleme -= dt;
    if (d->bekleme > 0.0f) return;
    d->rastgele = d->rastgele * 6364136223846793005ull + 1442695040888963407ull;
    m.kalan_adim = (int32_t)((d->rastgele >> 33) & 3) + 1;
    m.ilerleme = 0.0f;
}

void figuru_yurut(KaroDunya* d, int32_t i, float dt) {
    KaroFigur& f = d->figur[i];
    const int32_t sayi = d->harita.kare_sayisi;
    f.carpma = fmaxf(f.carpma - dt, 0.0f);
    if (f.kalan_adim <= 0) return;
    // Figures walk the path back and forth.
    if (f.ilerleme == 0.0f && !yolda(f.kare + f.yon, sayi)) f.yon = -f.yon;
    // adim_sn is floored at 0.05 s so the division stays finite. At 0.5 s and dt = 1/60, a hop
    // takes 30 frames.
    f.ilerleme += dt / fmaxf(d->adim_sn, 0.05f);
    if (f.ilerleme < 1.0f) return;
    f.kare += f.yon;
    f.kalan_adim -= 1;
    f.ilerleme = 0.0f;
    f.carpma = CARPMA_SN;
    if (yolda(f.kare, KARO_EN_COK_KARE)) d->parlama[f.kare] = PARLAMA_SN;
    // Only the figure whose turn it is passes the turn, and only when its last step lands.
    if (f.kalan_adim == 0 && i == d->sira) sirayi_gecir(d);
}

void figuru_yerlestir(App* app, KaroDunya* d, int32_t i) {
    const KaroFigur& f = d->figur[i];
    const int32_t sayi = d->harita.kare_sayisi;
    KaroNokta a = kare_ustu(&d->harita, f.kare);
    float x = a.x, y = a.y, taban = a.taban, yay = 0.0f, fr = f.ilerleme;
    int yuruyor = f.kalan_adim > 0;
    if (yuruyor) {
        KaroNokta b = kare_ustu(&d->harita, hedef_kare(f, sayi));
        // The smoothstep eases the glide: fr 0.25 gives s 0.15625, and fr 0.5 gives 0.5. The
        // parabola yay peaks at ZIPLAMA when fr is 0.5 (4 * 0.25 * 0.28).
        float s = (3.0f - 2.0f * fr) * fr * fr;
        yay = 4.0f * fr * (1.0f - fr) * ZIPLAMA;
        x = a.x + (b.x - a.x) * s;
        y = a.y + (b.y - a.y) * s;
        taban = fminf(a.taban, b.taban);
    } else {
        // Standing figures on one square step aside in figure order.
        int32_t alt = 0, ust = 0;
        for (int32_t j = 0; j < KARO_FIGUR_SAYISI; ++j) {
            if (j == i || !ayakta(d->figur[j]) || d->figur[j].kare != f.kare) continue;
            (j < i ? alt : ust) += 1;
        }
        x += 0.22f * (float)(alt - ust);
    }
    y -= dalis(d, f.kare);
    float K = 1.0f;
    // While carpma counts down, K dips to 0.88 halfway through. Mid-hop it rises to 1.1. The width
    // is divided by sqrt(K), so the figure narrows as it stretches.
    if (f.carpma > 0.0f)
        K = 1.0f - sinf(f.carpma * PI / CARPMA_SN) * 0.12f;
    else if (yuruyor)
        K = 1.0f + sinf(fr * PI) * 0.1f;
    if (Transform* t = transform_of(app, f.varlik)) {
        t->position[0] = x;
        t->position[1] = y + yay;
        // Depth comes from the cell base, not the lifted height. The small offsets (-0.012 figure,
        // -0.01 shadow, -0.004 sign) keep things that stand on the same base apart.
        t->position[2] = (taban - 0.012f) - (y + yay);
        t->scale[0] = FIGUR_OLCEK / sqrtf(K);
        t->scale[1] = FIGUR_OLCEK * K;
        t->scale[2] = 1.0f;
    }
    if (Transform* t = transform_of(app, f.golge)) {
        // The shadow shrinks to 65% at the top of the arc, where yay equals ZIPLAMA.
        float g = (1.0f - yay / ZIPLAMA * 0.35f) * FIGUR_OLCEK;
        t->position[0] = x;
        t->position[1] = y;
        t->position[2] = (taban - 0.01f) - y;
        t->scale[0] = t->scale[1] = g;
        t->scale[2] = 1.0f;
    }
}

void levhalari_guncelle(App* app, KaroDunya* d) {
    const int32_t sayi = d->harita.kare_sayisi;
    const KaroFigur& m = d->figur[d->sira & 3];
    // The highlighted square is the mover's own square while it stands and its target while it
    // hops. It is -1 when the current slot has no entity.
    int32_t parlak = -1;
    if (m.varlik) parlak = ayakta(m) ? m.kare : hedef_kare(m, sayi);
    for (int32_t j = 0; j < sayi; ++j) {
        KaroNokta n = kare_ustu(&d->harita, j);
        float y = n.y - KARO_TEPE - dalis(d, j);
        if (Transform* t = transform_of(app, d->levha[j])) {
            t->position[0] = n.x;
            t->position[1] = y;
            t->position[2] = (n.taban - 0.004f) - y;
        }
        SpriteRenderer* r = d->levha[j] ? static_cast<SpriteRenderer*>(Component_Get(app, d->levha[j], KST_TYPE_SPRITE_RENDERER)) : nullptr;
        if (!r) continue;
        int32_t simge = karo_levha_simgesi(d->harita.kare[j].tur);
        r->sprite = (uint32_t)(j == parlak ? d->levha_parlak_sprite[simge] : d->levha_sprite[simge]);
    }
}

void salla(App* app, KaroDunya* d) {
    for (int32_t i = 0; i < d->harita.nesne_sayisi; ++i) {
        int32_t tur = d->harita.nesne[i].tur;
        // Kinds 3, 4 and 7 of the object table sway, each offset in phase by 1.7 per index.
        if (tur != 3 && tur != 4 && tur != 7) continue;
        if (Transform* t = transform_of(app, d->nesne[i])) t->rotation[2] = sinf(d->saat * 1.1f + (float)i * 1.7f) * 1.2f;
    }
}

float kirp(float v, float lo, float hi) { return fminf(fmaxf(v, lo), hi); }

void kamera(App* app, KaroDunya* d, float dt) {
    Entity e = Camera_Main(app);
    Camera* cam = e ? static_cast<Camera*>(Component_Get(app, e, KST_TYPE_CAMERA)) : nullptr;
    Transform* ct = transform_of(app, e);
    if (!cam || !ct) return;
    const float* s = d->sinir;
    const int en = Screen_Width(app), boy = Screen_Height(app);
    // Falls back to a 16:9 aspect while the screen size is unknown.
    const float oran = en > 0 && boy > 0 ? (float)en / (float)boy : 1.7777778f;
    const float mx = (s[0] + s[2]) * 0.5f, my = (s[1] + s[3]) * 0.5f;
    // F is the half-size that fits the bounds (s[0], s[1] low; s[2], s[3] high) plus a 0.35
    // margin. The horizontal half-extent is divided by the aspect, and the larger of the two wins.
    const float F = fmaxf(((s[2] - s[0]) * 0.5f + 0.35f) / oran, (s[3] - s[1]) * 0.5f + 0.35f);

    if (Input_KeyPressed(app, TUS_1)) d->kamera_kipi = 0, d->elle = 0;
    if (Input_KeyPressed(app, TUS_2)) d->kamera_kipi = 1, d->elle = 0;
    if (Input_KeyPressed(app, TUS_3)) d->kamera_kipi = 2, d->elle = 0;
    if (Input_KeyPressed(app, TUS_BOSLUK)) d->kamera_kipi = d->kamera_kipi == 2 ? 0 : 2, d->elle = 0;

    const float w = Input_MouseWheel(app);
    const InputVec2 fark = Input_MouseDelta(app);
    const int basili = Input_MouseButtonDown(app, 1) || Input_MouseButtonDown(app, 3) || Input_MouseButtonDown(app, 2);
    const int surukle = basili && (fark.x != 0.0f || fark.y != 0.0f);
    // The first wheel turn or drag copies the current camera into the manual target, so taking
    // control does not jump.
    if ((w != 0.0f || surukle) && !d->elle) {
        d->elle = 1;
        d->elle_merkez[0] = d->kamera_merkez[0];
        d->elle_merkez[1] = d->kamera_merkez[1];
        d->elle_boy = d->kamera_boy;
    }
    // Each wheel notch multiplies the size by 0.85^w, kept between 1.4 and 1.15 F. One notch from
    // 4 gives 3.4.
    if (w != 0.0f) d->elle_boy = fminf(fmaxf(powf(0.85f, w) * d->elle_boy, 1.4f), 1.15f * F);
    if (surukle) {
        // p is world units per pixel, since the size is half the view height. The x movement is
        // subtracted and the y movement added.
        float p = boy > 0 ? d->kamera_boy * 2.0f / (float)boy : 0.01f;
        d->elle_merkez[0] = kirp(d->elle_merkez[0] - fark.x * p, s[0], s[2]);
        d->elle_merkez[1] = kirp(d->elle_merkez[1] + fark.y * p, s[1], s[3]);
    }

    float hx = mx, hy = my, hb = F;
    const int32_t sayi = d->harita.kare_sayisi;
    if (d->elle) {
        hx = d->elle_merkez[0], hy = d->elle_merkez[1], hb = d->elle_boy;
    } else if (d->kamera_kipi == 1) {
        hb = 2.8f;
        const KaroFigur& m = d->figur[d->sira & 3];
        if (Transform* t = m.varlik ? transform_of(app, m.varlik) : nullptr) hx = t->position[0], hy = t->position[1] + 0.35f;
    } else if (d->kamera_kipi == 2) {
        // tarama bounces between 0 and 1 at 0.06 per second, so one pass takes about 16.7 s.
        d->tarama += (float)d->tarama_yon * 0.06f * dt;
        if (d->tarama > 1.0f) d->tarama = 1.0f, d->tarama_yon = -1;
        if (d->tarama < 0.0f) d->tarama = 0.0f, d->tarama_yon = 1;
        // Maps tarama to a segment and a fraction. With 11 squares and tarama 0.55: u is 5.5, a is
        // 5, t is 0.5. Capping a at sayi - 2 keeps a + 1 on the path when tarama is 1.
        float u = (float)(sayi - 1) * d->tarama;
        int32_t a = (int32_t)floorf(u);
        if (a > sayi - 2) a = sayi - 2;
        KaroNokta p0 = kare_ustu(&d->harita, a), p1 = kare_ustu(&d->harita, a + 1);
        float t = u - (float)a;
        hx = p0.x + (p1.x - p0.x) * t;
        hy = p0.y + (p1.y - p0.y) * t + 0.3f;
        hb = 3.0f;
    }
    // When the size is not positive, including NaN, the camera snaps to the target instead of
    // easing.
    if (!(d->kamera_boy > 0.0f)) {
        d->kamera_merkez[0] = hx, d->kamera_merkez[1] = hy, d->kamera_boy = hb;
    }
    // The easing does not depend on the frame rate: k = 1 - e^(-3 dt), about 0.049 at dt = 1/60.
    const float k = 1.0f - expf(-3.0f * dt);
    d->kamera_merkez[0] += (hx - d->kamera_merkez[0]) * k;
    d->kamera_merkez[1] += (hy - d->kamera_merkez[1]) * k;
    d->kamera_boy += (hb - d->kamera_boy) * k;

    cam->orthographic = 1;
    cam->post_processing = 1;
    cam->size = d->kamera_boy;
    ct->position[0] = d->kamera_merkez[0];
    ct->position[1] = d->kamera_merkez[1];
    ct->position[2] = -10.0f;
}

}  // namespace

// Figures are moved and placed before signs and camera. The sign highlight then sees this frame's
// turn, and mode 1 follows the mover's new position.
void KaroDunya_Kare(App* app, KaroDunya* d, float dt) {
    d->saat += dt;
    // Every flash timer runs down to 0, used or not.
    for (float& t : d->parlama) t = fmaxf(t - dt, 0.0f);
    zar_at(d, dt);
    for (int32_t i = 0; i < KARO_FIGUR_SAYISI; ++i) {
        if (!d->figur[i].varlik) continue;
        figuru_yurut(d, i, dt);
        figuru_yerlestir(app, d, i);
    }
    levhalari_guncelle(app, d);
    salla(app, d);
    kamera(app, d, dt);
}
