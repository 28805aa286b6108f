#pragma once
// The table component and the table state every table function works on.
// Records are plain data: the world hands over a zero-filled component and the
// first update zeroes the state again, so zero is a valid start for every member.

#include <cstdint>
#include "game/rules/kural.h"

inline constexpr int MASA_KOLTUK = KURAL_AZAMI_OYUNCU;  // seats of a table
inline constexpr int MASA_TOZ = 32;
inline constexpr int MASA_UCAN = 24;
inline constexpr int MASA_KART_UCUSU = 4;
inline constexpr int MASA_GUNLUK = 7;
inline constexpr int MASA_GUNLUK_YAZI = 112;
inline constexpr int MASA_IPUCU = 320;
inline constexpr int MASA_ARAYUZ_ALANI = 16;
inline constexpr int MASA_VARIS = 64;

enum MasaKipi : int32_t {
    MASA_KIP_KURULUM = 0,
    MASA_KIP_OYUN = 1,
    MASA_KIP_BITTI = 2,
    MASA_KIP_LOBI = 3,
};

// One hero figure on the board.
struct Figur {
    float x, y;  // anchor in board units
    float ziplama;
    float adim_bas_x, adim_bas_y;
    float adim_gecen;
    float adim_uzunlugu;
    float bekleme;
    float tutma;
    float inis_yasi;
    float inis_gucu;
    float sekme;
    KuralKonum yer;
    KuralKonum yol[KURAL_VARIS_YOL];
    int32_t yol_sayisi;
    uint8_t son_inis;
    uint8_t kuruldu;
    int32_t yon;  // 0..7 in steps of 45 degrees, 0 front
    float kare;
    float donus_sayaci;
};

// One dust puff; omur 0 marks a free slot.
struct Toz {
    float x, y;
    float dx, dy;
    float baslangic_yaricapi, bitis_yaricapi;
    float yas, omur;
    uint8_t halka;
    float renk[4];
};

// One floating text over a figure.
struct UcanYazi {
    float x, y;
    float yas;  // starts at minus the delay
    float kayma;
    float genislik;
    int32_t koltuk;
    uint8_t etkin;
    uint8_t yerlesti;
    float renk[4];
    char metin[24];
};

// A card flying to a seat's hero.
struct KartUcusu {
    float zaman;  // starts negative; the flight ends at 0.5
    int32_t koltuk_no;
    int32_t simge;  // -1 hidden card
    float x, y;
    uint8_t etkin;
    uint8_t yerlesti;
    uint8_t kapali;
    uint8_t yetenekten;
    uint8_t elden;
    float renk[4];
};

// The hand of one seat as last drawn.
struct ElIzi {
    uint8_t kartlar[KURAL_EL_SINIRI];
    int32_t sayi;
    uint8_t izlendi;
    float sureler[KURAL_EL_SINIRI];
    float xler[KURAL_EL_SINIRI];
    float yukselmeler[KURAL_EL_SINIRI];
    float cikis_x, cikis_y;
    float cikis_zamani;
};

struct SiteMac;

struct MasaDurumu {
    // Set-up and switches
    uint8_t kuruldu;
    int32_t yazi_normal;
    int32_t yazi_kalin;
    int32_t kip;  // MasaKipi
    uint8_t otopilot;
    uint8_t karara_dek;
    uint8_t karara_dek_yol;
    uint8_t karara_dek_kart;
    float bot_adim_sn;
    int32_t oyuncu_sayisi;
    uint8_t kahramanlar[MASA_KOLTUK];
    uint8_t botlar[MASA_KOLTUK];
    uint32_t tohum;

    // Rules
    KuralDurum durum;
    KuralDurum gorus;

    // Events and bots
    KuralOlayListesi olaylar;
    uint64_t bot_rastgele[MASA_KOLTUK];

    // Turn timers and the seat shown
    float bot_sayaci;
    float dusunme_sn;
    uint32_t dusunme_lcg;
    float son_sayaci;
    int32_t el_koltugu;
    int32_t gorus_koltugu;
    int32_t son_insan;
    uint8_t perde;
    int32_t secili;
    int32_t secili_grup;

    // Board presentation
    Figur figurler[MASA_KOLTUK];
    Toz tozlar[MASA_TOZ];

    // Floating texts
    UcanYazi ucanlar[MASA_UCAN];

    // Card flights
    KartUcusu kart_ucuslari[MASA_KART_UCUSU];

