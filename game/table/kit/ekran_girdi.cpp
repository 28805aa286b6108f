// Menu input: confirm and back keys, one-step axes from keys, pad buttons and
// sticks with edge detection, and a list selection that keys, pads and the
// mouse share.

#include "core/input/input.h"
#include "game/table/kit/ekran.h"
#include "render/render.h"

enum { PAD_SAYISI = 4 };

// Scancodes of the keys the menus read.
enum {
    TUS_A = 4, TUS_D = 7, TUS_S = 22, TUS_W = 26, TUS_1 = 30, TUS_ENTER = 40, TUS_ESC = 41, TUS_BOSLUK = 44,
    TUS_SAG = 79, TUS_SOL = 80, TUS_ASAGI = 81, TUS_YUKARI = 82, TUS_KP_ENTER = 88,
};

static int PadSayisi(App* app) {
    int n = Input_GamepadCount(app);
    return n < PAD_SAYISI ? n : PAD_SAYISI;
}

static int32_t PadDugmesiBasildi(App* app, int dugme) {
    for (int p = 0; p < PadSayisi(app); p++)
        if (Input_GamepadButtonPressed(app, p, dugme)) return 1;
    return 0;
}

int32_t Ekran_YaziOnay(App* app) {
    if (Input_KeyPressed(app, TUS_ENTER) || Input_KeyPressed(app, TUS_KP_ENTER)) return 1;
    return PadDugmesiBasildi(app, INPUT_PAD_SOUTH);
}

int32_t Ekran_Onay(App* app) { return Input_KeyPressed(app, TUS_BOSLUK) || Ekran_YaziOnay(app); }

int32_t Ekran_Geri(App* app) {
    if (Input_KeyPressed(app, TUS_ESC)) return 1;
    return PadDugmesiBasildi(app, INPUT_PAD_EAST);
}

// `yon` turns the pad's axis into the menu's direction: the engine's vertical
// axes are positive upwards, a menu's list steps forwards downwards.
static int32_t YonluEksen(App* app, int32_t eksi1, int32_t eksi2, int32_t arti1, int32_t arti2, int32_t eksi_dugme,
                          int32_t arti_dugme, int32_t eksen, float yon, float* durum) {
    int32_t adim = 0;
    if (Input_KeyPressed(app, arti1) || Input_KeyPressed(app, arti2))
        adim = 1;
    else if (Input_KeyPressed(app, eksi1) || Input_KeyPressed(app, eksi2))
        adim = -1;
    // Pads come last and later pads win, so a pad's button beats a key.
    for (int p = 0; p < PadSayisi(app); p++) {
        float v = yon * Input_GamepadAxis(app, p, eksen);
        float onceki = durum ? durum[p] : 0.0f;
        if (Input_GamepadButtonPressed(app, p, eksi_dugme)) {
            adim = -1;
        } else if (v < -0.5f) {
            if (Input_GamepadButtonPressed(app, p, arti_dugme))
                adim = 1;
            else if (onceki >= -0.5f)
                adim = -1;  // the stick just crossed; holding it steps no further
        } else if (Input_GamepadButtonPressed(app, p, arti_dugme) || (v > 0.5f && onceki <= 0.5f)) {
            adim = 1;
        }
        if (durum) durum[p] = v;
    }
    return adim;
}

int32_t Eksen(App* app, int32_t eksi1, int32_t eksi2, int32_t arti1, int32_t arti2, int32_t eksi_dugme,
              int32_t arti_dugme, int32_t eksen, float* durum) {
    return YonluEksen(app, eksi1, eksi2, arti1, arti2, eksi_dugme, arti_dugme, eksen, 1.0f, durum);
}

int32_t Ekran_Yatay(App* app, float* eksen_durumu) {
    return Eksen(app, TUS_SOL, TUS_A, TUS_SAG, TUS_D, INPUT_PAD_DPAD_LEFT, INPUT_PAD_DPAD_RIGHT, INPUT_PAD_AXIS_LEFT_X,
                 eksen_durumu);
}

// Pushing the stick down steps like the Down key.
int32_t Ekran_Dikey(App* app, float* eksen_durumu) {
    return YonluEksen(app, TUS_YUKARI, TUS_W, TUS_ASAGI, TUS_S, INPUT_PAD_DPAD_UP, INPUT_PAD_DPAD_DOWN,
                      INPUT_PAD_AXIS_LEFT_Y, -1.0f, eksen_durumu ? eksen_durumu + PAD_SAYISI : nullptr);
}

int32_t Ekran_Secim(App* app, float* eksen_durumu, const float* dortgenler, int32_t sayi, int32_t* secili,
                    int32_t bayraklar, int32_t engelli) {
    if (!eksen_durumu || !secili) return -1;
    // Read even when blocked, so the stick's edge state stays current.
    int32_t adim = (bayraklar & EKRAN_SECIM_YATAY) ? Ekran_Yatay(app, eksen_durumu) : Ekran_Dikey(app, eksen_durumu);
    if (engelli || sayi <= 0) return -1;
    if (*secili < 0 || *secili >= sayi) *secili = 0;
    if (bayraklar & EKRAN_SECIM_RAKAMLAR) {
        for (int32_t i = 0; i < 9 && i < sayi; i++) {
            if (Input_KeyPressed(app, TUS_1 + i)) {
                *secili = i;
                return i;
            }
        }
    }
    if (adim > 0) *secili = (*secili + 1) % sayi;
    if (adim < 0) *secili = (*secili + sayi - 1) % sayi;
    if (dortgenler) {
        for (int32_t i = 0; i < sayi; i++) {
            const float* r = dortgenler + 4 * i;
            if (!Ekran_FareIcinde(app, r[0], r[1], r[2], r[3])) continue;
            if (Input_MouseButtonPressed(app, 1)) {
                *secili = i;
                return i;
            }
            if (Ekran_FareKipirdadi(app)) *secili = i;
            break;
        }
    }
    return Ekran_Onay(app) ? *secili : -1;
}

int32_t Ekran_FareIcinde(App* app, float x, float y, float w, float h) {
    InputVec2 m = Input_MousePosition(app);
    return m.x >= x && m.x <= x + w && m.y >= y && m.y <= y + h;
}

int32_t Ekran_FareKipirdadi(App* app) {
    InputVec2 d = Input_MouseDelta(app);
    return d.x != 0.0f || d.y != 0.0f;
}

float Ekran_Olcek(App* app, float tasarim_boyu) {
    if (!(tasarim_boyu > 0.0f)) tasarim_boyu = 720.0f;
    int h = Screen_Height(app);
    if (h < 1) return 1.0f;
    return (float)h / tasarim_boyu;
}
