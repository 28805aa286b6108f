/* Our own copy of the Ogg Vorbis decoder (stb_vorbis from libstb-dev).
 * A corrupt header can ask it for an absurd (even negative) allocation;
 * every allocation here is bounded, so such a file fails to open instead of
 * reaching the allocator (no clip needs more than a few megabytes). Its
 * blocks come zeroed: when a header breaks off half way, the decoder frees
 * a table of pointers it had not filled yet, and those must be null. */

#include <stdlib.h>
#include <string.h>
#include <limits.h>
#include <math.h>
#include <assert.h>
#if defined(__linux__)
#include <alloca.h>
#endif

/* While a decoder opens, every block it takes is noted: on a failed open the
 * decoder leaves some of its scratch blocks behind, and they are freed here. */
static __thread void** tracked;
static __thread int tracked_count, tracked_capacity, tracking;

static void Track(void* block) {
    if (!tracking || !block) return;
    if (tracked_count == tracked_capacity) {
        int capacity = tracked_capacity ? tracked_capacity * 2 : 64;
        void** grown = (void**)realloc(tracked, sizeof(void*) * (size_t)capacity);
        if (!grown) return;
        tracked = grown;
        tracked_capacity = capacity;
    }
    tracked[tracked_count++] = block;
}

static void Untrack(void* block) {
    if (!tracking || !block) return;
    for (int i = tracked_count - 1; i >= 0; i--) {
        if (tracked[i] == block) {
            tracked[i] = tracked[--tracked_count];
            return;
        }
    }
}

static const size_t kLargestBlock = (size_t)256 << 20;

static void* BoundedMalloc(size_t size) {
    void* block = size > kLargestBlock ? NULL : calloc(1, size);
    Track(block);
    return block;
}

static void* BoundedRealloc(void* block, size_t size) {
    if (size > kLargestBlock) return NULL;
    Untrack(block);
    void* moved = realloc(block, size);
    Track(moved ? moved : block);
    return moved;
}

static void TrackedFree(void* block) {
    Untrack(block);
    free(block);
}

#define malloc(size) BoundedMalloc(size)
#define realloc(block, size) BoundedRealloc(block, size)
#define free(block) TrackedFree(block)

#define STB_VORBIS_NO_PUSHDATA_API
#define STB_VORBIS_NO_STDIO
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-value"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wshadow"
#endif
#include <stb/stb_vorbis.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

/* The first bytes of the stream's second packet (the comment header),
 * gathered from the Ogg pages as the decoder reads them: pages in file order,
 * packets ended by a lacing value below 255. Returns the bytes copied. */
static int CommentHeaderStart(const unsigned char* data, int size, unsigned char* out, int capacity) {
    int packet = 0, copied = 0, at = 0;
    while (at + 27 <= size && memcmp(data + at, "OggS", 4) == 0) {
        int segments = data[at + 26];
        int body = at + 27 + segments;
        if (body > size) return copied;
        for (int s = 0; s < segments; s++) {
            int lace = data[at + 27 + s];
            if (body + lace > size) lace = size - body;
            if (packet == 1) {
                int n = lace < capacity - copied ? lace : capacity - copied;
                memcpy(out + copied, data + body, (size_t)n);
                copied += n;
                if (copied == capacity) return copied;
            }
            body += lace;
            if (data[at + 27 + s] < 255 && ++packet > 1) return copied;
        }
        at = body;
    }
    return copied;
}

static unsigned int Le32(const unsigned char* p) {
    return (unsigned int)p[0] | (unsigned int)p[1] << 8 | (unsigned int)p[2] << 16 | (unsigned int)p[3] << 24;
}

/* The decoder mishandles a comment list it cannot allocate (it walks the
 * missing list while cleaning up). A real list needs at least four bytes of
 * the file per comment, so a count beyond that marks a corrupt file, refused
 * before the decoder sees it. */
static int CommentCountPlausible(const unsigned char* data, int size) {
    unsigned char head[4096];
    int n = CommentHeaderStart(data, size, head, (int)sizeof head);
    if (n < 11 || memcmp(head, "\x03vorbis", 7) != 0) return 1;  /* the decoder's own checks refuse it */
    unsigned int vendor = Le32(head + 7);
    if (vendor > (unsigned int)size) return 0;
    if ((int)(11 + vendor + 4) > n) return 1;  /* a long vendor text: the count lies beyond what we gathered */
    unsigned int count = Le32(head + 11 + vendor);
    return (int)count <= 0 || count <= (unsigned int)size / 4;
}

stb_vorbis* Vorbis_OpenMemory(const unsigned char* data, int size) {
    int error = 0;
    if (!data || size <= 0 || !CommentCountPlausible(data, size)) return NULL;
    tracking = 1;
    tracked_count = 0;
    stb_vorbis* decoder = stb_vorbis_open_memory(data, size, &error, NULL);
    tracking = 0;
    if (!decoder)
        for (int i = 0; i < tracked_count; i++) TrackedFree(tracked[i]);
    tracked_count = 0;
    return decoder;
}