    // Log
    char gunluk[MASA_GUNLUK][MASA_GUNLUK_YAZI];
    float gunluk_gecikme[MASA_GUNLUK];
    float gunluk_yas[MASA_GUNLUK];
    uint8_t gunluk_acik;
    int32_t gunluk_basi;
    int32_t gunluk_sayisi;

    // Dice and clock banner
    int32_t zar_yuz;
    int32_t zar_sonuc;
    float zar_yasi;
    int32_t d20;
    int32_t d20_toplam;
    int32_t d20_gereken;
    float d20_yasi;
    float afis_sayaci;
    char afis[112];

    // Tip
    char ipucu[MASA_IPUCU];
    uint32_t ipucu_ozeti;
    float ipucu_yasi;

    // Camera
    uint8_t kamera_kurulu;
    float kamera_merkez[2];
    float kamera_olcek;
    float kamera_kademeleri[3];
    int32_t kamera_kademe;
    int32_t kamera_onceki;
    float kamera_teker;
    uint8_t kamera_serbest;
    int32_t kamera_takip;
    uint8_t kamera_basildi;
    uint8_t kamera_surukle;
    float kamera_basma_yeri[2];
    float kamera_son_fare[2];
    uint8_t kamera_capa;
    float kamera_capa_noktasi[4];
    uint8_t kamera_tik;

    // Interface
    ElIzi el_izleri[MASA_KOLTUK];
    float koltuk_gosterilen_can[MASA_KOLTUK];
    float koltuk_kayma[MASA_KOLTUK];
    float arayuz_alanlari[MASA_ARAYUZ_ALANI][4];
    int32_t arayuz_sayisi;
    float panel_yuksekligi;
    uint8_t yardim_acik;
    uint8_t kamera_baslangic;
    uint8_t faresiz;
    uint8_t tikla;
    float oyun_suresi;
    float kare_ustunde[KURAL_AZAMI_KARE];
    float kare_nabzi[KURAL_AZAMI_KARE];

    // Arrivals and walking
    KuralVaris varislar[MASA_VARIS];
    int32_t varis_sayisi;
    int32_t varis_secili;
    float varis_yas;
    KuralVaris yuruyus;
    uint8_t yuruyor;

    // Remote match
    void* mac;  // a rules-program match (owned here) or the site match (== site_maci)
    char kural_yolu[512];
    float uzak_olay_sayaci;
    uint8_t baglanti_koptu;
    // Why the rules program on this computer stopped the match, whole: the
    // table says it is over and shows this; empty for any other stop.
    char durma_nedeni[192];
    char oda_adi[51];
    float sira_sayaci;
    uint8_t sira_bende;
    uint8_t sure_pencere;
    uint8_t sure_doldu;
    uint8_t uzak_var;
    uint8_t uzaktakiler[MASA_KOLTUK];  // site seats last read as away

    // Lobby and site
    uint8_t lobi_acik;
    uint8_t lobi_basliyor;
    int32_t lobi_kipi;
    int32_t lobi_saniye;
    uint8_t lobi_kayitli;
    int32_t kayitli_oyuncu_sayisi;
    uint8_t kayitli_kahramanlar[MASA_KOLTUK];
    uint8_t kayitli_botlar[MASA_KOLTUK];
    char lobi_mesaji[192];
    float otobaslat_sayaci;
    SiteMac* site_maci;
    uint8_t site_acik;
    uint8_t site_oyunu;
    uint8_t lobiden;
    uint8_t site_kuruldu;
    char oda_kodu[16];
    uint8_t kod_giriliyor;
    uint8_t kod_secili;  // the whole code is selected: typing replaces it, Backspace clears it
    void* giris_paneli;  // the login panel's state, owned
    char koltuk_adlari[MASA_KOLTUK][48];
    uint8_t uzak_insanlar[MASA_KOLTUK];
    int32_t site_oto;  // 0 none, 1 create a room, 2 join one
    char kod_dosyasi[260];
    int32_t site_kahramani;
    uint8_t kod_yazildi;
    uint8_t giris_yazildi;
    uint8_t otobaslat_yapildi;
    double site_yoklama;
    // What the site's room and strip last told the log, so each change is
    // written once: the room's seats with their heroes, the strip's turn seat.
    char oda_ozeti[256];
    int32_t serit_sirasi;  // -1 none yet
};

// The table component: the only member a scene sets comes first.
struct Masa {
    float bot_bekleme;  // seconds a bot seat waits before it plays
    alignas(8) MasaDurumu masa;
};
