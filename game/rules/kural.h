// Rules core of the board game: one plain state record changed in place by commands.
// No allocation, no I/O, no threads; the same seed, settings and commands give the same bytes.
// The byte layouts below are a file and wire format (little-endian, every unnamed byte zero):
// kural_durum.cpp pins every offset with static_asserts.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------------------------------------
// Constants

inline constexpr int KURAL_SURUM = 10;  // state format version
inline constexpr int KURAL_AZAMI_OYUNCU = 6;
inline constexpr int KURAL_AZAMI_KARE = 223;
inline constexpr int KURAL_EL_SINIRI = 12;      // hand slots
inline constexpr int KURAL_EL_TUR_SONU = 6;     // cards kept at the end of a turn
inline constexpr int KURAL_AZAMI_SECENEK = 12;
inline constexpr int KURAL_AZAMI_TUZAK = 16;
inline constexpr int KURAL_DESTE_YIGIN = 40;
inline constexpr int KURAL_AZAMI_OLAY = 256;
inline constexpr int KURAL_LISTE_KAPASITE = 96;  // legal-command list size every rules function uses internally
inline constexpr int KURAL_VARIS_YOL = 24;
inline constexpr int KURAL_AZAMI_ZAR = 8;       // most sides of a movement die
inline constexpr int KURAL_AZAMI_HAREKET = KURAL_AZAMI_ZAR + 2 * 2;  // a die and two "Rüzgâr Arkada"
inline constexpr int KURAL_YOK = 255;  // "none" for seat bytes (also read as -1 where the byte is signed)
inline constexpr int KURAL_AYAR_BOYUT = 14;
inline constexpr int KURAL_DURUM_BOYUT = 1856;

// Phases (state byte 528)
enum KuralEvre {
  KURAL_EVRE_TUR_BASI = 0,
  KURAL_EVRE_ATILDI = 1,
  KURAL_EVRE_KARAR = 2,
  KURAL_EVRE_YURUDU = 3,
  KURAL_EVRE_BITTI = 4,
};

// Player status
enum KuralOyuncuDurumu { KURAL_AKTIF = 0, KURAL_OLU = 1, KURAL_ELENDI = 2 };

// Command kinds
enum KuralKomutTuru {
  KURAL_KOMUT_ZAR = 0,
  KURAL_KOMUT_YURU = 1,
  KURAL_KOMUT_KART = 2,
  KURAL_KOMUT_SALDIR = 3,
  KURAL_KOMUT_YETENEK = 4,
  KURAL_KOMUT_ZAR_TEKRAR = 5,
  KURAL_KOMUT_GERI_CEKIL = 6,
  KURAL_KOMUT_SEC = 7,
  KURAL_KOMUT_TUR_BITIR = 8,
};

// Event kinds
enum KuralOlayTuru {
  KURAL_OLAY_TUR = 0,
  KURAL_OLAY_RAUNT = 1,
  KURAL_OLAY_SAAT = 2,
  KURAL_OLAY_ZAR = 3,
  KURAL_OLAY_D20 = 4,
  KURAL_OLAY_ADIM = 5,
  KURAL_OLAY_KAPI_GIRIS = 6,
  KURAL_OLAY_KAPI_CIKIS = 7,
  KURAL_OLAY_KARE = 8,
  KURAL_OLAY_SIS_ACILDI = 9,
  KURAL_OLAY_KART_CEK = 10,
  KURAL_OLAY_KART_OYNA = 11,
  KURAL_OLAY_KART_AT = 12,
  KURAL_OLAY_KARSILIK = 13,
  KURAL_OLAY_KORUNDU = 14,
  KURAL_OLAY_SALDIRI = 15,
  KURAL_OLAY_YETENEK = 16,
  KURAL_OLAY_HASAR = 17,
  KURAL_OLAY_IYILESME = 18,
  KURAL_OLAY_ALTIN = 19,
  KURAL_OLAY_TP = 20,
  KURAL_OLAY_SEVIYE = 21,
  KURAL_OLAY_ESYA_KAZANDI = 22,
  KURAL_OLAY_ESYA_KAYBETTI = 23,
  KURAL_OLAY_KARSILASMA = 24,
  KURAL_OLAY_OLAY_KARTI = 25,
  KURAL_OLAY_ITILDI = 26,
  KURAL_OLAY_DURUM = 27,
  KURAL_OLAY_TUZAK_KURULDU = 28,
  KURAL_OLAY_TUZAGA_DUSTU = 29,
  KURAL_OLAY_OLDU = 30,
  KURAL_OLAY_BASLANGICA_DONDU = 31,
  KURAL_OLAY_ELENDI = 32,
  KURAL_OLAY_KAZANDI = 33,
};

