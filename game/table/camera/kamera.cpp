// The table camera: zoom steps on whole screen pixels, following the seat to
// act, framing the arrivals or the whole board, wheel zoom anchored at the
// pointer, dragging and tapping.
#include "game/table/camera/kamera.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/input/input.h"
#include "game/table/arrivals/varis_kutusu.h"
#include "game/table/board/yerlesim.h"
#include "game/table/figures/figur.h"
#include "game/table/kit/cizim.h"
#include "game/table/masa.h"

// The camera centre lands on this virtual point.
static const float MERKEZ_X = 640.0f, MERKEZ_Y = 310.0f;
// The grown box is also the range the camera centre is clamped to at the end of every update, even
// while dragging.
static const float PAY = 70.0f;         // board bounds grow by this much on every side
static const float TIK_PAYI = 5.0f;     // a press that moves further is a drag
// Used for the panel height E whenever panel_yuksekligi is zero or negative.
static const float PANEL_VARSAYILAN = 544.0f;

// Indexes kamera_kademeleri from the closest zoom (0) to the whole board (2), so a wheel notch up
// subtracts one and down adds one.
enum { KADEME_YAKIN = 0, KADEME_ORTA = 1, KADEME_TAHTA = 2 };
enum { FARE_SOL = 1, FARE_ORTA = 2, FARE_SAG = 3 };
enum { TUS_F = 9, TUS_TAB = 43 };

// Zeroing kamera_kurulu with the rest makes the next Kamera_Guncelle redo the first-frame setup;
// this byte range only works while those members stay declared together in that order.
void Kamera_Sifirla(MasaDurumu* m) {
    // The camera's members lie together, from kamera_kurulu to kamera_tik.
    const size_t bas = offsetof(MasaDurumu, kamera_kurulu);
    memset(reinterpret_cast<char*>(m) + bas, 0, offsetof(MasaDurumu, kamera_tik) + sizeof m->kamera_tik - bas);
}

// Each returned zoom times k is a whole number of screen pixels per art pixel. For scale 1.5, k is
// 4.5, the middle zoom is 3/4.5 = 0.667 and the near zoom is max(3+1, round(4.05)) / 4.5 = 0.889.
// The +1 keeps the near step at least one pixel above the middle one.
float Kamera_PikselKademeleri(float olcek, float* orta, float* yakin) {
    // Written as a negated comparison so a NaN scale also takes the default steps.
    if (!(olcek > 0.0f)) {
        *orta = 2.0f / 3.0f;
        *yakin = 1.0f;
        return *yakin;
    }
    // Board art is drawn at three screen pixels per art pixel at zoom 1.
    float k = 3 * olcek;
    *orta = fmaxf(roundf(2.0f / 3.0f * k), 1.0f) / k;
    *yakin = fmaxf(*orta * k + 1, roundf(0.9f * k)) / k;
    return *yakin;
}

// A board point b lands at virtual MERKEZ + (b - centre) * z, and the pointer is mapped back the
// same way. With centre (100, 50) and z 0.5, a pointer at virtual x 740 reads as board x 300.
int Kamera_Cizimi(const MasaDurumu* m, const Cizim* ekran, Cizim* tahta) {
    float z = m->kamera_olcek > 0.0f ? m->kamera_olcek : 1.0f;
    float cx = m->kamera_merkez[0], cy = m->kamera_merkez[1];
    *tahta = *ekran;
    tahta->olcek = ekran->olcek * z;
    tahta->ox = (MERKEZ_X - cx * z) * ekran->olcek + ekran->ox;
    tahta->oy = (MERKEZ_Y - cy * z) * ekran->olcek + ekran->oy;
    tahta->fare_x = (ekran->fare_x - MERKEZ_X) / z + cx;
    tahta->fare_y = (ekran->fare_y - MERKEZ_Y) / z + cy;
    tahta->tik = m->kamera_tik;
    return m->kamera_tik;
}

// Once the match is over no seat is followed, which also releases a freed camera on that change.
static int sira_koltugu(const MasaDurumu* m) {
    return m->durum.evre == KURAL_EVRE_BITTI ? -1 : int(m->durum.sira);
}

