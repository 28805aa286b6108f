// kstpak DATA_FOLDER OUTPUT_FILE
// Packs every file below the data folder into a sealed data pack that the
// player mounts when it lies in its data folder as "data.kstpak".
#include <cstdio>

#include "core/pack/pack_writer.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "Kullanim: kstpak VERI_KLASORU CIKTI_DOSYASI\n");
        return 2;
    }
    char error[1200];
    int entries = 0;
    if (!PackWriter_PackFolder(argv[1], argv[2], &entries, error, sizeof error)) {
        fprintf(stderr, "kstpak: %s\n", error);
        return 1;
    }
    printf("kstpak: %d dosya -> %s\n", entries, argv[2]);
    return 0;
}
