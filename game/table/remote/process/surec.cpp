// The child process runner on POSIX: pipes, posix_spawn, non-blocking reads
// and writes, and a reap-once exit check.
#include "game/table/remote/process/surec.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// Larger requests could not be sized for the pipe in 32 bits.
static constexpr uint64_t AZAMI_ISTEK = 2147479551ull;
static constexpr int PIPE_PAYI = 4096;
static constexpr int CIKTI_PIPE_BOYUTU = 1048576;

uint64_t Surec_SimdiMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (uint64_t)t.tv_sec * 1000u + (uint64_t)t.tv_nsec / 1000000u;
}

static void fd_kapat(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

// A child that exits without reading must give a failed write, not a dead player.
static void sigpipe_yoksay() {
  struct sigaction eski;
  if (sigaction(SIGPIPE, nullptr, &eski) == 0 && eski.sa_handler == SIG_DFL) signal(SIGPIPE, SIG_IGN);
}

// Moves a descriptor to 3 or above, so the child's dup2 onto 0-2 never
// overwrites another of its three ends.
static int yukari_tasi(int fd) {
  if (fd < 0 || fd > 2) return fd;
  int yeni = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  close(fd);
  return yeni;
}

static int pipe_ac(int uclar[2]) {
  if (pipe2(uclar, O_CLOEXEC) != 0) return 0;
  uclar[0] = yukari_tasi(uclar[0]);
  uclar[1] = yukari_tasi(uclar[1]);
  if (uclar[0] < 0 || uclar[1] < 0) {
    fd_kapat(&uclar[0]);
    fd_kapat(&uclar[1]);
    return 0;
  }
  return 1;
}

// The unprivileged ceiling for a pipe's size; kept to even when running as
// root, so one large request never pins unbounded kernel memory.
static long pipe_tavani() {
  long tavan = CIKTI_PIPE_BOYUTU;
  if (FILE* f = fopen("/proc/sys/fs/pipe-max-size", "r")) {
    long v = 0;
    if (fscanf(f, "%ld", &v) == 1 && v > 0) tavan = v;
    fclose(f);
  }
  return tavan;
}

// Grows a pipe towards `istenen` bytes; a refusal leaves it as it was.
static void pipe_buyut(int fd, uint64_t istenen) {
  long tavan = pipe_tavani();
  long boyut = istenen > (uint64_t)tavan ? tavan : (long)istenen;
  if (boyut > fcntl(fd, F_GETPIPE_SZ)) fcntl(fd, F_SETPIPE_SZ, (int)boyut);
}

static int bloklamaz_yap(int fd) {
  int bayrak = fcntl(fd, F_GETFL);
  return bayrak >= 0 && fcntl(fd, F_SETFL, bayrak | O_NONBLOCK) == 0;
}

// Writes what fits of the request; closes the write end once all is written
// or the child can no longer take it (the child then judges what it got).
static void istek_yaz(Surec* s) {
  while (s->girdi_fd >= 0 && s->istek_yazilan < s->istek_uzunluk) {
    ssize_t n = write(s->girdi_fd, s->istek + s->istek_yazilan, s->istek_uzunluk - s->istek_yazilan);
    if (n > 0) {
      s->istek_yazilan += (uint64_t)n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    break;  // EPIPE (the child left) or another failure
  }
  fd_kapat(&s->girdi_fd);
  free(s->istek);
  s->istek = nullptr;
}

// 0 with *hata the reason when the child could not be started.
static int spawn_et(Surec* s, const char* yol, int girdi_ucu, int cikti_ucu, int bos, int* hata) {
  posix_spawn_file_actions_t eylemler;
  posix_spawnattr_t nitelik;
  *hata = posix_spawn_file_actions_init(&eylemler);
  if (*hata != 0) return 0;
  *hata = posix_spawnattr_init(&nitelik);
  if (*hata != 0) {
    posix_spawn_file_actions_destroy(&eylemler);
    return 0;
  }
  sigset_t bos_maske, varsayilan;
  sigemptyset(&bos_maske);
  sigemptyset(&varsayilan);
  sigaddset(&varsayilan, SIGPIPE);
  // Libraries in the player may hold descriptors without close-on-exec, so
  // everything from 3 up is closed and the child sees exactly its three ends.
  int tamam = posix_spawn_file_actions_adddup2(&eylemler, girdi_ucu, 0) == 0 &&
              posix_spawn_file_actions_adddup2(&eylemler, cikti_ucu, 1) == 0 &&
              posix_spawn_file_actions_adddup2(&eylemler, bos, 2) == 0 &&
              posix_spawn_file_actions_addclosefrom_np(&eylemler, 3) == 0 &&
              posix_spawnattr_setsigmask(&nitelik, &bos_maske) == 0 &&
              posix_spawnattr_setsigdefault(&nitelik, &varsayilan) == 0 &&
              posix_spawnattr_setflags(&nitelik, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
  if (!tamam) *hata = EINVAL;
  if (tamam) {
    char* argv[2] = {const_cast<char*>(yol), nullptr};
    pid_t pid = 0;
    *hata = posix_spawn(&pid, yol, &eylemler, &nitelik, argv, environ);
    tamam = *hata == 0;
    if (tamam) s->pid = pid;
  }
  posix_spawnattr_destroy(&nitelik);
  posix_spawn_file_actions_destroy(&eylemler);
  return tamam;
}

// Every failed start returns here, with errno telling why.
static Surec* baslamadi(int hata) {
  errno = hata;
  return nullptr;
}

Surec* Surec_Baslat(const char* yol, const char* istek, int sure_ms) {
  if (!yol || !istek || !yol[0]) return baslamadi(EINVAL);
  if (strlen(yol) >= PATH_MAX) return baslamadi(ENAMETOOLONG);
  uint64_t istek_uzunluk = strlen(istek);
  if (istek_uzunluk > AZAMI_ISTEK) return baslamadi(E2BIG);
  if (sure_ms <= 0) sure_ms = SUREC_VARSAYILAN_SURE_MS;
  sigpipe_yoksay();

  Surec* s = (Surec*)calloc(1, sizeof(Surec));
  if (!s) return baslamadi(ENOMEM);
  s->cikti_fd = s->girdi_fd = -1;
  s->cikis_kodu = -1;
  if (istek_uzunluk > 0) {
    s->istek = (char*)malloc(istek_uzunluk);
    if (!s->istek) {
      free(s);
      return baslamadi(ENOMEM);
    }
    memcpy(s->istek, istek, istek_uzunluk);
  }
  s->istek_uzunluk = istek_uzunluk;

  int girdi[2] = {-1, -1}, cikti[2] = {-1, -1};
  int bos = -1;
  int tamam = pipe_ac(girdi) && pipe_ac(cikti);
  if (tamam) {
    bos = yukari_tasi(open("/dev/null", O_WRONLY | O_CLOEXEC));
    tamam = bos >= 0;
  }
  if (tamam) {
    pipe_buyut(girdi[1], istek_uzunluk + PIPE_PAYI);
    pipe_buyut(cikti[0], CIKTI_PIPE_BOYUTU);
    tamam = bloklamaz_yap(girdi[1]) && bloklamaz_yap(cikti[0]);
  }
  int hata = tamam ? 0 : errno;
  if (tamam) tamam = spawn_et(s, yol, girdi[0], cikti[1], bos, &hata);
  // The parent never keeps the child's ends: end of file must reach each side.
  fd_kapat(&girdi[0]);
  fd_kapat(&cikti[1]);
  fd_kapat(&bos);
  if (!tamam) {
    fd_kapat(&girdi[1]);
    fd_kapat(&cikti[0]);
    free(s->istek);
    free(s);
    return baslamadi(hata ? hata : EIO);
  }
  s->girdi_fd = girdi[1];
  s->cikti_fd = cikti[0];
  s->son_an = Surec_SimdiMs() + (uint64_t)sure_ms;
  istek_yaz(s);
  return s;
}

// Doubles the buffer (starting at 64 KiB) so one more byte and the
// terminator fit; 0 when that would pass the cap or allocation fails.
static int yer_ac(Surec* s) {
  uint64_t yeni = s->kapasite ? s->kapasite * 2 : SUREC_ILK_KAPASITE;
  if (yeni > SUREC_AZAMI_KAPASITE) return 0;
  char* b = (char*)realloc(s->cikti, yeni);
  if (!b) return 0;
  s->cikti = b;
  s->kapasite = yeni;
  return 1;
}

// Drains what waits on the output pipe. 1 at end of file, 0 when nothing
// more waits now, -1 on a failure (read error, cap passed).
static int cikti_oku(Surec* s) {
  for (;;) {
    ssize_t n;
    if (s->kapasite > 0 && s->uzunluk + 1 < s->kapasite) {
      n = read(s->cikti_fd, s->cikti + s->uzunluk, s->kapasite - s->uzunluk - 1);
      if (n > 0) {
        s->uzunluk += (uint64_t)n;
        continue;
      }
    } else {
      // The buffer is full: grow only when another byte really arrives, so
      // an answer that exactly fills it keeps its size.
      char bayt;
      n = read(s->cikti_fd, &bayt, 1);
      if (n > 0) {
        if (!yer_ac(s)) return -1;
        s->cikti[s->uzunluk++] = bayt;
        continue;
      }
    }
    if (n == 0) return 1;
    if (errno == EINTR) continue;
    if (errno == EAGAIN) return 0;
    return -1;
  }
}

// A finished run takes no more of its request: the child may have ended
// before reading it all, with the pipe still full and no EPIPE seen yet.
static int bitir(Surec* s, int durum) {
  s->durum = durum;
  fd_kapat(&s->girdi_fd);
  free(s->istek);
  s->istek = nullptr;
  return durum;
}

int Surec_Bak(Surec* s) {
  if (!s) return SUREC_BASARISIZ;
  if (s->durum != SUREC_CALISIYOR) return s->durum;
  istek_yaz(s);
  if (s->cikti_fd >= 0) {
    int r = cikti_oku(s);
    if (r < 0) return bitir(s, SUREC_BASARISIZ);
    if (r == 0) return Surec_SimdiMs() > s->son_an ? bitir(s, SUREC_BASARISIZ) : SUREC_CALISIYOR;
    fd_kapat(&s->cikti_fd);
  }
  // End of output: has the child ended, and how?
  if (s->pid > 0) {
    int st = 0;
    pid_t r = waitpid(s->pid, &st, WNOHANG);
    if (r == 0) return Surec_SimdiMs() > s->son_an ? bitir(s, SUREC_BASARISIZ) : SUREC_CALISIYOR;
    if (r < 0 && errno == EINTR) return SUREC_CALISIYOR;
    s->pid = 0;
    if (r == -1) return bitir(s, SUREC_BASARISIZ);
    s->cikis_kodu = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  if (s->cikis_kodu != 0 || s->uzunluk == 0) return bitir(s, SUREC_BASARISIZ);
  s->cikti[s->uzunluk] = 0;
  return bitir(s, SUREC_BITTI);
}

const char* Surec_Cikti(const Surec* s) {
  return s && s->durum == SUREC_BITTI ? s->cikti : nullptr;
}

void Surec_Kapat(Surec* s) {
  if (!s) return;
  // Only a child not yet reaped is ours to signal: a reaped pid may already
  // belong to another process.
  if (s->pid > 0) {
    kill(s->pid, SIGKILL);
    while (waitpid(s->pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    s->pid = 0;
  }
  fd_kapat(&s->girdi_fd);
  fd_kapat(&s->cikti_fd);
  free(s->istek);
  free(s->cikti);
  free(s);
}
