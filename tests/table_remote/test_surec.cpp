// The child process runner against small shell-script children.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "game/table/remote/process/surec.h"
#include "tests/common/scratch_dir.h"

namespace {

std::string betik(const std::filesystem::path& klasor, const std::string& ad, const std::string& govde) {
  std::filesystem::path yol = klasor / ad;
  std::ofstream(yol) << "#!/bin/sh\n" << govde << "\n";
  chmod(yol.c_str(), 0755);
  return yol.string();
}

// Polls as the frame loop would until the child is done or failed.
int bekle(Surec* s, int* yoklama = nullptr) {
  int n = 0, r;
  while ((r = Surec_Bak(s)) == SUREC_CALISIYOR) {
    n++;
    usleep(1000);
  }
  if (yoklama) *yoklama = n;
  return r;
}

struct SonucDurumu {
  const char* ad;
  const char* govde;
  const char* istek;
  int durum;
  uint64_t uzunluk;   // of the output on success
  uint64_t kapasite;  // of the buffer on success
  const char* cikti;  // whole output when short
};

TEST(Surec, ChildrenEndAsDoneOrFailed) {
  auto klasor = Test_ScratchDir("kst_surec_");
  const SonucDurumu durumlar[] = {
      {"silent_exit_0", "exit 0", "x", SUREC_BASARISIZ, 0, 0, nullptr},
      {"answer_exit_3", "echo '{\"ok\":true}'; exit 3", "x", SUREC_BASARISIZ, 0, 0, nullptr},
      {"echoes_request", "exec cat", "{\"istek\":\"baslat\"}", SUREC_BITTI, 18, 65536, "{\"istek\":\"baslat\"}"},
      {"pieces_in_order", "printf a; sleep 0.02; printf b; sleep 0.02; printf c", "x", SUREC_BITTI, 3, 65536, "abc"},
      {"fills_first_buffer", "head -c 65535 /dev/zero | tr '\\0' x", "x", SUREC_BITTI, 65535, 65536, nullptr},
      {"needs_second_buffer", "head -c 65536 /dev/zero | tr '\\0' x", "x", SUREC_BITTI, 65536, 131072, nullptr},
      {"most_that_fits", "head -c 8388607 /dev/zero | tr '\\0' x", "x", SUREC_BITTI, 8388607, 8388608, nullptr},
      {"over_the_cap", "head -c 8388608 /dev/zero | tr '\\0' x", "x", SUREC_BASARISIZ, 0, 0, nullptr},
  };
  for (const SonucDurumu& d : durumlar) {
    SCOPED_TRACE(d.ad);
    Surec* s = Surec_Baslat(betik(klasor, d.ad, d.govde).c_str(), d.istek, 10000);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(bekle(s), d.durum);
    // Once decided, the status never changes.
    EXPECT_EQ(Surec_Bak(s), d.durum);
    const char* cikti = Surec_Cikti(s);
    if (d.durum == SUREC_BITTI) {
      ASSERT_NE(cikti, nullptr);
      EXPECT_EQ(s->uzunluk, d.uzunluk);
      EXPECT_EQ(s->kapasite, d.kapasite);
      EXPECT_EQ(strlen(cikti), d.uzunluk);
      if (d.cikti) { EXPECT_STREQ(cikti, d.cikti); }
    } else {
      EXPECT_EQ(cikti, nullptr);
    }
    Surec_Kapat(s);
  }
}

TEST(Surec, RefusedStartsLeaveNothing) {
  auto klasor = Test_ScratchDir("kst_surec_");
  std::string yol = betik(klasor, "ok", "echo ok");
  EXPECT_EQ(Surec_Baslat(nullptr, "x", 0), nullptr);
  EXPECT_EQ(Surec_Baslat(yol.c_str(), nullptr, 0), nullptr);
  EXPECT_EQ(Surec_Baslat((klasor / "missing").c_str(), "x", 0), nullptr);
  // No search of PATH: a bare name is a path relative to the working folder.
  EXPECT_EQ(Surec_Baslat("sh", "x", 0), nullptr);
  EXPECT_EQ(Surec_Bak(nullptr), SUREC_BASARISIZ);
  EXPECT_EQ(Surec_Cikti(nullptr), nullptr);
  Surec_Kapat(nullptr);
}

TEST(Surec, DeadlinePassesAndCloseKillsAndReaps) {
  auto klasor = Test_ScratchDir("kst_surec_");
  std::string yol = betik(klasor, "sleeper", "exec sleep 30");
  for (int sure : {0, -5}) {
    uint64_t once = Surec_SimdiMs();
    Surec* s = Surec_Baslat(yol.c_str(), "x", sure);
    ASSERT_NE(s, nullptr);
    EXPECT_GE(s->son_an, once + 5000);
    EXPECT_LE(s->son_an, Surec_SimdiMs() + 5000);
    Surec_Kapat(s);
  }
  Surec* s = Surec_Baslat(yol.c_str(), "x", 50);
  ASSERT_NE(s, nullptr);
  int pid = s->pid;
  EXPECT_EQ(Surec_Bak(s), SUREC_CALISIYOR);
  EXPECT_EQ(bekle(s), SUREC_BASARISIZ);
  EXPECT_GT(Surec_SimdiMs(), s->son_an);
  EXPECT_EQ(Surec_Bak(s), SUREC_BASARISIZ);
  // The failed poll does not kill: the child still runs until the close.
  EXPECT_EQ(kill(pid, 0), 0);
  Surec_Kapat(s);
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(Surec, LargeRequestToSlowReaderNeverBlocks) {
  auto klasor = Test_ScratchDir("kst_surec_");
  std::filesystem::path git = klasor / "go";
  // The child reads nothing until the test lets it: a start or poll that
  // waited for the pipe to drain would never return.
  std::string yol = betik(klasor, "slow", "while [ ! -e '" + git.string() + "' ]; do sleep 0.01; done; exec wc -c");
  std::string istek(2 * 1024 * 1024, 'q');
  Surec* s = Surec_Baslat(yol.c_str(), istek.c_str(), 20000);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(fcntl(s->girdi_fd, F_GETFL) & O_NONBLOCK, O_NONBLOCK);
  // Larger than the pipe may grow: the rest waits for later polls.
  long tavan = 0;
  std::ifstream("/proc/sys/fs/pipe-max-size") >> tavan;
  if ((uint64_t)tavan < istek.size()) { EXPECT_LT(s->istek_yazilan, s->istek_uzunluk); }
  for (int i = 0; i < 3; i++) EXPECT_EQ(Surec_Bak(s), SUREC_CALISIYOR);
  std::ofstream(git) << "";
  ASSERT_EQ(bekle(s), SUREC_BITTI);
  EXPECT_EQ(std::stoul(Surec_Cikti(s)), istek.size());
  EXPECT_EQ(s->girdi_fd, -1);
  Surec_Kapat(s);
}

TEST(Surec, ChildLeavingUnreadDoesNotKillThePlayer) {
  auto klasor = Test_ScratchDir("kst_surec_");
  std::string yol = betik(klasor, "leaves", "exit 0");
  std::string istek(2 * 1024 * 1024, 'q');
  Surec* s = Surec_Baslat(yol.c_str(), istek.c_str(), 10000);
  ASSERT_NE(s, nullptr);
  struct sigaction eylem;
  ASSERT_EQ(sigaction(SIGPIPE, nullptr, &eylem), 0);
  EXPECT_EQ(eylem.sa_handler, SIG_IGN);
  EXPECT_EQ(bekle(s), SUREC_BASARISIZ);
  EXPECT_EQ(s->girdi_fd, -1);  // the failed write gave up on the rest
  Surec_Kapat(s);
}

TEST(Surec, ChildSeesOnlyItsThreeDescriptors) {
  auto klasor = Test_ScratchDir("kst_surec_");
  // Descriptors a library might leave without close-on-exec.
  int acik = open("/dev/null", O_RDONLY);
  int yuksek = dup2(acik, 77);
  int boru[2];
  ASSERT_EQ(pipe(boru), 0);
  std::string yol = betik(klasor, "lister", "exec ls -l /proc/self/fd");
  Surec* s = Surec_Baslat(yol.c_str(), "x", 10000);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(bekle(s), SUREC_BITTI);
  std::set<int> fdler;
  std::istringstream satirlar(Surec_Cikti(s));
  std::string satir;
  while (std::getline(satirlar, satir)) {
    size_t ok = satir.find(" -> ");
    if (ok == std::string::npos) continue;
    std::string hedef = satir.substr(ok + 4);
    if (hedef.rfind("/proc/", 0) == 0) continue;  // ls's own listing of the folder
    size_t bas = satir.rfind(' ', ok - 1) + 1;
    int fd = std::stoi(satir.substr(bas, ok - bas));
    fdler.insert(fd);
    if (fd == 0 || fd == 1) { EXPECT_EQ(hedef.rfind("pipe:", 0), 0u) << satir; }
    if (fd == 2) { EXPECT_EQ(hedef, "/dev/null"); }
  }
  EXPECT_EQ(fdler, (std::set<int>{0, 1, 2}));
  Surec_Kapat(s);
  close(acik);
  close(yuksek);
  close(boru[0]);
  close(boru[1]);
}

}  // namespace
