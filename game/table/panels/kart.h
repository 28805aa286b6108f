#pragma once
// One card as the table draws it: ability cards, the hand, the options of
// the decision window and the small flying cards.

struct Cizim;

struct KartGorunumu {
    int simge;        // icon number, negative for none
    float renk[4];    // a card kind's or a seat's colour
    const char* etiket;  // small label on a large card, or null
    const char* ad;      // name on the plate, or null
    unsigned char arka;  // draw the back instead of the face
};

// Draws a card of w by h at (x, y) from layer d up, with alpha a. `icerik`
// enables the icon and the texts. [x0, x1] is the strip not covered by a
// neighbour; pass 0 and 1000000 for the whole card.
void kart_ciz(const Cizim* c, const KartGorunumu* g, float x, float y, float w, float h, int d, float a,
              int icerik, float x0, float x1);
