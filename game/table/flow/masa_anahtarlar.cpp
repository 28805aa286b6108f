// The table's development and test switches.
#include "game/table/flow/masa_anahtarlar.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/log/log.h"
#include "game/table/masa.h"

const char* Masa_Anahtar(const char* ad) {
    // An empty value counts as unset.
    const char* v = getenv(ad);
    return v && v[0] ? v : nullptr;
}

int32_t Masa_Sayi(const char* yazi) {
    if (!yazi) return 0;
    errno = 0;
    // strtoll skips leading spaces, reads an optional sign and stops at the first non-digit.
    // "99999999999" clamps to INT32_MAX; "abc" reads 0.
    long long v = strtoll(yazi, nullptr, 10);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return int32_t(v);
}

static uint32_t isaretsiz_sayi(const char* yazi) {
    while (*yazi == ' ' || *yazi == '\t') yazi++;
    if (*yazi == '-') return 0;  // strtoull would wrap a negative seed around
    unsigned long long v = strtoull(yazi, nullptr, 10);
    return v > UINT32_MAX ? UINT32_MAX : uint32_t(v);
}

// Copies as much as fits and always terminates the result; boyut must be at least 1.
static void kopyala(char* out, size_t boyut, const char* yazi) {
    size_t n = strlen(yazi);
    if (n >= boyut) n = boyut - 1;
    memcpy(out, yazi, n);
    out[n] = 0;
}

int Masa_KuralYolu(const char* deger, char* out, size_t boyut) {
    if (!out || boyut == 0) return 0;
    // out is emptied first, so every failure leaves an empty string.
    out[0] = 0;
    if (!deger) return 0;
    if (strcmp(deger, "1") == 0) {
        char exe[4096];
        // readlink does not terminate its result, hence the one byte held back and the explicit
        // terminator.
        ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n <= 0) return 0;
        exe[n] = 0;
        char* slash = strrchr(exe, '/');
        if (!slash) return 0;
        // The text is cut just after the last slash, keeping the directory with its slash.
        slash[1] = 0;
        size_t dir = strlen(exe);
        static const char kAd[] = "quendra-kural";
        // sizeof kAd counts the terminator, so directory, name and terminator must all fit.
        if (dir + sizeof kAd > boyut) return 0;
        memcpy(out, exe, dir);
        memcpy(out + dir, kAd, sizeof kAd);
        return 1;
    }
    size_t n = strlen(deger);
    if (n >= boyut) return 0;
    memcpy(out, deger, n + 1);
    return 1;
}