// Status kinds (event 27, a)
enum KuralDurumTuru {
  KURAL_DURUM_KUTSANDI = 1,
  KURAL_DURUM_LANET = 2,
  KURAL_DURUM_SIGINAK = 3,
  KURAL_DURUM_KALKAN_SOZU = 4,
  KURAL_DURUM_BUZ_KALKANI = 5,
  KURAL_DURUM_KAN_KOKUSU = 6,
  KURAL_DURUM_SUNAK = 7,
  KURAL_DURUM_TILSIM = 8,
  KURAL_DURUM_TAC = 9,
};

// Decision kinds (state byte 544)
enum KuralKararTuru {
  KURAL_KARAR_YOK = 0,
  KURAL_KARAR_KAPI = 1,
  KURAL_KARAR_KESTIRME_ZAR = 2,
  KURAL_KARAR_KART_SEC = 3,
  KURAL_KARAR_DUKKAN = 4,
  KURAL_KARAR_TUZAK = 5,
  KURAL_KARAR_KOPRU = 6,
  KURAL_KARAR_TAPINAK = 7,
  KURAL_KARAR_PAZAR = 8,
  KURAL_KARAR_SUNAK = 9,
  KURAL_KARAR_LANETLI = 10,
  KURAL_KARAR_KANCA = 11,
  KURAL_KARAR_ZAR_TEKRAR = 12,
  KURAL_KARAR_KARSILIK = 13,
  KURAL_KARAR_EL_DOLU = 14,
  KURAL_KARAR_SANS_TASI = 15,
  KURAL_KARAR_HAZINE = 16,
  KURAL_KARAR_CATAL = 17,
};

// Square kinds
enum KuralKareTuru {
  KURAL_KARE_BASLA = 0,
  KURAL_KARE_ALTIN = 1,
  KURAL_KARE_KART = 2,
  KURAL_KARE_KARSILASMA = 3,
  KURAL_KARE_DUKKAN = 4,
  KURAL_KARE_SIGINAK = 5,
  KURAL_KARE_TUZAK = 6,
  KURAL_KARE_OLAY = 7,
  KURAL_KARE_PAZAR = 8,
  KURAL_KARE_TAPINAK = 9,
  KURAL_KARE_KOPRU = 10,
  KURAL_KARE_KAPI = 11,
  KURAL_KARE_ZOR_KARSILASMA = 12,
  KURAL_KARE_HAZINE = 13,
  KURAL_KARE_SERT_TUZAK = 14,
  KURAL_KARE_SUNAK = 15,
  KURAL_KARE_KAYNAK = 16,
  KURAL_KARE_KAYIP_TUCCAR = 17,
  KURAL_KARE_LANETLI = 18,
  KURAL_KARE_BEKCI = 19,
  KURAL_KARE_ESIK = 20,
  KURAL_KARE_SISLI = 21,
  KURAL_KARE_BOS = 22,
  KURAL_KARE_MERKEZ = 23,
  KURAL_KARE_TUR_SAYISI = 24,
};

// Card numbers
enum KuralKartNo {
  KURAL_KART_AYAK_CELME = 1,
  KURAL_KART_YANKESICI = 2,
  KURAL_KART_GIZLI_TUZAK = 3,
  KURAL_KART_LANET_FISILTISI = 4,
  KURAL_KART_ILK_YARDIM = 5,
  KURAL_KART_KESE = 6,
  KURAL_KART_KALKAN_SOZU = 7,
  KURAL_KART_RUZGAR_ARKADA = 8,
  KURAL_KART_YENIDEN_AT = 9,
  KURAL_KART_KESTIRME_PATIKA = 10,
  KURAL_KART_SAVUSTUR = 11,
  KURAL_KART_AYNALI_KALKAN = 12,
  KURAL_KART_SON_ANDA_KACIS = 13,
  KURAL_KART_KAN_KOKUSU = 14,
  KURAL_KART_SANS_TASI = 15,
  KURAL_KART_SAYISI = 16,  // including the placeholder 0
};

