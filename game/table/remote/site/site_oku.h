#pragma once
// Reader of the platform's match objects: the room and its players, and once
// the match runs the seat view and the waiting seat, written into the match
// part that the table reads for every remote match. Also turns one move of
// the match watch into a queued rules event.
#include <cstdint>

struct YerelMac;

inline constexpr int SITE_AZAMI_OYUNCU = 8;

// Room statuses.
enum SiteDurum { SITE_ACIK = 0, SITE_SURUYOR = 1, SITE_BITTI = 2, SITE_KAPALI = 3 };

struct SiteOyuncu {
  int32_t koltuk;      // seat number, 0..255
  int64_t kimlik;      // user id
  char ad[48];
  int32_t kahraman;    // 0 "nisanci", 1 "dev", -1 another or none
  uint8_t hazir;
  uint8_t ayrildi;
  uint8_t uzakta;
  int32_t derece;      // final place 1..8, or 0
};

struct SiteOda {
  int64_t mac_kimligi;  // 0: no room
  int64_t surum;
  int64_t kurucu;
  int32_t durum;        // SiteDurum
  char kod[16];
  char kip[48];
  char bitis[24];       // "result"."reason"
  int32_t azami_oyuncu; // 2..8
  int32_t koltugum;     // this user's seat number, or -1
  uint8_t siram;        // the service says this user must act
  int32_t oyuncu_sayisi;
  SiteOyuncu oyuncular[SITE_AZAMI_OYUNCU];  // by seat number, ascending
};

// Results of SiteOku_Mac besides 0 (failure, the match part's error text set).
enum SiteOkuma { SITE_OKU_ODA = 1, SITE_OKU_MAC = 2 };

// Reads a match object text. On 1 or 2 the room is written; on 2 the match
// part also holds the match state. On 0 both keep what they held.
int SiteOku_Mac(SiteOda* oda, YerelMac* mac, const char* metin);
// Index of the player on seat number `koltuk`, or -1.
int SiteOku_Koltuk(const SiteOda* oda, int32_t koltuk);
// Queues one move's event object; 0 for a null, malformed or refused text.
int SiteOku_Olay(YerelMac* mac, const char* metin);
