// Turkish texts of the rules: seat names, event log lines, command labels, the pending decision's
// question and options, the table-clock lines, and the descriptions of cards, items, squares,
// heroes and event cards. Every text is UTF-8. Functions that fill a caller's buffer write nothing
// for a null buffer or a size of 0 or less; otherwise the buffer first becomes the empty text and
// then receives the text, cut to fit (never inside a UTF-8 character) and zero-terminated.
#pragma once

#include "game/rules/kural.h"

// Seat display name: the hero's name, with "(seat + 1)" when another seat plays the same hero;
// "?" for a seat that is not one. Returns the buffer, or a constant empty text for no buffer.
const char* Kural_OyuncuAdi(const KuralDurum* d, int oyuncu, char* metin, int boyut);
void Kural_OlayMetni(const KuralDurum* d, const KuralOlay* olay, char* metin, int boyut);
void Kural_KomutMetni(const KuralDurum* d, const KuralKomut* komut, char* metin, int boyut);
void Kural_SecenekMetni(const KuralDurum* d, int secenek, char* metin, int boyut);
const char* Kural_KararSorusu(const KuralDurum* d);
// Table-clock lines, long and short; 1 in the last hour, else 0.
int Kural_SaatDurumu(const KuralDurum* d, char* metin, int boyut);
int Kural_SaatKisa(const KuralDurum* d, char* metin, int boyut);

// Descriptions (index out of range: the empty text).
void Kural_KartAciklama(int kart, char* metin, int boyut);
void Kural_KartKisa(int kart, char* metin, int boyut);
void Kural_EsyaAciklama(int esya, char* metin, int boyut);
void Kural_KareAciklama(int kare_turu, char* metin, int boyut);
void Kural_TahtaKareAciklama(const KuralDurum* d, int kare, char* metin, int boyut);
void Kural_OlayKartiAciklama(int olay_karti, char* metin, int boyut);
void Kural_PasifAciklama(int kahraman, char* metin, int boyut);
void Kural_YetenekAciklama(int kahraman, int yetenek, char* metin, int boyut);
void Kural_YetenekKisa(int kahraman, int yetenek, char* metin, int boyut);

// Shared by the text files: formatted print into a sized buffer that never splits a UTF-8
// character, and the same appended to the text already in the buffer.
void Kural_MetinYaz(char* metin, int boyut, const char* bicim, ...) __attribute__((format(printf, 3, 4)));
void Kural_MetinEkle(char* metin, int boyut, const char* bicim, ...) __attribute__((format(printf, 3, 4)));
