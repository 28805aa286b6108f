#pragma once
// Layered PSD and PSB documents: read into straight-alpha RGBA8 layers, then
// imported either flattened (one image) or as a mosaic (every layer trimmed
// and packed into one power-of-two-wide image with a slice per layer).

#include <cstdint>

struct Meta;
struct MetaSlice;

enum PsdLayerKind { PSD_LAYER_PIXELS = 0, PSD_LAYER_GROUP = 1, PSD_LAYER_ADJUSTMENT = 2 };

struct PsdLayer {
    char name[256];   // UTF-8
    int32_t kind;     // PsdLayerKind
    int32_t x, y, width, height;  // on the canvas, after clipping to it
    uint8_t* pixels;  // RGBA8 straight alpha, opacity and masks applied; null when none
    int32_t parent;   // enclosing group's index, -1 at top level
    uint8_t hidden;
    uint8_t visible;  // not hidden and every enclosing group visible
    uint8_t opacity;
    int32_t layer_id;
};

struct PsdDocument {
    int32_t version;  // 1 PSD, 2 PSB
    int32_t width, height;
    int32_t depth;       // 8, 16 or 32
    int32_t color_mode;  // 1 grayscale, 3 RGB
    PsdLayer* layers;    // file order: bottom-most first
    int32_t layer_count;
    uint8_t* merged;     // the document's own composite, null when it has none
    char message[256];   // a note for the log, or empty
};

struct PsdSlice {
    char name[64];
    int32_t layer;
    float x, y, width, height;  // in the imported image
    int32_t document_x, document_y;  // canvas position of the trimmed layer, y down
};

struct PsdImport {
    uint8_t* pixels;
    int32_t width, height;
    PsdSlice* slices;
    int32_t slice_count;
    int32_t document_width, document_height;
};

int Psd_IsPsd(const void* bytes, int64_t length);
int Psd_Read(const void* bytes, int64_t length, PsdDocument* document, char* message, int message_size);
void Psd_Free(PsdDocument* document);
int Psd_Import(const PsdDocument* document, int mosaic, int import_hidden, int padding, PsdImport* out);
void Psd_FreeImport(PsdImport* import);
int Psd_ImportFile(const char* path, PsdImport* out, PsdDocument* document, char* message, int message_size);
// The same for a document already in memory; `path` names it for its ".meta".
int Psd_ImportBytes(const char* path, const void* data, int64_t length, PsdImport* out, PsdDocument* document,
                    char* message, int message_size);
int32_t Psd_Slices(const PsdImport* import, const MetaSlice* meta_slices, int32_t meta_slice_count,
                   MetaSlice** out_slices);
void Psd_FitSkins(const PsdImport* import, Meta* meta);
void Psd_LayerPath(const PsdDocument* document, int32_t index, char* buffer, int size);
