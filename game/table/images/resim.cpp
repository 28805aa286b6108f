// The table's image set: loading the art slots, making the generated
// textures, and the queries and icon codes the drawing Parts use.
#include <cstdlib>
#include <cstring>

#include "assets/asset_database.h"
#include "core/log/log.h"
#include "game/table/images/resim_dokular.h"
#include "game/table/images/resim_ic.h"

// One set for the process. Its app field records the context that built it, and the whole set is
// zeroed on rebuild or release.
ResimSeti g_resim;

// The figure sheets of heroes 0 and 1 sit in slots 4 and 7, and their portraits in slots 2 and 5.
const char* const YOL[RESIM_SAYISI] = {
    "Assets/Art/kiyi/masa.jpg",
    "Assets/Art/piksel/simgeler.png",
    "Assets/Art/piksel/portre_nisanci.png",
    "Assets/Art/pul/pul_korsan.png",
    "Assets/Art/kahraman/nisanci.png",
    "Assets/Art/piksel/portre_dev.png",
    "Assets/Art/pul/pul_dev.png",
    "Assets/Art/kahraman/dev.png",
    "Assets/Art/piksel/kartlar.png",
    "Assets/Art/piksel/esyalar.png",
};

// Any value that atoi reads as nonzero turns grey on. An unset or non-numeric value leaves it off.
static int gri_istendi() {
    const char* d = getenv("QND_GRI");
    return d && atoi(d) != 0;
}

// A slot counts as present only with a nonzero id and a known size above 1 × 1. Otherwise its size
// stays 0 and var stays 0, so Resim_Oran never divides by zero and the draws skip the slot. The id
// is kept either way.
static void resimleri_yukle(App* app) {
    for (int i = 0; i < RESIM_SAYISI; i++) {
        uint32_t id = Texture_Load(app, YOL[i]);
        int en = 0, boy = 0;
        int bilinen = id != 0 && Texture_Size(app, id, &en, &boy);
        g_resim.doku[i] = id;
        if (bilinen && en > 1 && boy > 1) {
            g_resim.en[i] = en;
            g_resim.boy[i] = boy;
            g_resim.var[i] = 1;
        } else {
            g_resim.en[i] = g_resim.boy[i] = 0;
            g_resim.var[i] = 0;
            KST_Log(KST_LOG_WARNING, "Masa: resim okunamadı: %s", YOL[i]);
        }
    }
}

// The generated textures' pixels: fixed buffers that live with the process,
// so making the textures takes no memory of its own.
static uint8_t g_nokta_piksel[NOKTA_EN * NOKTA_BOY * 4];
static uint8_t g_yumusak_piksel[YUMUSAK_EN * YUMUSAK_BOY * 4];
static uint8_t g_gecis_piksel[GECIS_EN * GECIS_BOY * 4];
static uint8_t g_kenar_piksel[KENAR_EN * KENAR_BOY * 4];
static uint8_t g_yuvarlak_piksel[YUVARLAK_EN * YUVARLAK_BOY * 4];
static uint8_t g_golge_piksel[GOLGE_EN * GOLGE_BOY * 4];
static uint8_t g_kaide_piksel[KAIDE_EN * KAIDE_BOY * 4];

// Fills the static buffer, then uploads it. Only the pedestal takes the Texture_CreateEx path.
static uint32_t doku_yap(App* app, int en, int boy, uint8_t* piksel, void (*doldur)(uint8_t*), int nokta_suzgec) {
    doldur(piksel);
    if (nokta_suzgec) return Texture_CreateEx(app, en, boy, piksel, 1, 0);
    return Texture_Create(app, en, boy, piksel, 0);
}

static void dokulari_yap(App* app) {
    g_resim.kaide = doku_yap(app, KAIDE_EN, KAIDE_BOY, g_kaide_piksel, Doku_Kaide, 1);
    g_resim.golge = doku_yap(app, GOLGE_EN, GOLGE_BOY, g_golge_piksel, Doku_Golge, 0);
    g_resim.nokta = doku_yap(app, NOKTA_EN, NOKTA_BOY, g_nokta_piksel, Doku_Nokta, 0);
    g_resim.yuvarlak = doku_yap(app, YUVARLAK_EN, YUVARLAK_BOY, g_yuvarlak_piksel, Doku_Yuvarlak, 0);
    g_resim.yumusak = doku_yap(app, YUMUSAK_EN, YUMUSAK_BOY, g_yumusak_piksel, Doku_Yumusak, 0);
    g_resim.gecis = doku_yap(app, GECIS_EN, GECIS_BOY, g_gecis_piksel, Doku_Gecis, 0);
    g_resim.kenar = doku_yap(app, KENAR_EN, KENAR_BOY, g_kenar_piksel, Doku_Kenar, 0);
}

