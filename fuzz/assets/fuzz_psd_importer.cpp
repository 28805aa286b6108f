// PSD and PSB bytes of any shape: read, then import both ways.
#include <cstdint>
#include <cstdlib>

#include "assets/psd/psd.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PsdDocument document;
    char message[160];
    if (!Psd_Read(data, int64_t(size), &document, message, sizeof message)) {
        if (document.layers || document.merged || !message[0]) abort();
        return 0;
    }
    for (int mosaic = 0; mosaic < 2; mosaic++) {
        PsdImport result;
        if (Psd_Import(&document, mosaic, mosaic, 2, &result)) {
            // A flattened image has the canvas size (the texture importer checks it);
            // a mosaic never exceeds 16384 a side.
            if (!result.pixels || result.width < 1 || result.height < 1) abort();
            if (mosaic && (result.width > 16384 || result.height > 16384)) abort();
            if (!mosaic && (result.width != document.width || result.height != document.height)) abort();
        }
        Psd_FreeImport(&result);
    }
    char path[256];
    for (int32_t i = 0; i < document.layer_count; i++) Psd_LayerPath(&document, i, path, sizeof path);
    Psd_Free(&document);
    return 0;
}
