// Feeds the game's JSON reader arbitrary text: it must accept or refuse
// without crashing or leaking, and an accepted tree must be well formed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/table/remote/json/js.h"

namespace {

void yoksa_dur(bool kosul) {
  if (!kosul) abort();
}

void dolas(const JsDeger* d, int derinlik, bool nesnede) {
  yoksa_dur(d->tur >= JS_NULL && d->tur <= JS_NESNE);
  yoksa_dur(nesnede == (d->ad != nullptr));
  yoksa_dur((d->tur == JS_METIN) == (d->metin != nullptr));
  yoksa_dur(d->tur == JS_SAYI || !d->tam);
  if (d->tur == JS_DIZI || d->tur == JS_NESNE) {
    yoksa_dur(derinlik < JS_AZAMI_DERINLIK);
    for (const JsDeger* c = d->ilk; c; c = c->sonraki) {
      dolas(c, derinlik + 1, d->tur == JS_NESNE);
      // The first member of a name is what a lookup finds.
      if (d->tur == JS_NESNE) {
        const JsDeger* bulunan = Js_Al(d, c->ad);
        yoksa_dur(bulunan != nullptr && strcmp(bulunan->ad, c->ad) == 0);
      }
    }
  } else {
    yoksa_dur(d->ilk == nullptr);
  }
  if (d->metin) (void)strlen(d->metin);
  int64_t v;
  (void)Js_Tam(d, &v);
  (void)Js_Dogru(d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string metin(reinterpret_cast<const char*>(data), size);
  JsBelge belge{};
  int sonuc = Js_Oku(&belge, metin.c_str());
  yoksa_dur((sonuc == 1) == (belge.kok != nullptr));
  if (sonuc) dolas(belge.kok, 0, false);
  else yoksa_dur(belge.blok == nullptr);
  Js_Birak(&belge);
  return 0;
}
