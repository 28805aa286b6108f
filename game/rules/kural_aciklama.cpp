// Descriptions of cards, items, square kinds, board squares, hero passives, abilities and event
// cards: fixed Turkish sentences with the rule constants filled in.
#include "game/rules/kural.h"

// Writes Turkish description sentences into caller buffers for cards, items, square kinds, board
// squares, event cards, hero passives and abilities. Every public function starts with hazirla,
// which empties the buffer, so an unknown number leaves an empty string. Most numbers are literals
// passed as format arguments to Kural_MetinYaz, aliased as yaz. Card ranges and the guardian and
// centre encounter figures come from the rule tables instead. Board square texts pick second-floor
// wording by the square's floor and otherwise fall back to the square-kind text.
#define yaz Kural_MetinYaz

// Returns false for a null buffer or a size of zero or less, so the caller writes nothing.
// Otherwise it writes an empty string, which the switch defaults leave in place.
static bool hazirla(char* metin, int boyut) {
  if (!metin || boyut <= 0) return false;
  metin[0] = 0;
  return true;
}

// Cases 1-15 follow KuralKartNo; 0 and any other number give an empty text.
void Kural_KartAciklama(int kart, char* metin, int boyut) {
  if (!hazirla(metin, boyut)) return;
  // Only the range is taken from the card table. The other numbers in these sentences are
  // literals, so they must be kept in step with the rules by hand.
  int menzil = Kural_Kart(kart)->menzil;
  switch (kart) {
    case 1:
      yaz(metin, boyut, "Menzil %d: bir rakip %d kare geri gider (içeride %d). Geri gittiği karenin etkisi uygulanmaz.",
          menzil, 3, 1);
      break;
    case 2:
      yaz(metin, boyut, "Menzil %d: bir rakipten d%d+%d altın çal.", menzil, 4, 1);
      break;
    case 3:
      yaz(metin, boyut,
          "Bulunduğun kareye görünmez bir tuzak kur: oraya duran ilk rakip 1d%d hasar alır. Rakipler yalnız bir kart "
          "oynadığını görür.",
          8);
      break;
    case 4:
      yaz(metin, boyut, "Bir rakip sonraki %d d20 atışında dezavantajlı.", 2);
      break;
    case 5:
      yaz(metin, boyut, "Menzil %d: birine (sana da) %dd%d can. Başkasına verirsen %+d TP.", menzil, 2, 4, 1);
      break;
    case 6:
      yaz(metin, boyut, "Kendine %d altın ya da bir başkasına %d altın (%+d TP).", 4, 6, 1);
      break;
    case 7:
      yaz(metin, boyut,
          "Seçtiğin oyuncu bir sonraki isabetten hasar almaz. Başkasına verirsen %+d TP. Sana saldırılınca sıra dışında "
          "da oynanır.",
          1);
      break;
    case 8:
      // With printf-style %+d, 2 prints as "+2" and -2 as "-2", so the sentence shows both signed
      // choices.
      yaz(metin, boyut, "Hareket zarına %+d ya da %+d.", 2, -2);
      break;
    case 9:
      yaz(metin, boyut, "Hareket zarını ya da başarısız d20'ni yeniden at.");
      break;
    case 10:
      yaz(metin, boyut, "Bu sıra hareket zarını iki kez at, birini seç.");
      break;
    case 11:
      yaz(metin, boyut, "Karşılık: seni hedef alan bir pislik kartını boşa çıkar.");
      break;
    case 12:
      yaz(metin, boyut, "Karşılık: seni hedef alan bir pislik kartını oynayana yansıt.");
      break;
    case 13:
      yaz(metin, boyut, "Karşılık: sana isabet eden bir saldırı dezavantajla yeniden atılır.");
      break;
    case 14:
      yaz(metin, boyut, "Bu sıranın saldırısında avantaj; isabet ederse %+d hasar.", 2);
      break;
    case 15:
      yaz(metin, boyut, "Deste üstündeki %d karta bak, birini eline al; öbürleri aynı sırayla destenin üstüne döner.", 3);
      break;
    default:
      break;
  }
}