// Steps outside 0..2 are ignored, so the wheel past either end does nothing. kamera_onceki keeps
// the last non-board step for Tab to return to.
static void kademeye_gec(MasaDurumu* m, int kademe, float px, float py) {
    if (kademe < KADEME_YAKIN || kademe > KADEME_TAHTA) return;
    m->kamera_kademe = kademe;
    if (kademe == KADEME_TAHTA) {
        m->kamera_serbest = 0;
        m->kamera_capa = 0;
        return;
    }
    m->kamera_onceki = kademe;
    // The anchor is only needed once the user has freed the camera; otherwise the centre eases to
    // its target anyway. Slots 0 and 1 hold the virtual pointer, slots 2 and 3 the board point
    // under it at the current zoom.
    if (m->kamera_serbest) {
        // Keep the board point under the pointer where it is while zooming.
        float z = m->kamera_olcek;
        m->kamera_capa = 1;
        m->kamera_capa_noktasi[0] = px;
        m->kamera_capa_noktasi[1] = py;
        m->kamera_capa_noktasi[2] = (px - MERKEZ_X) / z + m->kamera_merkez[0];
        m->kamera_capa_noktasi[3] = (py - MERKEZ_Y) / z + m->kamera_merkez[1];
    }
}

// Tab enters the whole-board step and remembers the current one; Tab or F at the whole-board step
// goes back. F at any other step only clears the free and anchored state, which re-centres the
// camera.
static void tuslar(MasaDurumu* m, App* app) {
    int tab = Input_KeyPressed(app, TUS_TAB), f = Input_KeyPressed(app, TUS_F);
    if (!tab && !f) return;
    if (tab && m->kamera_kademe != KADEME_TAHTA) {
        m->kamera_onceki = m->kamera_kademe;
        m->kamera_kademe = KADEME_TAHTA;
    } else if (m->kamera_kademe == KADEME_TAHTA) {
        m->kamera_kademe = m->kamera_onceki;
    }
    m->kamera_serbest = 0;
    m->kamera_capa = 0;
}

// Right or middle starts a drag at once; left starts a possible tap that becomes a drag after
// moving more than TIK_PAYI virtual units. A tap needs release without dragging, within that
// distance and not blocked.
static void fare(MasaDurumu* m, App* app, float px, float py, int engel) {
    if (!m->kamera_basildi && !engel) {
        if (Input_MouseButtonPressed(app, FARE_SAG) || Input_MouseButtonPressed(app, FARE_ORTA)) {
            m->kamera_basildi = 1;
            m->kamera_surukle = 1;
        } else if (Input_MouseButtonPressed(app, FARE_SOL)) {
            m->kamera_basildi = 1;
            m->kamera_surukle = 0;
        }
        if (m->kamera_basildi) {
            m->kamera_basma_yeri[0] = px;
            m->kamera_basma_yeri[1] = py;
            m->kamera_son_fare[0] = px;
            m->kamera_son_fare[1] = py;
        }
    }
    if (!m->kamera_basildi) return;
    int tutuluyor = Input_MouseButtonDown(app, FARE_SOL) || Input_MouseButtonDown(app, FARE_ORTA) ||
                    Input_MouseButtonDown(app, FARE_SAG);
    float dx = px - m->kamera_basma_yeri[0], dy = py - m->kamera_basma_yeri[1];
    int uzak = dx * dx + dy * dy > TIK_PAYI * TIK_PAYI;
    if (tutuluyor) {
        if (m->kamera_surukle) {
            // The board follows the pointer.
            float z = m->kamera_olcek > 0.0f ? m->kamera_olcek : 1.0f;
            // The virtual pointer delta is divided by the zoom to give board units; subtracting it
            // moves the board with the pointer.
            m->kamera_merkez[0] -= (px - m->kamera_son_fare[0]) / z;
            m->kamera_merkez[1] -= (py - m->kamera_son_fare[1]) / z;
            m->kamera_serbest = 1;
            m->kamera_capa = 0;
        } else if (uzak) {
            m->kamera_surukle = 1;
        }
        return;
    }
    if (!m->kamera_surukle && !uzak && !engel) m->kamera_tik = 1;
    m->kamera_basildi = 0;
    m->kamera_surukle = 0;
}