// Item numbers and slots
enum KuralEsyaNo {
  KURAL_ESYA_BILEGI_TASI = 1,
  KURAL_ESYA_USTA_ISI_SILAH = 2,
  KURAL_ESYA_DERI_YELEK = 3,
  KURAL_ESYA_ZINCIR_GOMLEK = 4,
  KURAL_ESYA_SANS_TILSIMI = 5,
  KURAL_ESYA_CAN_MUSKASI = 6,
  KURAL_ESYA_TUCCAR_YUZUGU = 7,
  KURAL_ESYA_GEZGIN_CIZMESI = 8,
  KURAL_ESYA_SAYISI = 9,  // including the placeholder 0
};
enum KuralEsyaYuvasi { KURAL_YUVA_SILAH = 0, KURAL_YUVA_ZIRH = 1, KURAL_YUVA_TILSIM = 2 };

// Deck blocks of the state
enum KuralDesteNo { KURAL_DESTE_KART = 0, KURAL_DESTE_KARSILASMA = 1, KURAL_DESTE_ZOR = 2, KURAL_DESTE_OLAY = 3 };

// d20 roll purposes (state byte 574)
enum KuralAtisAmaci {
  KURAL_ATIS_YOK = 0,
  KURAL_ATIS_DOVUS = 1,     // encounter fight
  KURAL_ATIS_SINAV = 2,     // encounter test
  KURAL_ATIS_TUZAK = 3,     // "Tuzak" save
  KURAL_ATIS_SERT_TUZAK = 4,
  KURAL_ATIS_BEKCI = 5,
  KURAL_ATIS_SALDIRI = 6,
  KURAL_ATIS_MERKEZ = 7,
};

// ---------------------------------------------------------------------------------------------
// Records with a fixed byte layout

// Rules settings (14 bytes)
struct KuralAyar {
  uint8_t saat_acik;        // 0 table clock on
  uint8_t harac_kurali;     // 1 1 = sell then go bankrupt, 0 = 2 damage instead
  uint8_t olumde_donus;     // 2 a dead hero returns once
  uint8_t tur_siniri;       // 3 round limit, 0 none
  uint8_t baslangic_altin;  // 4
  uint8_t baslangic_el;     // 5 starting hand
  uint8_t asama_turu[4];    // 6-9 rounds of clock stages 1-4 (4 = the last hour)
  uint8_t son_saat_hasari;  // 10
  uint8_t son_saat_artisi;  // 11 rise per round
  uint8_t tahta_varyant;    // 12 non-zero = the shorter variant
  uint8_t harita;           // 13 0 klasik, 1 macera, 2 grid
};

// Board position: low half the lane (-1 outer track, 0-3 inside arm k), high half the square.
struct KuralKonum {
  int32_t serit;
  int32_t kare;
};

// Player record (80 bytes)
struct KuralOyuncu {
  uint8_t kahraman;
  uint8_t durum;   // KuralOyuncuDurumu
  uint8_t dondu;   // already returned from death once
  uint8_t seviye;  // 1-5
  int16_t can;
  int16_t tavan_kaybi;  // hit-point cap loss (altar, death)
  int16_t altin;
  int16_t tp;  // cumulative experience
  KuralKonum konum;
  uint8_t el[KURAL_EL_SINIRI];
  uint8_t el_sayisi;
  uint8_t esya[4];  // weapon, armour, trinket, second trinket
  uint8_t bekleme[2];  // ability cooldowns
  uint8_t nitelik_bonusu[3];
  uint8_t siginakta;
  uint8_t kalkan_sozu;
  int8_t buz_kalkani;  // shielding seat, 255 none (compare as unsigned)
  uint8_t kutsanmis;
  uint8_t lanet;  // curse count 0-6
  uint8_t tilsim_bekleme;
  uint8_t tac;
  uint8_t bos0[7];
  uint64_t odul[2];  // reward bits by reward number
  uint8_t yardim_maskesi;
  uint8_t bos1;
  int16_t kol_altin;  // gold won since entering the current arm
  int16_t kol_tp;
  uint8_t kol_durak;  // squares stopped on since entering
  uint8_t bos2;
};

// Hidden trap (12 bytes)
struct KuralTuzak {
  KuralKonum konum;
  int8_t sahip;
  uint8_t bos[3];
};

// Deck block (82 bytes)
struct KuralDeste {
  uint8_t cekme[KURAL_DESTE_YIGIN];  // top is entry cekme_sayisi - 1
  uint8_t cekme_sayisi;
  uint8_t atik[KURAL_DESTE_YIGIN];
  uint8_t atik_sayisi;
};

