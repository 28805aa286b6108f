// Internal operations shared by the rules' source files. Every operation takes the state and the
// event list (which may be null) and returns at once once the match is over.
#pragma once

#include "game/rules/kural.h"

// Events
void ic_olay(KuralOlayListesi* l, int tur, int o, int h, int a, int b);

// Random numbers (PCG32 inside the state)
uint64_t ic_splitmix64(uint64_t x);
// The generator state lives inside KuralDurum, so every random draw changes the state being
// played.
uint32_t ic_cek(KuralDurum* d);
// ic_sinirli(d, n) is used as an index into an n-entry array, as in ic_nadir_esya.
int ic_sinirli(KuralDurum* d, int n);
// ic_zar(d, n) is used across the rules as a single n-sided die, e.g. ic_zar(d, 4) for board
// damage. ic_zarlar takes a number of dice and their sides.
int ic_zar(KuralDurum* d, int n);
int ic_zarlar(KuralDurum* d, int sayi, int n);
int ic_d20(KuralDurum* d, int avantaj);
void ic_karistir(KuralDurum* d, uint8_t* dizi, int n);
int ic_deste_cek(KuralDurum* d, int deste);  // card or -1
void ic_atige_koy(KuralDurum* d, int deste, int kart);

// Small helpers
inline bool ic_oyuncu_mu(const KuralDurum* d, int s) { return s >= 0 && s < d->oyuncu_sayisi && s < KURAL_AZAMI_OYUNCU; }
// Most operations test this first and do nothing once the match has ended.
inline bool ic_bitti(const KuralDurum* d) { return d->evre == KURAL_EVRE_BITTI; }
inline bool ic_aktif(const KuralDurum* d, int s) { return ic_oyuncu_mu(d, s) && d->oyuncu[s].durum == KURAL_AKTIF; }
// Seat bytes store KURAL_YOK for "no seat". This maps that to -1 and reads any other byte
// unsigned, so it can be compared with int seat numbers.
inline int ic_seat_byte(int8_t v) { return (uint8_t)v == KURAL_YOK ? -1 : (uint8_t)v; }
bool ic_hedeflenebilir(const KuralDurum* d, int s, int k);
bool ic_son_saat(const KuralDurum* d);
bool ic_gec_saat(const KuralDurum* d);  // clock stage 2 or later

// Turn engine (kural_uygula.cpp)
void ic_zincir_bitir(KuralDurum* d, KuralOlayListesi* l);
// Opens a decision of kind tur for seat oyuncu. Kural_Gecerli then lists one choice command per
// option, capped at KURAL_AZAMI_SECENEK.
void ic_karar_ac(KuralDurum* d, KuralOlayListesi* l, int tur, int oyuncu, const int* secenek, int n);
void ic_sirayi_gecir(KuralDurum* d, KuralOlayListesi* l);
void ic_tur_baslat(KuralDurum* d, KuralOlayListesi* l, int s);
void ic_el_siniri(KuralDurum* d, KuralOlayListesi* l);

// Walking (kural_yuru.cpp)
void ic_yuru(KuralDurum* d, KuralOlayListesi* l);
void ic_catal_cevap(KuralDurum* d, KuralOlayListesi* l, int kare);
void ic_kapi_cevap(KuralDurum* d, KuralOlayListesi* l, int gir);
void ic_dur(KuralDurum* d, KuralOlayListesi* l);
void ic_kapidan_cik(KuralDurum* d, KuralOlayListesi* l, int geri_cekilme);
void ic_kanca(KuralDurum* d, KuralOlayListesi* l, int kare_sayisi);
void ic_geri_it(KuralDurum* d, KuralOlayListesi* l, int s, int n);
void ic_baslangic_geliri(KuralDurum* d, KuralOlayListesi* l, int s, bool durak);
bool ic_kare_etkili(const KuralDurum* d, int s);

// Squares (kural_kare.cpp)
void ic_kare_etkisi(KuralDurum* d, KuralOlayListesi* l);
// v is the value of the chosen option, and secim is its index in secenek.
void ic_kare_karari(KuralDurum* d, KuralOlayListesi* l, int tur, int v, int secim, const int* secenek, int n);
void ic_tuzak_sonucu(KuralDurum* d, KuralOlayListesi* l, bool basari);
void ic_tuzaklar(KuralDurum* d, KuralOlayListesi* l, int s);
void ic_tuzak_kur(KuralDurum* d, KuralOlayListesi* l, int s);
int ic_nadir_esya(KuralDurum* d, int s);
void ic_odul_isaretle(KuralDurum* d, int s, int kare);