// While dragging or freed, or with no arrival box, the step's zoom stands. Otherwise the box plus
// margins must fit E - 72 high and 770 wide. A 1000-unit-wide box gives J = 770/1080 = 0.713; at
// step zoom 1 with k 3 that is floor(2.14) = 2, so zoom 2/3 keeps whole pixels.
static float hedef_olcek(const MasaDurumu* m, float k, float E) {
    float z = m->kamera_kademeleri[m->kamera_kademe];
    if ((m->kamera_basildi && m->kamera_surukle) || m->kamera_serbest) return z;
    if (m->kamera_kademe == KADEME_TAHTA) return m->kamera_kademeleri[KADEME_TAHTA];
    float x0, y0, x1, y1;
    if (!Varis_Kutusu(m, &x0, &y0, &x1, &y1)) return z;
    // Every choice must fit between the top strip and the panels.
    float J = fminf((E - 72) / (y1 - y0 + 80), 770 / (x1 - x0 + 80));
    if (!(z > J)) return z;
    // The tiny addition keeps a J*k that float error left just under a whole number from dropping
    // a step; under one pixel the exact fit J is used.
    float adim = k > 0.0f ? floorf(J * k + 0.0001f) : 0.0f;
    return adim >= 1.0f ? adim / k : J;
}

