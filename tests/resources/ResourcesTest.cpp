#include "Resources.h"

#include <gtest/gtest.h>

TEST(Resources, UnknownIdHasNoText) {
  EXPECT_EQ(resources::String(-1), nullptr);
  EXPECT_TRUE(resources::File("no such file").empty());
}

TEST(Resources, StringTableIsCompiledIn) {
  EXPECT_FALSE(resources::File("strings.tsv").empty());
}
