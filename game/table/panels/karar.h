#pragma once
// The decision window above the main panel: who decides, the question, an
// information line and one button (or one card) per option; a click or a
// number key sends the option.

struct MasaDurumu;
struct OyunKaresi;
struct KuralDurum;
struct Cizim;

void Panel_Karar(MasaDurumu* masa, OyunKaresi* k);
// Sets the frame's tip to "name: description" when option `secenek` of the
// view's decision names a card or an item; otherwise leaves the tip alone.
void secenek_ipucu(const KuralDurum* gorus, int secenek, const Cizim* c);
// The interface icon code (`Arayuz_Simge`) of an option of value `deger` in a
// decision of kind `tur`, -1 when the option has no icon.
int Karar_SecenekSimgesi(int tur, int deger);