// Short forms of the same cards without the range, so no table lookup is needed.
void Kural_KartKisa(int kart, char* metin, int boyut) {
  if (!hazirla(metin, boyut)) return;
  switch (kart) {
    case 1: yaz(metin, boyut, "Rakibi %d kare geri it", 3); break;
    case 2: yaz(metin, boyut, "Rakipten d%d+%d altın çal", 4, 1); break;
    case 3: yaz(metin, boyut, "Karene gizli tuzak: 1d%d hasar", 8); break;
    case 4: yaz(metin, boyut, "Rakibin %d d20 atışı kötü", 2); break;
    case 5: yaz(metin, boyut, "%dd%d can", 2, 4); break;
    case 6: yaz(metin, boyut, "%d altın al", 4); break;
    case 7: yaz(metin, boyut, "Sonraki isabetten hasar alma"); break;
    case 8: yaz(metin, boyut, "Zara %+d ya da %+d", 2, -2); break;
    case 9: yaz(metin, boyut, "Zarı yeniden at"); break;
    case 10: yaz(metin, boyut, "İki zar at, birini seç"); break;
    case 11: yaz(metin, boyut, "Sana oynanan pislik kartını boz"); break;
    case 12: yaz(metin, boyut, "Pislik kartını oynayana yolla"); break;
    case 13: yaz(metin, boyut, "Sana gelen isabeti yeniden attır"); break;
    case 14: yaz(metin, boyut, "Saldırında avantaj, %+d hasar", 2); break;
    case 15: yaz(metin, boyut, "Desteden %d kart gör, birini al", 3); break;
    default: break;
  }
}

// Cases 1-8 follow KuralEsyaNo; 0 and other numbers give an empty text.
void Kural_EsyaAciklama(int esya, char* metin, int boyut) {
  if (!hazirla(metin, boyut)) return;
  switch (esya) {
    case 1: yaz(metin, boyut, "Silah hasarı %+d.", 1); break;
    case 2: yaz(metin, boyut, "İsabet %+d, silah hasarı %+d.", 1, 2); break;
    case 3: yaz(metin, boyut, "ZS %+d.", 1); break;
    case 4: yaz(metin, boyut, "ZS %+d; tuzak hasarı yarıya.", 2); break;
    case 5: yaz(metin, boyut, "Başarısız bir d20'yi yeniden at; sonra %d tur dolar.", 5); break;
    case 6: yaz(metin, boyut, "Sıra başında %d can.", 1); break;
    case 7: yaz(metin, boyut, "Başla geliri %+d; dükkân fiyatları %+d.", 2, -1); break;
    case 8: yaz(metin, boyut, "Her sıra bir kez hareket zarını yeniden at."); break;
    default: break;
  }
}

