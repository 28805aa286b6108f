#pragma once
// The small windows of the game frame: the end window, the hot-seat curtain
// that hides the hands until the next person confirms, and the tip box that
// follows the pointer.

#include <cstdint>

struct MasaDurumu;
struct OyunKaresi;

void Panel_Son(MasaDurumu* masa, OyunKaresi* k);
void Panel_Perde(MasaDurumu* masa, OyunKaresi* k);
void Panel_Ipucu(MasaDurumu* masa, OyunKaresi* k);
// 32-bit FNV-1a of a text: the tip box fades in again only when it changes.
uint32_t Ipucu_Ozeti(const char* metin);
