#pragma once
// Cards flying from the hand, the ability cards or a seat's panel to the top
// of the acting hero's figure after a card is played or an ability is used.

struct MasaDurumu;
struct OyunKaresi;

// Ages every flight, ends it at 0.5 s (or when its seat has left the view)
// and draws it on an arc, fading out at the end.
void Panel_KartUcuslari(MasaDurumu* masa, OyunKaresi* k);
