#pragma once
// Runs a helper program once per request without ever blocking the frame:
// the request goes to its standard input, its standard output is collected
// by polling once per frame. Knows nothing of what the bytes mean.
#include <cstdint>

// Results of Surec_Bak.
enum SurecDurumu { SUREC_CALISIYOR = 0, SUREC_BITTI = 1, SUREC_BASARISIZ = 2 };

inline constexpr uint64_t SUREC_ILK_KAPASITE = 65536;
inline constexpr uint64_t SUREC_AZAMI_KAPASITE = 8388608;  // output cap, terminator included
inline constexpr int SUREC_VARSAYILAN_SURE_MS = 5000;

// One running or finished child; made by Surec_Baslat, freed by Surec_Kapat.
struct Surec {
  int pid;                 // the child; 0 once reaped
  int cikti_fd;            // read end of the child's standard output, non-blocking; -1 when closed
  int girdi_fd;            // write end of the child's standard input while request bytes remain; -1 after
  char* cikti;             // everything read so far; null until the first byte
  uint64_t uzunluk;        // bytes held in cikti
  uint64_t kapasite;       // 0 or 65,536 times a power of two, at most SUREC_AZAMI_KAPASITE
  uint64_t son_an;         // monotonic milliseconds after which a running child counts as failed
  int32_t durum;           // SurecDurumu; once non-zero it never changes
  int32_t cikis_kodu;      // exit status once reaped (-1 when killed by a signal)
  char* istek;             // heap copy of the request while bytes remain to be written
  uint64_t istek_uzunluk;
  uint64_t istek_yazilan;
  int cikti_bitti;         // end of file seen on the output pipe
};

// Starts `yol` (no PATH search, the path as its only argument) with the
// NUL-terminated request on its standard input. A time-out of 0 or below
// means 5,000 ms. Returns null on any failure, leaving nothing open, with
// errno telling why (ENOENT, EACCES, ENOEXEC, ...).
Surec* Surec_Baslat(const char* yol, const char* istek, int sure_ms);
// Writes what fits of the request, reads what waits and checks the exit;
// never blocks. Returns the status (0, 1 or 2); null gives 2.
int Surec_Bak(Surec* s);
// The NUL-terminated output when the status is 1, else null; lives until Surec_Kapat.
const char* Surec_Cikti(const Surec* s);
// Kills a child it has not reaped and reaps it, closes the pipes, frees all. Null is fine.
void Surec_Kapat(Surec* s);
// Monotonic clock in milliseconds (the runner's deadline clock).
uint64_t Surec_SimdiMs();
