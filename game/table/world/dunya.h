#pragma once
// The world view of the adventure map: the board set in a generated
// landscape (one 2400 x 1440 picture covering 7200 x 4320 board units
// around the board's origin), the markers of its squares, the pixel-art
// target rings and the minimap in the main panel.
//
// The picture is built on the first frame the view is on and kept as one
// texture until the board's map or variant or the engine context changes.
// Its ids belong to one engine context and are forgotten with that
// context's last table (Dunya_Birak).

#include <cstdint>

struct App;
struct Cizim;
struct MasaDurumu;
struct KuralDurum;

// 1 when the world view is to be used this frame: QND_DUNYA is not exactly
// "0", no build failed, the table art is present, the view's map is the
// adventure map and its layout has ring measures.
int Dunya_Acik(const MasaDurumu* masa);
// Starts a frame: the view counts as not drawn until Dunya_Zemin draws it.
void Dunya_KareBasi(void);
// 1 when the world was drawn this frame.
int Dunya_Etkin(void);
// Builds the picture when needed and draws the backdrop and the picture.
void Dunya_Zemin(const Cizim* c, MasaDurumu* masa);
// A square's plate radius in board units; 0 for a missing square.
float Dunya_PlakaR(const KuralDurum* gorus, int32_t kare);
// One square's marker: pulse and hover rings, glow, stone disc, icon, trap mark.
void Dunya_Kare(const Cizim* c, MasaDurumu* masa, int32_t kare, int32_t tur, int ustunde);
// A pixel-art target ring of radius plate radius + `pay` around the
// rectangle's centre (x, y of `kare_dortgeni`), the colour's alpha set to `saydamlik`.
void Dunya_Hedef(const Cizim* c, const float kare_dortgeni[4], float plaka_r, const float renk[4], float pay,
                 float saydamlik);
// The minimap in the panel; a click or drag on it moves the camera.
void Dunya_Harita(MasaDurumu* masa, const Cizim* ekran);

// Forgets the ids made for `app` (its last table went). Nothing for another context.
void Dunya_Birak(App* app);

// Tests: the texture id of the picture and of the stone disc (0 none), and
// a switch that makes the next builds' allocation fail.
uint32_t Dunya_Doku(void);
uint32_t Dunya_TasDokusu(void);
void Dunya_TestBellekHatasi(int acik);
// Tests of the cache and the drawing, which need no picture content: builds
// leave the picture blank (the work set, texture and build line stay real).
void Dunya_TestYalin(int acik);
// Tests: forgets everything, including a failure, as a new process would.
void Dunya_TestSifirla(void);