// Statistics (int16 counters; they decide nothing and are cleared in views)
struct KuralIstatistik {
  int16_t kapi_girisi[6];
  int16_t olum[6];
  int16_t iflas[6];
  int16_t oldurme[6];
  int16_t isabet[6];
  int16_t iska[6];
  int16_t kart_oynandi[16];
  int16_t karsilanan_pislik;
  int16_t karsilanmayan_pislik;
  int16_t el_siniri_atilan;
  int16_t yetenek[4];  // 2 * hero + ability
  int16_t elenme_turu[6];
  int16_t verilen_hasar[6];
  int16_t alinan_hasar[6][3];  // from players, board, clock
  int16_t baslangic_gecis[6];
  int16_t baslangic_altin[6];
  int16_t son_saat_disi_olum;
  int16_t catal_secimi[2];  // main link, branch link
  int16_t hazine[6];
  int16_t bekci_dovusu[6];
  int16_t bekci_zaferi[6];
  int16_t ikinci_kat[6];
  int16_t merkez_dovusu[6];
  int16_t merkez_zaferi[6];
};

// Rules state (1,856 bytes). A seat view has the same layout.
struct KuralDurum {
  int32_t surum;
  KuralAyar ayar;
  uint8_t bos0[2];
  uint32_t tohum;
  uint64_t rastgele;  // PCG32 state; zero in views
  uint8_t oyuncu_sayisi;
  uint8_t bos1[7];
  KuralOyuncu oyuncu[KURAL_AZAMI_OYUNCU];
  uint8_t sira;        // turn seat
  uint8_t ilk_oyuncu;  // seat that began
  uint16_t raunt;      // round number
  int32_t baslayan_tur;  // turns begun
  uint8_t evre;
  uint8_t kazanan;  // 255 none
  uint8_t eylem_kullanildi;
  uint8_t oynanan_kart;
  uint8_t hareket;  // movement points
  uint8_t iki_zar;
  uint8_t zar1;
  uint8_t zar2;
  uint8_t hareket_tekrar;
  uint8_t kan_kokusu;
  uint8_t geri_cekildi;
  uint8_t kalan_adim;
  uint8_t yurume_yonu;
  uint8_t ek_saldiri;
  int8_t saldiri_hedefi;  // 255 none
  int8_t saldiri_degistirici;
  uint8_t karar_turu;
  uint8_t karar_oyuncusu;
  uint8_t secenek_sayisi;
  uint8_t bos2;
  int16_t secenek[KURAL_AZAMI_SECENEK];
  uint8_t donus_evresi;  // resume phase
  uint8_t bos3;
  uint8_t atis_amaci;
  int8_t atis_avantaj;
  int16_t atis_bonusu;
  int16_t atis_hedefi;  // target number
  int16_t atis_dogal;
  int16_t atis_toplam;
  int16_t atis_konusu;  // encounter index or target seat
  int16_t atis_cesidi;  // encounter level, or attack damage bonus
  int16_t atis_eki;     // attack push flag
  uint8_t atis_tekrar;
  uint8_t bos4;
  int8_t karsilik_oyuncusu;  // 255 none
  uint8_t karsilik_karti;    // 0 = an attack is being answered
  uint8_t dukkan[3];
  uint8_t sans_tasi[3];
  uint8_t kare_turu[KURAL_AZAMI_KARE];
  uint8_t acik[KURAL_AZAMI_KARE];
  uint8_t bos5[2];
  KuralTuzak tuzak[KURAL_AZAMI_TUZAK];
  uint8_t tuzak_sayisi;
  KuralDeste deste[4];
  uint8_t bos6;
  KuralIstatistik istatistik;
  uint8_t bos7[6];
};

// Rules command (5 bytes)
struct KuralKomut {
  uint8_t tur;
  int8_t oyuncu;
  int8_t a;
  int8_t b;
  int8_t c;
};

// Rules event (8 bytes)
struct KuralOlay {
  uint8_t tur;
  int8_t o;  // acting seat, 255 none
  int8_t h;  // seat it happens to, 255 none
  uint8_t bos;
  int16_t a;
  int16_t b;
};

// Rules event list: the events start at offset 6.
struct KuralOlayListesi {
  int32_t sayi;
  uint8_t tasma;
  uint8_t bos;
  KuralOlay olay[KURAL_AZAMI_OLAY];
};

// ---------------------------------------------------------------------------------------------
// Data tables (read-only, compiled in)

struct KuralYetenek {
  const char* ad;
  uint8_t bekleme;
  uint8_t bedava;  // 1 = does not use the turn's action
};

