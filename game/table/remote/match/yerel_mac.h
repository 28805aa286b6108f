#pragma once
// A match whose rules run in a separate rules program: every request runs
// the program once (one JSON object in, one out) and the program keeps
// nothing between runs beyond the opaque state text echoed back to it.
// The site match record begins with this one and shares its readers.
#include <cstdint>

#include "game/rules/kural.h"

struct Surec;
struct JsDeger;

inline constexpr int YEREL_AZAMI_KOLTUK = 6;
inline constexpr int YEREL_OLAY_KAPASITE = 2048;
inline constexpr int YEREL_HATA_BOYUT = 192;
inline constexpr int YEREL_ISTEK_SURE_MS = 5000;

// Request kinds.
enum YerelIstek { YEREL_ISTEK_YOK = 0, YEREL_ISTEK_BASLAT = 1, YEREL_ISTEK_AYRIL = 2, YEREL_ISTEK_KOMUT = 3, YEREL_ISTEK_SURE = 4 };

// Results of YerelMac_Bak.
enum YerelBakis { YEREL_BEKLIYOR = 0, YEREL_YENI = 1, YEREL_BOSTA = 2, YEREL_REDDETTI = 3, YEREL_BOZUK = 4 };

// Hero names on the wire, by hero index.
extern const char* const YEREL_KAHRAMAN_ADI[2];

struct YerelMac {
  char program[512];
  char mod[48];
  uint64_t tohum;
  int32_t koltuk_sayisi;
  int32_t koltuk_no[YEREL_AZAMI_KOLTUK];
  uint8_t kahraman[YEREL_AZAMI_KOLTUK];
  uint8_t bot[YEREL_AZAMI_KOLTUK];
  int32_t yerel_koltuk;
  char* durum;             // last state text, heap; null before the first answer
  Surec* surec;            // request under way, or null
  int32_t istek;           // YerelIstek of the request under way
  int32_t bot_imleci;      // next bot seat to hand over; == koltuk_sayisi when none
  uint8_t hazir;
  KuralDurum gorus;        // latest view of the local seat
  int32_t gorus_koltugu;
  int32_t bekleyen;        // seat number to act; -1 nobody
  int32_t saniye;          // turn time limit; 0 none
  uint8_t bitti;
  int32_t sira[YEREL_AZAMI_KOLTUK];  // final place per seat, 1 = winner
  KuralOlay olay[YEREL_OLAY_KAPASITE];
  int32_t olay_sayisi;
  uint8_t tasma;
  char hata[YEREL_HATA_BOYUT];
};

// Validates, fills the record and starts the start request; 1, or 0 with the error text set.
int YerelMac_Kur(YerelMac* m, const char* program, const char* mod, uint64_t tohum, int32_t koltuk_sayisi,
                 const uint8_t kahraman[6], const uint8_t bot[6], int32_t yerel_koltuk);
// Sends a command for the local seat; 1 started, 0 refused.
int YerelMac_Komut(YerelMac* m, const KuralKomut* komut);
// Reports that the local seat's turn time ran out; results as YerelMac_Komut.
int YerelMac_Sure(YerelMac* m);
// Once per frame: a YerelBakis.
int YerelMac_Bak(YerelMac* m);
// Moves up to `kapasite` queued events, oldest first, into `cikti`; returns how many.
int YerelMac_OlaylariAl(YerelMac* m, KuralOlay* cikti, int kapasite);
// Ends a running request and frees the state text; the record stays with its caller.
void YerelMac_Birak(YerelMac* m);
// Stores an error text, cut at a character boundary to fit; null stores "Bilinmeyen hata.".
void YerelMac_HataYaz(YerelMac* m, const char* mesaj);
// Queues one event object's "e" member; 0 when a member is missing or out of range.
int YerelMac_OlayEkle(YerelMac* m, const JsDeger* e);
// Decodes a view object; 1 with the view and its seat, or 0 with the error text set.
int YerelMac_GorusOku(YerelMac* m, const JsDeger* nesne, KuralDurum* gorus, int32_t* koltuk);
// Applies one answer text whole or not at all: YEREL_YENI, YEREL_REDDETTI or
// YEREL_BOZUK. Called by YerelMac_Bak; open for the tests and the fuzzer.
int yanit_oku(YerelMac* m, const char* yanit);
