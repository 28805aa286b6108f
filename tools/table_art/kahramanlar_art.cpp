// Image set: to be drawn.
#include "tools/table_art/table_art.h"

int TableArt_Kahramanlar(const char* kok) {
    (void)kok;
    return 1;
}