void Masa_AnahtarlariOku(MasaDurumu* m, MasaAnahtarlari* a) {
    *a = MasaAnahtarlari{};
    const char* v;

    v = Masa_Anahtar("QND_TOHUM");
    // Without QND_TOHUM the seed is the current time.
    m->tohum = v ? isaretsiz_sayi(v) : uint32_t(time(nullptr));

    m->bot_adim_sn = 0.06f;
    if ((v = Masa_Anahtar("QND_BOT_SN"))) {
        double s = strtod(v, nullptr);
        // A value that is negative, zero or unreadable becomes 0, and anything above 5 becomes 5:
        // "7" gives 5.
        if (!(s > 0)) s = 0;  // also NaN
        m->bot_adim_sn = float(s > 5 ? 5 : s);
    }

    m->otopilot = (v = Masa_Anahtar("QND_OTOPILOT")) && Masa_Sayi(v) != 0;

    if ((v = Masa_Anahtar("QND_KARARA_DEK"))) {
        m->karara_dek_yol = strcmp(v, "yol") == 0;
        m->karara_dek_kart = strcmp(v, "kart") == 0;
        // Autopilot turns this switch off. "yol" and "kart" turn it on even though Masa_Sayi reads
        // them as 0.
        m->karara_dek = !m->otopilot && (Masa_Sayi(v) != 0 || m->karara_dek_yol || m->karara_dek_kart);
    }

    a->basla = (v = Masa_Anahtar("QND_BASLA")) && Masa_Sayi(v) != 0;

    if ((v = Masa_Anahtar("QND_UZAK"))) {
        m->uzak_var = 1;
        if (!Masa_KuralYolu(v, m->kural_yolu, sizeof m->kural_yolu))
            KST_Log(KST_LOG_WARNING, "Masa: QND_UZAK kural programı bulunamadı ya da yolu çok uzun: %.80s", v);
    }

    // Only a value that reads as 0 turns the mouse off.
    if ((v = Masa_Anahtar("QND_FARE"))) m->faresiz = Masa_Sayi(v) == 0;
    m->tikla = (v = Masa_Anahtar("QND_TIKLA")) && Masa_Sayi(v) != 0;

    if ((v = Masa_Anahtar("QND_KAMERA"))) {
        int32_t k = Masa_Sayi(v);
        // The stored value is one above the given number, clamped to 1..3: -5 gives 1, 0 gives 1,
        // 1 gives 2, 7 gives 3.
        m->kamera_baslangic = uint8_t(k < 0 ? 1 : k >= 3 ? 3 : k + 1);
    }

    if ((v = Masa_Anahtar("QND_OYUNCU"))) {
        a->oyuncu_var = 1;
        a->oyuncu = Masa_Sayi(v);
    }
    if ((v = Masa_Anahtar("QND_INSAN"))) {
        a->insan_var = 1;
        a->insan = Masa_Sayi(v);
    }

    if ((v = Masa_Anahtar("QND_LOBI"))) a->lobi = Masa_Sayi(v);
    // The site switches are read only for QND_LOBI 3.
    if (a->lobi == 3) {
        if ((v = Masa_Anahtar("QND_SITE_OTO")))
            m->site_oto = strcmp(v, "kur") == 0 ? 1 : strcmp(v, "katil") == 0 ? 2 : 0;
        if ((v = Masa_Anahtar("QND_SITE_KOD_DOSYA"))) {
            // An over-long path is refused whole, with a warning.
            if (strlen(v) < sizeof m->kod_dosyasi)
                kopyala(m->kod_dosyasi, sizeof m->kod_dosyasi, v);
            else
                KST_Log(KST_LOG_WARNING, "Masa: QND_SITE_KOD_DOSYA yolu çok uzun");
        }
        // Only exactly 1 selects hero 1; anything else gives 0.
        if ((v = Masa_Anahtar("QND_SITE_KAHRAMAN"))) m->site_kahramani = Masa_Sayi(v) == 1 ? 1 : 0;
    }
}

void Masa_DogrudanKoltuklar(MasaDurumu* m, const MasaAnahtarlari* a) {
    // A given count is clamped to 2..4. Without one, autopilot plays 4 seats and other starts 2.
    if (a->oyuncu_var)
        m->oyuncu_sayisi = a->oyuncu < 2 ? 2 : a->oyuncu > 4 ? 4 : a->oyuncu;
    else
        m->oyuncu_sayisi = m->otopilot ? 4 : 2;
    if (a->insan_var && !m->otopilot) {
        // The first `insan` seats are human and the rest bots: 2 makes seats 0 and 1 human. Under
        // autopilot the set-up's seat defaults are kept.
        for (int i = 0; i < MASA_KOLTUK; i++) m->botlar[i] = i >= a->insan;
    }
}

void Masa_ElVer(MasaDurumu* m, int32_t n) {
    KuralOyuncu* o = &m->durum.oyuncu[0];
    // Cards are appended after those already held, stopping at card 15 or at the hand limit; n of
    // 0 or less adds nothing.
    for (int32_t kart = 1; kart <= n && kart <= 15 && o->el_sayisi < KURAL_EL_SINIRI; kart++)
        o->el[o->el_sayisi++] = uint8_t(kart);
}