// Order matters: the tap is cleared before the mouse can set it, so it lives for one frame and
// Kamera_Cizimi reads it afterwards; the pointer is recorded after fare so the next drag delta
// starts here.
void Kamera_Guncelle(MasaDurumu* m, const Cizim* ekran, int arayuz_ustunde, float dt) {
    if (!m || !ekran) return;
    App* app = ekran->app;
    float s = ekran->olcek;
    float E = m->panel_yuksekligi > 0.0f ? m->panel_yuksekligi : PANEL_VARSAYILAN;
    float bx, by, bw, bh;
    Yerlesim_Sinirlar(&m->gorus, &bx, &by, &bw, &bh);
    const float P[4] = {bx - PAY, by - PAY, bw + 2 * PAY, bh + 2 * PAY};
    const float P_orta[2] = {P[0] + P[2] / 2, P[1] + P[3] / 2};

    float orta, yakin;
    Kamera_PikselKademeleri(s, &orta, &yakin);
    float k = s > 0.0f ? 3 * s : 0.0f;
    m->kamera_kademeleri[KADEME_YAKIN] = yakin;
    m->kamera_kademeleri[KADEME_ORTA] = orta;
    // Fits the grown board into 1248 by 468 virtual units, never closer than the middle step. A
    // board 1000 by 300 gives min(2/3, 1.064, 1.095) = 2/3.
    m->kamera_kademeleri[KADEME_TAHTA] = fminf(orta, fminf(468 / (bh + 140), 1248 / (bw + 140)));
    m->kamera_tik = 0;

    int sira = sira_koltugu(m);
    if (!m->kamera_kurulu) {
        m->kamera_kurulu = 1;
        // Starting at the whole-board zoom makes the opening ease in toward the chosen step.
        m->kamera_olcek = m->kamera_kademeleri[KADEME_TAHTA];
        m->kamera_merkez[0] = P_orta[0];
        m->kamera_merkez[1] = P_orta[1];
        // kamera_baslangic picks a {step, previous} pair; values above 3 use the first row.
        static const int kBaslangic[4][2] = {{1, 1}, {0, 0}, {1, 1}, {2, 1}};
        int b = m->kamera_baslangic <= 3 ? m->kamera_baslangic : 0;
        m->kamera_kademe = kBaslangic[b][0];
        m->kamera_onceki = kBaslangic[b][1];
        m->kamera_takip = sira;
        m->kamera_serbest = 0;
    } else if (sira != m->kamera_takip) {
        m->kamera_takip = sira;
        m->kamera_serbest = 0;
    }

    float px = ekran->fare_x, py = ekran->fare_y;
    // Blocking stops new presses and the wheel, but fare still sees the release, so a drag that
    // leaves the window or crosses a panel still ends.
    int engel = !app || !Input_MouseInWindow(app) || arayuz_ustunde || m->faresiz;
    if (app && !engel) {
        m->kamera_teker += Input_MouseWheel(app);
        // A whole notch up steps closer, down steps farther.
        int adim = m->kamera_teker >= 1.0f ? -1 : m->kamera_teker <= -1.0f ? 1 : 0;
        if (adim) {
            m->kamera_teker = 0;
            kademeye_gec(m, m->kamera_kademe + adim, px, py);
        }
    }
    if (app) {
        tuslar(m, app);
        fare(m, app, px, py, engel);
    }
    m->kamera_son_fare[0] = px;
    m->kamera_son_fare[1] = py;

    // Zoom: an exponential approach in log space, snapping when close.
    float hedef = fmaxf(hedef_olcek(m, k, E), 0.1f);
    float z = m->kamera_olcek > 0.0f ? m->kamera_olcek : hedef;
    // Moves 1 - e^(-7 dt) of the log distance each frame, about 11% at 60 frames per second, so
    // the speed does not depend on frame rate. The 0.1 floor keeps the logarithm defined.
    z = expf(logf(z) + (logf(hedef) - logf(z)) * (1 - expf(-7 * dt)));
    int vardi = fabsf(z - hedef) < 0.001f;
    if (vardi) z = hedef;
    m->kamera_olcek = z;
    if (m->kamera_capa) {
        // The anchored board point stays under the pointer, also on the frame that arrives.
        m->kamera_merkez[0] = m->kamera_capa_noktasi[2] - (m->kamera_capa_noktasi[0] - MERKEZ_X) / z;
        m->kamera_merkez[1] = m->kamera_capa_noktasi[3] - (m->kamera_capa_noktasi[1] - MERKEZ_Y) / z;
        if (vardi) m->kamera_capa = 0;
    }

    // Centre: the whole board, the arrivals, or the followed figure.
    int surukleniyor = m->kamera_basildi && m->kamera_surukle;
    if (!surukleniyor && !m->kamera_serbest && !m->kamera_capa) {
        float hx = m->kamera_merkez[0], hy = m->kamera_merkez[1];
        float x0, y0, x1, y1;
        int t = m->kamera_takip;
        if (m->kamera_kademe == KADEME_TAHTA) {
            hx = P_orta[0];
            hy = P_orta[1];
        } else if (Varis_Kutusu(m, &x0, &y0, &x1, &y1)) {
            // Puts the box's middle at virtual x 635 and at virtual y (E + 72) / 2, the midpoint
            // between the top strip and the panel; E 544 gives y 308.
            hx = (x0 + x1) / 2 + 5 / z;
            hy = (y0 + y1) / 2 - ((E + 72) / 2 - MERKEZ_Y) / z;
        } else if (t >= 0 && t < MASA_KOLTUK && m->figurler[t].kuruldu) {
            // The figure's middle, half its top height above the feet, lands at virtual y S, which
            // is never below 310.
            float S = E > 0.0f ? fminf((E + 76) / 2, MERKEZ_Y) : MERKEZ_Y;
            hx = m->figurler[t].x;
            hy = m->figurler[t].y - Tahta_FigurTepesi(m, s * z, t) / 2 + (MERKEZ_Y - S) / z;
        }
        // The centre covers 1 - e^(-5 dt) of the way each frame.
        float a = 1 - expf(-5 * dt);
        m->kamera_merkez[0] += (hx - m->kamera_merkez[0]) * a;
        m->kamera_merkez[1] += (hy - m->kamera_merkez[1]) * a;
    }
    m->kamera_merkez[0] = fminf(fmaxf(m->kamera_merkez[0], P[0]), P[0] + P[2]);
    m->kamera_merkez[1] = fminf(fmaxf(m->kamera_merkez[1], P[1]), P[1] + P[3]);
}