// Cases 0-23 follow KuralKareTuru; KURAL_KARE_TUR_SAYISI and any other value give an empty text.
void Kural_KareAciklama(int tur, char* metin, int boyut) {
  if (!hazirla(metin, boyut)) return;
  switch (tur) {
    case 0: yaz(metin, boyut, "Geçince %d altın ve %d kart; durunca %d altın ve %d kart.", 6, 1, 9, 1); break;
    case 1: yaz(metin, boyut, "d%d+%d altın.", 4, 2); break;
    case 2: yaz(metin, boyut, "Üstteki iki karttan birini al."); break;
    case 3: yaz(metin, boyut, "Canavar, engel ya da bilmece: kazanırsan altın ve TP, kaybedersen hasar."); break;
    case 4: yaz(metin, boyut, "%d eşyadan birini altınla al.", 3); break;
    case 5: yaz(metin, boyut, "Can tavanının yarısı kadar can; sıra başına dek saldırı ve rakip etkisi almazsın."); break;
    case 6: yaz(metin, boyut, "Çeviklik (%d): başaramazsan 1d%d hasar ya da %d altın.", 12, 6, 3); break;
    case 7: yaz(metin, boyut, "Bütün masayı etkileyen bir olay."); break;
    case 8: yaz(metin, boyut, "%d altına desteden %d kart (takas sonra gelecek).", 3, 1); break;
    case 9: yaz(metin, boyut, "%d altın bağışla: %d TP ve kutsama ya da laneti kaldır.", 4, 1); break;
    case 10: yaz(metin, boyut, "Geçiş ücreti %d altın; ödemezsen 1d%d hasar.", 2, 4); break;
    case 11:
      yaz(metin, boyut, "Geçerken durup içeri girebilirsin; kalan hareket yanar. Girdiğin kapıdan çıkarsın.");
      break;
    case 12: yaz(metin, boyut, "İç katın güçlü karşılaşması."); break;
    case 13: yaz(metin, boyut, "Nadir bir eşya ya da %d kart ve %d altın (oyuncu başına bir kez).", 2, 5); break;
    case 14: yaz(metin, boyut, "Çeviklik (%d): başaramazsan %dd%d hasar.", 14, 2, 6); break;
    case 15: yaz(metin, boyut, "Kalıcı %+d nitelik; bedeli %d can tavanı (oyuncu başına bir kez).", 1, 2); break;
    case 16: yaz(metin, boyut, "Bütün canın yenilenir."); break;
    case 17: yaz(metin, boyut, "Nadir eşyalar satan dükkân."); break;
    case 18: yaz(metin, boyut, "Laneti alırsan nadir bir eşya."); break;
    case 19: {
      // The guardian sentence takes its difficulty, gold, experience and damage dice from
      // encounter 12 of the table; only the fallback gold of 5 is a literal.
      const KuralKarsilasma* e = Kural_Karsilasma(12);
      yaz(metin, boyut,
          "Yenmeden 2. kata geçilmez (ZS %d). Yenersen nadir eşya (yoksa %d altın), %d altın, %d TP; yenemezsen %dd%d "
          "hasar ve geri itilirsin.",
          e->zorluk, 5, e->altin, e->tp, e->hasar_sayisi, e->hasar_zari);
      break;
    }
    case 20: yaz(metin, boyut, "Kapının arkası: buradan geri yürüyen girdiği kapıdan çıkar."); break;
    case 21: yaz(metin, boyut, "Açılmamış kare. İlk duran açar."); break;
    case 22: yaz(metin, boyut, "Boş kare: bir şey olmaz."); break;
    case 23: {
      // The centre sentence uses encounter 13 the same way, with the count of 2 rare items fixed.
      const KuralKarsilasma* e = Kural_Karsilasma(13);
      yaz(metin, boyut,
          "Merkezin canavarı (ZS %d): yenersen %d nadir eşya (yoksa altın), %d altın, %d TP ve taç: Haraç ödemezsin. "
          "Yenemezsen %dd%d hasar.",
          e->zorluk, 2, e->altin, e->tp, e->hasar_sayisi, e->hasar_zari);
      break;
    }
    default: break;
  }
}

// Describes one square of the current board. A null state, or a square Kural_TahtaKare does not
// return, leaves the text empty.
void Kural_TahtaKareAciklama(const KuralDurum* d, int kare, char* metin, int boyut) {
  if (!hazirla(metin, boyut)) return;
  if (!d) return;
  const KuralTahtaKaresi* k = Kural_TahtaKare(d, kare);
  if (!k) return;
  // The kind comes from the state's kare_turu, not the board's k->tur, so a fog square that has
  // been revealed is described by its current kind.
  int tur = d->kare_turu[kare];
  // On floor 2, four kinds get their stronger second-floor text; every other kind or floor falls
  // through to the plain kind text.
  if (k->kat == 2) {
    switch (tur) {
      case KURAL_KARE_ZOR_KARSILASMA:
        yaz(metin, boyut,
            "2. katın güçlü karşılaşması: zorluk %+d, hasar %+d zar; kazanırsan %+d altın ve %+d TP fazla.", 3, 1, 3, 2);
        return;
      case KURAL_KARE_HAZINE:
        yaz(metin, boyut, "Nadir bir eşya ya da %d kart ve %d altın (oyuncu başına bir kez).", 2, 8);
        return;
      case KURAL_KARE_SERT_TUZAK:
        yaz(metin, boyut, "Çeviklik (%d): başaramazsan %dd%d hasar.", 17, 3, 6);
        return;
      case KURAL_KARE_SISLI:
        yaz(metin, boyut, "Açılmamış 2. kat karesi: daha zor, daha kazançlı. İlk duran açar.");
        return;
      default:
        break;
    }
  }
  // Reached for floors other than 2 and for second-floor kinds without their own wording.
  Kural_KareAciklama(tur, metin, boyut);
}

