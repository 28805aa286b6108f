#pragma once
// One capture-harness step over explicit inputs, so tests can run it without
// the process-wide counter or the environment.

#include <cstdint>

struct CekimGirdisi {
    const char* hazir;       // UX_HAZIR: ready-file path, null when absent
    const char* hazir_kare;  // UX_HAZIR_KARE, null when absent
    const char* cikis;       // UX_CIKIS, null when absent
};

// Advances *kare and writes the ready file when it is due; 1 when the game
// should quit now.
int Cekim_Adim(int32_t* kare, int varsayilan_kare, const CekimGirdisi* g);
