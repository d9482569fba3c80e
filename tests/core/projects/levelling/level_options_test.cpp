/*
 * Checks the levelling options. setLevelOption validates a value and assigns it by its stored
 * name; saveLevelOptions and loadLevelOptions round-trip every value through a settings store;
 * gradeConstant maps netGrade to its constant.
 */
#include "projects/levelling/level_options.h"

#include <gtest/gtest.h>

#include "shell/settings_store.h"

namespace orvik {
namespace {

TEST(LevelOptions, StoredByValueNameAndReadBack) {
  LevelOptions o;
  std::string error;
  ASSERT_TRUE(setLevelOption(o, "methodOfWeight", "0", &error));
  ASSERT_TRUE(setLevelOption(o, "GradePrecision", "1.5", &error));
  ASSERT_TRUE(setLevelOption(o, "nearestPnt", "true", &error));
  ASSERT_TRUE(setLevelOption(o, "prjname", "河谷", &error));
  // Rejected values set nothing; an unknown name also puts a message naming it into error.
  EXPECT_FALSE(setLevelOption(o, "netGrade", "6", &error));
  EXPECT_FALSE(setLevelOption(o, "GradePrecision", "0", &error));
  EXPECT_FALSE(setLevelOption(o, "nope", "1", &error));
  EXPECT_EQ(error, "未知选项: nope");

  MemorySettingsStore store;
  ASSERT_TRUE(saveLevelOptions(store, o));
  EXPECT_EQ(store.readInteger(kLevelOptionsKey, "methodOfWeight"), 0);
  EXPECT_EQ(store.readBool(kLevelOptionsKey, "nearestPnt"), true);
  // GradePrecision is stored as a string, so 1.5 survives the round trip.
  EXPECT_EQ(store.readString(kLevelOptionsKey, "GradePrecision"), "1.5");
  EXPECT_EQ(levelOptionValues(o).size(), 32u);  // every stored value name
  LevelOptions back;
  EXPECT_EQ(loadLevelOptions(store, back), 0);
  EXPECT_EQ(levelOptionValues(back), levelOptionValues(o));
  store.writeInteger(kLevelOptionsKey, "netGrade", 42);
  // loadLevelOptions returns how many stored values it rejected; the out-of-range 42 is refused,
  // and netGrade reads 2.
  EXPECT_EQ(loadLevelOptions(store, back), 1);
  EXPECT_EQ(back.netGrade, 2);
}

TEST(LevelOptions, GradeConstants) {
  LevelOptions o;
  o.GradePrecision = 4;
  // The last grade returns GradePrecision itself, and 4 differs from every other constant in the
  // list.
  const double want[] = {1, 2, 3, 5, 7.5, 4};
  for (int g = 0; g < 6; ++g) {
    o.netGrade = g;
    EXPECT_DOUBLE_EQ(gradeConstant(o), want[g]);
  }
}

}  // namespace
}  // namespace orvik