struct KuralKahraman {
  const char* ad;
  const char* sinif;
  int16_t can;
  uint8_t zirh;
  int8_t nitelik[3];  // Güç, Çeviklik, Akıl
  uint8_t hareket_zari;
  uint8_t silah_zari;
  uint8_t menzil;
  uint8_t silah_niteligi;
  const char* silah;
  const char* pasif;
  KuralYetenek yetenek[2];
};

enum KuralKartCesidi {
  KURAL_KART_PISLIK = 0,
  KURAL_KART_YARDIM = 1,
  KURAL_KART_HAREKET = 2,
  KURAL_KART_KARSILIK = 3,
  KURAL_KART_SAVAS = 4,
  KURAL_KART_HILE = 5,
};

struct KuralKart {
  const char* ad;
  uint8_t cesit;
  uint8_t menzil;  // 0 = no range limit
  uint8_t deger;   // lower value is given up first
};

struct KuralEsya {
  const char* ad;
  uint8_t yuva;
  uint8_t nadir;
  uint8_t fiyat;
};

struct KuralKarsilasma {
  const char* ad;
  uint8_t cesit;  // 0 fight, 1 test
  uint8_t nitelik;
  uint8_t zorluk;
  uint8_t hasar_zari;  // sides, 0 none
  uint8_t hasar_sayisi;
  uint8_t altin;
  uint8_t tp;
  uint8_t kart;
  uint8_t altin_cezasi;
  uint8_t lanet_cezasi;
};

struct KuralOlayKarti {
  const char* ad;
};

const KuralKahraman* Kural_Kahraman(int kahraman);
const KuralKart* Kural_Kart(int kart);
const KuralEsya* Kural_Esya(int esya);
const KuralKarsilasma* Kural_Karsilasma(int karsilasma);
const KuralOlayKarti* Kural_OlayKarti(int olay_karti);
const char* Kural_KareAdi(int kare_turu);
const char* Kural_NitelikAdi(int nitelik);

// ---------------------------------------------------------------------------------------------
// Boards

struct KuralTahtaKaresi {
  uint8_t tur;  // as the board defines it (fog squares stay "Sisli")
  uint8_t kat;  // 0 outer track, 1-2 arm floor, 3 centre
  uint8_t bos[2];
  int32_t kol;   // arm 0-3, gate number on a gate square, else -1
  int32_t sira;  // position within its arm or fork, -1 otherwise
  int32_t sonraki;
  int32_t dal;
  int32_t onceki;
  int32_t kapi_baglantisi;
};

struct KuralTahta {
  int32_t kare_sayisi;
  int32_t halka;
  int32_t kol_tabani;
  int32_t merkez;
  int32_t kapi[4];
  int32_t kol_uzunlugu;
  int32_t merkez_baglantisi;
  int32_t sis_azami;
  KuralTahtaKaresi kare[KURAL_AZAMI_KARE];
  uint8_t mesafe[KURAL_AZAMI_KARE][KURAL_AZAMI_KARE];  // 99 = no path
};

// The board the state's settings select (map byte above 2 reads map 0); null state: klasik standard.
// Boards are built once per process, safely from any thread.
const KuralTahta* Kural_Tahta(const KuralDurum* d);
const KuralTahta* Kural_TahtaSec(int harita, int varyant);
const KuralTahtaKaresi* Kural_TahtaKare(const KuralDurum* d, int kare);
int Kural_KareSayisi(const KuralDurum* d);
int Kural_HalkaSayisi(const KuralDurum* d);
int Kural_KapiKaresi(const KuralDurum* d, int kapi);
int Kural_MerkezKaresi(const KuralDurum* d);
int Kural_KareMesafesi(const KuralDurum* d, int a, int b);
int Kural_KareTuru(const KuralDurum* d, KuralKonum konum);

// Board queries shared by the rules, texts and bot.
int Kural_GeriKare(const KuralDurum* d, KuralKonum konum);    // step back; -1 none
int Kural_IleriAdim(const KuralDurum* d, int oyuncu, int kare);  // -1 none, -2 fork, else next
int Kural_IleriVar(const KuralDurum* d, int oyuncu);
int Kural_BekciEngeli(const KuralDurum* d, int oyuncu, int kare);
int Kural_KapiKolu(const KuralDurum* d, int kare);         // gate number of a ring gate square, -1
int Kural_OdulNumarasi(const KuralDurum* d, int kare);     // -1 for outer-track squares
int Kural_OdulAlindi(const KuralDurum* d, int oyuncu, int kare);
int Kural_KancaMenzili(const KuralDurum* d, int oyuncu);   // 0-3