// Rolls and combat (kural_savas.cpp)
void ic_atis_baslat(KuralDurum* d, KuralOlayListesi* l, int amac, int bonus, int hedef, int konu, int cesit, int ek);
void ic_zar_tekrar_cevap(KuralDurum* d, KuralOlayListesi* l, int v);
void ic_karsilik_cevap(KuralDurum* d, KuralOlayListesi* l, int cevaplayan, int v);
void ic_karsilasma(KuralDurum* d, KuralOlayListesi* l, int seviye);
void ic_bekci(KuralDurum* d, KuralOlayListesi* l);
void ic_merkez(KuralDurum* d, KuralOlayListesi* l);
void ic_saldiri_baslat(KuralDurum* d, KuralOlayListesi* l, int hedef, int degistirici, int sayi, int itme);
void ic_yetenek(KuralDurum* d, KuralOlayListesi* l, int yetenek, int hedef, int arguman);
void ic_pislik_ac(KuralDurum* d, KuralOlayListesi* l, int s, int hedef, int kart);
void ic_cal(KuralDurum* d, KuralOlayListesi* l, int hirsiz, int kurban, int n);
void ic_yardim_tp(KuralDurum* d, KuralOlayListesi* l, int veren, int alan);

// Cards and items (kural_kart.cpp)
void ic_kart_al(KuralDurum* d, KuralOlayListesi* l, int s, int kart);
void ic_kart_cek(KuralDurum* d, KuralOlayListesi* l, int s, int n);
// Kural_GecerliMi uses this to map a hand slot to the first slot holding the same card.
int ic_kart_bul(const KuralDurum* d, int s, int kart);
void ic_el_cikar(KuralDurum* d, int s, int yuva);
void ic_kart_at(KuralDurum* d, KuralOlayListesi* l, int s, int yuva);
int ic_en_dusuk_kart(const KuralDurum* d, int s);
void ic_kart_oyna(KuralDurum* d, KuralOlayListesi* l, int yuva, int hedef, int arguman);
void ic_sans_tasi_cevap(KuralDurum* d, KuralOlayListesi* l, int secim, const int* secenek, int n);
void ic_esya_kazan(KuralDurum* d, KuralOlayListesi* l, int s, int esya);
// ic_harac treats a false result as bankruptcy and kills the seat.
bool ic_sat(KuralDurum* d, KuralOlayListesi* l, int s, int miktar);
void ic_hareket_zari(KuralDurum* d, KuralOlayListesi* l);

// Hit points, gold, experience, death, clock (kural_ekonomi.cpp)
void ic_altin(KuralDurum* d, KuralOlayListesi* l, int s, int n, int karsi);
void ic_iyiles(KuralDurum* d, KuralOlayListesi* l, int s, int n);
void ic_tp(KuralDurum* d, KuralOlayListesi* l, int s, int n);
// Negative damage sources are the board and the clock. ic_hasar treats any kaynak >= 0 as a seat.
enum { KAYNAK_TAHTA = -1, KAYNAK_SAAT = -2 };
void ic_hasar(KuralDurum* d, KuralOlayListesi* l, int s, int n, int kaynak, bool tuzak);
// A nonzero iflas marks a bankruptcy death. It is counted in the stats and carried in the death
// event.
void ic_olum(KuralDurum* d, KuralOlayListesi* l, int s, int katil, int iflas);
// Ends the match through ic_mac_bitir when exactly one seat is left that is not eliminated.
void ic_ele(KuralDurum* d, KuralOlayListesi* l, int s, int katil);
void ic_harac(KuralDurum* d, KuralOlayListesi* l, int s);
void ic_son_saat_turu(KuralDurum* d, KuralOlayListesi* l);
void ic_durum_olayi(KuralOlayListesi* l, int s, int tur, int deger);
void ic_lanet_ekle(KuralDurum* d, KuralOlayListesi* l, int s, int n);
void ic_mac_bitir(KuralDurum* d, KuralOlayListesi* l, int kazanan);