// Event cards are numbered from 0, unlike cards and items; cases 0-5 have text.
void Kural_OlayKartiAciklama(int kart, char* metin, int boyut) {
  if (!hazirla(metin, boyut)) return;
  switch (kart) {
    case 0: yaz(metin, boyut, "Herkes %d altın alır.", 3); break;
    case 1: yaz(metin, boyut, "Sığınakta olmayan herkes 1d%d hasar alır.", 4); break;
    case 2: yaz(metin, boyut, "Herkes %d kart çeker.", 1); break;
    case 3: yaz(metin, boyut, "Sığınakta olmayanlardan en çok altını olan(lar) %d altın kaybeder.", 4); break;
    case 4: yaz(metin, boyut, "Herkes %d can yeniler.", 3); break;
    case 5: yaz(metin, boyut, "Olayı çeken %d kart ve %d TP alır.", 1, 1); break;
    default: break;
  }
}

// Only heroes 0 and 1 have a passive text; any other number leaves the text empty.
void Kural_PasifAciklama(int kahraman, char* metin, int boyut) {
  if (!hazirla(metin, boyut)) return;
  if (kahraman == 0)
    yaz(metin, boyut, "İsabet ettirdiğin her saldırıda hedeften %d altın alırsın (seviye %d: %d).", 2, 5, 3);
  else if (kahraman == 1)
    yaz(metin, boyut, "Aldığın her hasar %d eksik, en az %d (seviye %d: %d eksik).", 1, 1, 5, 2);
}

// Ability sentences are numbered 2 * hero + ability, so ids 0-3 cover both abilities of both
// heroes. It does not empty the buffer itself, so its caller must.
static void yetenek_metni(int id, char* metin, int boyut) {
  switch (id) {
    case 0: yaz(metin, boyut, "%d saldırı yap, her biri %+d ile.", 2, -2); break;
    case 1: yaz(metin, boyut, "Hareketten sonra en çok %d kare ileri kay; yeni karenin etkisini uygula ya da atla.", 3); break;
    case 2: yaz(metin, boyut, "Aynı karedeki bir rakibe saldır; isabette %d kare geri iter.", 2); break;
    case 3:
      yaz(metin, boyut, "Menzil %d: bir oyuncuya (sana da) senin sıra başına dek ZS %+d. Başkasına verirsen %+d TP.", 2, 3,
          1);
      break;
    default: break;
  }
}

void Kural_YetenekAciklama(int kahraman, int yetenek, char* metin, int boyut) {
  if (!hazirla(metin, boyut)) return;
  // Heroes and abilities outside 0-1 leave the text empty before any table lookup.
  if (kahraman < 0 || kahraman > 1 || yetenek < 0 || yetenek > 1) return;
  // The ability body is written into a local buffer first, then placed into the full sentence.
  char aciklama[192];
  yetenek_metni(2 * kahraman + yetenek, aciklama, sizeof aciklama);
  const KuralYetenek& y = Kural_Kahraman(kahraman)->yetenek[yetenek];
  // For example, hero 1 and ability 1 give id 3. " Eylem harcamaz." is appended only when the
  // table marks the ability as free, and the cooldown count comes from the same table entry.
  yaz(metin, boyut, "%s%s Bekleme %d sıra.", aciklama, y.bedava == 1 ? " Eylem harcamaz." : "", y.bekleme);
}

void Kural_YetenekKisa(int kahraman, int yetenek, char* metin, int boyut) {
  if (!hazirla(metin, boyut)) return;
  if (kahraman < 0 || kahraman > 1 || yetenek < 0 || yetenek > 1) return;
  // Uses the same 2 * hero + ability numbering as yetenek_metni.
  switch (2 * kahraman + yetenek) {
    case 0: yaz(metin, boyut, "%d saldırı, her biri %+d", 2, -2); break;
    case 1: yaz(metin, boyut, "Yürüdükten sonra %d kare ileri kay", 3); break;
    case 2: yaz(metin, boyut, "Aynı karedekine vur, %d kare it", 2); break;
    case 3: yaz(metin, boyut, "Bir oyuncuya zırh %+d", 3); break;
    default: break;
  }
}