// ---------------------------------------------------------------------------------------------
// State, new match, applying commands

void Kural_VarsayilanAyar(KuralAyar* ayar);
// The seat that must act: the decision seat in phase 2, else the turn seat; -1 when over or null.
int Kural_KimOynar(const KuralDurum* d);
// 1 when every count, index and kind of the record lies within its range and the fields agree
// with each other (a pending decision's seat and options, an attack's target, movement and steps
// within what the rules produce); a state or a seat view arriving from outside must pass this
// before any rules call reads it. 0 otherwise.
int Kural_DurumGecerli(const KuralDurum* d);

// New match. heroes: one byte (0 or 1) per seat. 1 on success, 0 (record untouched) when refused.
int Kural_Yeni(KuralDurum* d, const KuralAyar* ayar, uint32_t tohum, int oyuncu_sayisi,
               const uint8_t* kahramanlar);
int Kural_YeniGenis(KuralDurum* d, const KuralAyar* ayar, uint64_t tohum, int oyuncu_sayisi,
                    const uint8_t* kahramanlar);

// 1 rejected (state unchanged, list empty), 0 applied, 2 applied and the match is over.
// The list may be null.
int Kural_Uygula(KuralDurum* d, const KuralKomut* komut, KuralOlayListesi* liste);

// ---------------------------------------------------------------------------------------------
// Walking destinations

struct KuralVaris {
  int32_t oyuncu;
  int32_t baslangic;
  int32_t yon;
  int32_t yol_uzunlugu;  // 1-24
  int32_t adim;          // movement points the walk uses
  int32_t yol[KURAL_VARIS_YOL];
};

int Kural_Varislar(const KuralDurum* d, KuralVaris* varislar, int kapasite);
int Kural_VarisSecimi(const KuralDurum* d, const KuralVaris* varis);

// ---------------------------------------------------------------------------------------------
// Legal commands and rule queries (state or view)

int Kural_Gecerli(const KuralDurum* d, KuralKomut* komutlar, int kapasite);
int Kural_GecerliMi(const KuralDurum* d, const KuralKomut* komut);
int Kural_KendiGecer(const KuralDurum* d, KuralKomut* komut);
int Kural_CanTavani(const KuralDurum* d, int oyuncu);
int Kural_ZirhSinifi(const KuralDurum* d, int oyuncu);
int Kural_Nitelik(const KuralDurum* d, int oyuncu, int nitelik);
int Kural_SaldiriEki(const KuralDurum* d, int oyuncu);
int Kural_YetenekHazir(const KuralDurum* d, int oyuncu, int yetenek);
int Kural_SonrakiSeviyeTp(int seviye);
int Kural_HayattaSayisi(const KuralDurum* d);
int Kural_Mesafe(const KuralDurum* d, int a, int b);
// Ability cooldown set when used, by the seat's level.
int Kural_YetenekBeklemesi(const KuralDurum* d, int oyuncu, int yetenek);
// Item price for a seat ("Tüccar Yüzüğü" takes 1 off, never below 1).
int Kural_EsyaFiyati(const KuralDurum* d, int oyuncu, int esya);
int Kural_EsyaVar(const KuralDurum* d, int oyuncu, int esya);

// Table clock: stage 0-4 (4 the last hour), rounds left to the last hour (1000 with the clock off),
// the tribute of the current stage and the last-hour damage of the current round.
int Kural_SaatAsamasi(const KuralDurum* d);
int Kural_SonSaateKalan(const KuralDurum* d);
int Kural_Harac(const KuralDurum* d);
int Kural_SonSaatHasari(const KuralDurum* d);

// ---------------------------------------------------------------------------------------------
// Seat views, event filtering and the digest

// Seat -1 (or any non-seat) gives an onlooker's view. d and out must not overlap.
void Kural_Gorus(const KuralDurum* d, int oyuncu, KuralDurum* gorus);
int Kural_KararGizli(int karar_turu);
int Kural_OlayGorunur(const KuralOlay* olay, int oyuncu, KuralOlay* cikti);
uint64_t Kural_Ozet(const KuralDurum* d);

// ---------------------------------------------------------------------------------------------
// Texts, descriptions and the bot live in their own headers.
#include "game/rules/kural_metin.h"
#include "game/rules/kural_bot.h"
