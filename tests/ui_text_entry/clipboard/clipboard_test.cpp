#include <gtest/gtest.h>
TEST(Clipboard, Placeholder) {}
