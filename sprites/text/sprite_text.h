#pragma once
// The token and writing rules the sprite file formats share (sprite libraries
// and sprite shape profiles): tokens split on blanks, quoted tokens with '"'
// and '\' escaped by '\', sprite values "none", "square" or a quoted
// reference, and a growing text buffer that keeps what fit when memory runs out.

#include <cstddef>
#include <cstdint>

struct App;

enum { SPRITE_TEXT_REFERENCE_SIZE = 600 };

struct SpriteTextCursor {
    const char* at;
    const char* end;
};

// The next token, at most `limit` characters kept; the rest of an over-long
// token is skipped, never read as the next one. False at the end of the text.
bool SpriteText_Token(SpriteTextCursor& c, char* out, int limit);
// "none" and "" are no sprite, "square" the built-in square; anything else a
// reference through the asset layer's loader gate. A sprite that does not
// load is no sprite.
uint32_t SpriteText_SpriteValue(App* app, const char* value);

struct SpriteTextBuffer {
    char* data;
    size_t length;
    size_t capacity;
    bool failed;  // memory ran out: what was written so far is kept
};

// 256 bytes first, doubling as needed; data is null when even that failed.
SpriteTextBuffer SpriteText_New();
void SpriteText_Put(SpriteTextBuffer& t, const char* s);
void SpriteText_PutQuoted(SpriteTextBuffer& t, const char* s);
// "none", "square" or the quoted reference of the sprite's asset name.
void SpriteText_PutSprite(SpriteTextBuffer& t, App* app, uint32_t sprite);

// The file path of an asset path: under the asset root when there is an asset
// database, else the path itself; 0 when it does not fit.
int SpriteText_FullPath(App* app, const char* path, char full[1024]);
