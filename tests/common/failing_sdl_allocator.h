#pragma once
// SDL's allocator refusing every request while one of these lives, as when
// memory runs out inside SDL_LoadFile (the file layer's whole-file reads).
// Blocks made before are freed by the allocator they came from: the free
// function stays SDL's own.
#include <SDL.h>

class Test_FailingSdlAllocator {
public:
    Test_FailingSdlAllocator() {
        // SDL makes a thread's error text on its first error or log line; made
        // while refused, that failure is reported through the same path again
        // and again until the stack runs out. A running player has it long before.
        SDL_ClearError();
        SDL_GetMemoryFunctions(&real_malloc_, &real_calloc_, &real_realloc_, &real_free_);
        SDL_SetMemoryFunctions(Refuse, RefuseArray, RefuseResize, real_free_);
    }
    ~Test_FailingSdlAllocator() { SDL_SetMemoryFunctions(real_malloc_, real_calloc_, real_realloc_, real_free_); }
    Test_FailingSdlAllocator(const Test_FailingSdlAllocator&) = delete;
    Test_FailingSdlAllocator& operator=(const Test_FailingSdlAllocator&) = delete;

private:
    static void* SDLCALL Refuse(size_t) { return nullptr; }
    static void* SDLCALL RefuseArray(size_t, size_t) { return nullptr; }
    static void* SDLCALL RefuseResize(void*, size_t) { return nullptr; }

    SDL_malloc_func real_malloc_ = nullptr;
    SDL_calloc_func real_calloc_ = nullptr;
    SDL_realloc_func real_realloc_ = nullptr;
    SDL_free_func real_free_ = nullptr;
};
