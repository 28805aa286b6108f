// The lobby of the built player: QND_LOBI=2 opens the local side, which is
// photographed, and the auto-start begins the rules-program match.
#include <gtest/gtest.h>

#include "tests/common/stb_image_static.h"

#include "tests/common/player_screen.h"

namespace {

class LobbyPlayer : public PlayerScreen {};

int Near(const uint8_t* p, int r, int g, int b) {
  return std::abs(p[0] - r) <= 6 && std::abs(p[1] - g) <= 6 && std::abs(p[2] - b) <= 6;
}

TEST_F(LobbyPlayer, LocalSideShowsAndTheAutoStartBeginsTheRulesProgramMatch) {
  ASSERT_NO_FATAL_FAILURE(OpenScratch("kst_lobby_player_"));
  ASSERT_NO_FATAL_FAILURE(Launch({"QND_LOBI=2", "QND_TOHUM=5", "QND_HARITA="}));
  PlayerShot shot = Photo("lobi", "lobby");
  ASSERT_TRUE(shot.Whole()) << shot.width << "x" << shot.height;
  // The sheet's panel colour inside it, the seat 1 bar in its seat colour,
  // and the empty third row left dark.
  EXPECT_TRUE(Near(shot.At(1020, 400), 31, 33, 41));
  const uint8_t* bar = shot.At(278, 350);
  EXPECT_TRUE(Near(bar, 242, 107, 92)) << int(bar[0]) << "," << int(bar[1]) << "," << int(bar[2]);
  EXPECT_TRUE(WaitForLog("Masa: lobiden uzak maç (arkadas-60,macera, 2 oyuncu)", 10)) << Test_ReadText(log);
  EXPECT_EQ(Finish(), 0);
}

}  // namespace
