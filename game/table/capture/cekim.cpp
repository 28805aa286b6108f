// Capture harness: a screenshot driver sets UX_HAZIR to a path and waits for
// "hazir" there, captures, then creates the path with ".bitti" appended to
// end the game. UX_CIKIS ends it after a number of steps.
#include "game/table/capture/cekim.h"

#include <cstdio>

#include "core/application/application.h"
#include "game/table/capture/cekim_adim.h"
#include "game/table/flow/masa_akis.h"
#include "game/table/flow/masa_anahtarlar.h"
#include "world/types/type_registry.h"

static const int kHazirKare = 260;

// Counts harness steps for the whole process (two per frame when a scene has
// a table and a Cekim).
static int32_t g_kare = 0;

int Cekim_Adim(int32_t* kare, int varsayilan_kare, const CekimGirdisi* g) {
    if (!g->hazir && !g->cikis) return 0;
    if (*kare < INT32_MAX) (*kare)++;
    int32_t hazir = g->hazir_kare ? Masa_Sayi(g->hazir_kare) : varsayilan_kare > 0 ? varsayilan_kare : kHazirKare;
    int cik = 0;
    if (g->hazir) {
        // Written whole (a temporary renamed into place): the driver may
        // read the file the moment it appears.
        if (*kare == hazir) dosyaya_yaz(g->hazir, "hazir");
        if (*kare > hazir) {
            char bitti[4096];
            int n = snprintf(bitti, sizeof bitti, "%s.bitti", g->hazir);
            if (n > 0 && size_t(n) < sizeof bitti) {
                if (FILE* f = fopen(bitti, "r")) {
                    fclose(f);
                    cik = 1;
                }
            }
        }
    }
    if (g->cikis && *kare >= Masa_Sayi(g->cikis)) cik = 1;
    return cik;
}

void Cekim_Kare(App* app, int varsayilan_kare) {
    CekimGirdisi g{Masa_Anahtar("UX_HAZIR"), Masa_Anahtar("UX_HAZIR_KARE"), Masa_Anahtar("UX_CIKIS")};
    if (Cekim_Adim(&g_kare, varsayilan_kare, &g)) Application_Quit(app);
}

void Cekim_Update(App* app, const PhaseBatch* batch) {
    if (batch->first != 0 || batch->end <= batch->first) return;
    const Cekim* c = static_cast<const Cekim*>(batch->components);
    Cekim_Kare(app, c[0].varsayilan_kare);
}