void Resim_Kur(App* app) {
    int en = 0, boy = 0;
    // The nokta texture is the test: if the context is the same and the texture still reports a
    // size, nothing is rebuilt.
    bool hazir = app && app == g_resim.app && g_resim.nokta && Texture_Size(app, g_resim.nokta, &en, &boy);
    if (!hazir) {
        // A new context (or a lost texture): everything again, art included.
        memset(&g_resim, 0, sizeof g_resim);
        g_resim.app = app;
        resimleri_yukle(app);
        dokulari_yap(app);
    }
    // Re-read on every call, even when nothing is rebuilt.
    g_resim.gri = (uint8_t)gri_istendi();
    if (g_resim.gri) {
        KST_Log(KST_LOG_INFO, "Masa: QND_GRI: tahta gri kutuyla çizilir");
    } else if (!g_resim.var[RESIM_MASA] || !g_resim.var[RESIM_KARELER]) {
        KST_Log(KST_LOG_WARNING, "Masa: %d resim eksik; tahta gri kutuyla çizilir", Resim_Eksik());
    }
}

// A null context or one the set was not built for leaves the set alone.
void Resim_Birak(App* app) {
    if (!app || app != g_resim.app) return;
    memset(&g_resim, 0, sizeof g_resim);
}

static bool slot_gecerli(int slot) { return slot >= 0 && slot < RESIM_SAYISI; }

int Resim_Var(int slot) { return slot_gecerli(slot) ? g_resim.var[slot] : 0; }

int Resim_Boyu(int slot, int* en, int* boy) {
    if (!Resim_Var(slot)) return 0;
    if (en) *en = g_resim.en[slot];
    if (boy) *boy = g_resim.boy[slot];
    return 1;
}

// A 1024 × 512 slot gives 2. A missing slot gives 1, so tiling keeps square tiles.
float Resim_Oran(int slot) {
    if (!Resim_Var(slot)) return 1.0f;
    return (float)g_resim.en[slot] / (float)g_resim.boy[slot];
}

int Resim_Eksik() {
    int eksik = 0;
    for (int i = 0; i < RESIM_SAYISI; i++) eksik += !g_resim.var[i];
    return eksik;
}

// The painted board needs grey off and both the table and icon sheet slots present.
int Resim_Boyali() { return !g_resim.gri && g_resim.var[RESIM_MASA] && g_resim.var[RESIM_KARELER]; }

// Slots of each hero's figure sheet and portrait.
static int kahraman_slotu(int kahraman, int slot0, int slot1) {
    // Only heroes 0 and 1 have slots. Missing art or any other hero gives −1.
    int slot = kahraman == 0 ? slot0 : (kahraman == 1 ? slot1 : -1);
    return slot >= 0 && g_resim.var[slot] ? slot : -1;
}

int Resim_Figur(int kahraman) { return kahraman_slotu(kahraman, 4, 7); }
int Resim_Kahraman(int kahraman) { return kahraman_slotu(kahraman, 2, 5); }

// Cards 1 to 15 map to cells 0 to 14 of the card sheet.
int Kart_Simgesi(int kart) { return kart >= 1 && kart <= 15 ? kart - 1 : -1; }

int Yetenek_Simgesi(int kahraman, int yetenek) {
    if (kahraman < 0 || kahraman > 1 || yetenek < 0 || yetenek > 1) return -1;
    // Ability cells follow the cards: hero 1, ability 0 is cell 17.
    return 15 + 2 * kahraman + yetenek;
}

// Items 1 to 8 map to codes 100 to 107. Arayuz_Simge reads codes from 100 upward as item-sheet
// cells 0 to 7.
int Esya_Simgesi(int esya) { return esya >= 1 && esya <= 8 ? esya + 99 : -1; }

int Simge_Kare(int tur) {
    if (tur < 0 || tur > 23) return -1;
    if (tur == 4) return 8;  // shop and market swap cells on the sheet
    if (tur == 8) return 4;
    if (tur == 22) return -1;  // an empty square has no icon
    if (tur == 23) return 22;  // the centre takes the empty square's cell
    return tur;
}

void Simge_Uv(float uv[4], int hucre) {
    // Six columns, four rows: cell 13 is column 1, row 2, so u = 1/6 and v = 0.5.
    uv[0] = (float)(hucre % 6) / 6.0f;
    uv[1] = (float)(hucre / 6) / 4.0f;
    uv[2] = 1.0f / 6.0f;
    uv[3] = 1.0f / 4.0f;
}
