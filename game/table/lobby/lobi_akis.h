#pragma once
// The lobby's flow as its screen and the tests call it: the local side's
// choices, the mode text both sides send, the displayed room code, and the
// site room steps whose failures land in the lobby message.
#include <cstddef>
#include <cstdint>

struct App;
struct MasaDurumu;

// Turn times a friends' room offers, in seconds (0: none).
inline constexpr int32_t SURELER[4] = {0, 30, 60, 120};
// A quick match's turn time, the same for everyone.
inline constexpr int32_t ESLESME_SANIYE = 45;

// Back to the setup screen with the seats saved when the lobby opened.
void Lobi_Geri(MasaDurumu* masa);
// The turn time of the chosen mode.
int32_t Lobi_Saniye(const MasaDurumu* masa);
// A six-character room code of `sayi` as "ABC-DEF"; the formatted length.
int Lobi_OdaKodu(uint32_t sayi, char* cikti, size_t boyut);
// The mode text ("arkadas-60,macera", "eslesme,klasik", ...) into `cikti`.
void Lobi_KipMetni(const MasaDurumu* masa, char* cikti, size_t boyut);

// Adds typed text to the code entry: letters raised to upper case, letters
// and digits kept, everything else skipped, at most 12 characters.
void Lobi_KodEkle(char kod[16], const char* yazilan);
// The code entry's typing of this frame: text, Backspace and Ctrl+A in the
// order they came; typing or Backspace on the selected code replaces it.
// Enter on a code that is not empty submits it and Escape gives the entry
// up: either stops the typing there, and what came after it in the frame is
// not the entry's. Returns the LobiKodSonu that ended the typing.
enum LobiKodSonu { LOBI_KOD_YAZILDI = 0, LOBI_KOD_ONAY = 1, LOBI_KOD_VAZGEC = 2 };
int Lobi_KodYaz(MasaDurumu* masa, App* app);

// The site side. Each room step clears the lobby message on success and
// copies the site match's error text (when any) into it on failure.
void Site_LobiKapat(MasaDurumu* masa);
int Site_OdaAc(MasaDurumu* masa);
int Site_Katil(MasaDurumu* masa);
int Site_Kahraman(MasaDurumu* masa, int32_t kahraman);
int Site_Hazir(MasaDurumu* masa, int32_t hazir);
int Site_Baslat(MasaDurumu* masa);
void Site_OdadanCik(MasaDurumu* masa);
