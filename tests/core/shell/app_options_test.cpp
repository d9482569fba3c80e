/*
 * Checks how TappOptions is loaded from and saved to a settings store, both in memory and as an
 * ini file. The first load into an empty store writes every default and reports Created. Later
 * loads read the values in a fixed order and stop at the first one that is missing or of the wrong
 * type, reporting Partial and keeping the defaults from there on. Doubles are stored as
 * locale-free decimal text, and separators map to the choice indices 0 to 3.
 */
#include "shell/app_options.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace orvik {
namespace {

TEST(AppOptions, FirstRunStoresTheDefaults) {
  MemorySettingsStore store;
  TappOptions o;
  // This is set away from its default to show that the load overwrites it.
  o.coorDecNum = 9;  // replaced by the default
  EXPECT_EQ(loadAppOptions(store, o), OptionsLoad::Created);
  EXPECT_EQ(o, TappOptions{});
  ASSERT_TRUE(store.keyExists(kAppOptionsKey));
  const auto& stored = store.keys()[kAppOptionsKey];
  // The first load stores all 24 values under the one key.
  EXPECT_EQ(stored.size(), 24u);
  EXPECT_EQ(store.readBool(kAppOptionsKey, "restartMsOffice"), false);
  EXPECT_EQ(store.readInteger(kAppOptionsKey, "azimDecNum"), 6);
  EXPECT_EQ(store.readInteger(kAppOptionsKey, "historyFileSum"), 15);
  EXPECT_EQ(store.readString(kAppOptionsKey, "pointNameFontHeight"), "5");
  EXPECT_EQ(store.readString(kAppOptionsKey, "ScrMapScale"), "20");
  EXPECT_EQ(store.readString(kAppOptionsKey, "outTextSpaceStr"), "\t");
  EXPECT_EQ(store.readBool(kAppOptionsKey, "txtimgAppend2ExistsFile"), false);
  EXPECT_EQ(store.readBool(kAppOptionsKey, "autoChkUpdate"), true);

  // A second load from the store it filled finds every value and reports Complete.
  TappOptions again;
  EXPECT_EQ(loadAppOptions(store, again), OptionsLoad::Complete);
  EXPECT_EQ(again, TappOptions{});
}

TEST(AppOptions, SavedValuesReadBack) {
  MemorySettingsStore store;
  TappOptions o;
  o.wordSpeedUp = true;
  o.distDecNum = 3;
  o.pointHeight = 2.5;
  o.ScrMapScale = 12.75;
  o.pointLineColor = 0x0000FF;
  o.dbgridOverWrite = true;
  o.outTextSpaceStr = ",";
  o.autochkUpdate = false;
  ASSERT_TRUE(saveAppOptions(store, o));
  TappOptions back;
  EXPECT_EQ(loadAppOptions(store, back), OptionsLoad::Complete);
  EXPECT_EQ(back, o);
}

TEST(AppOptions, ReadingStopsAtTheFirstBadValue) {
  MemorySettingsStore store;
  TappOptions o;
  o.coorDecNum = 2;          // before the bad value: read
  o.recordHistFile = false;  // after it: default kept
  o.dbgridOverWrite = true;
  saveAppOptions(store, o);
  // The value 15 equals the stored default, so back.historyFileSum being 15 below does not show
  // that it was read. Reading stops here, so recordHistFile and dbgridOverWrite after it keep
  // their defaults.
  store.writeString(kAppOptionsKey, "historyFileSum", "15");  // a String where an Integer belongs
  TappOptions back;
  EXPECT_EQ(loadAppOptions(store, back), OptionsLoad::Partial);
  EXPECT_EQ(back.coorDecNum, 2);
  EXPECT_EQ(back.historyFileSum, 15);
  EXPECT_TRUE(back.recordHistFile);
  EXPECT_FALSE(back.dbgridOverWrite);

  // back still holds coorDecNum 2 from the load above, yet it comes out as the default 4. So a
  // load starts from defaults rather than from the struct's earlier contents.
  store.keys()[kAppOptionsKey].erase("coorDecNum");  // a missing value stops reading as well
  EXPECT_EQ(loadAppOptions(store, back), OptionsLoad::Partial);
  EXPECT_EQ(back.coorDecNum, 4);
}

TEST(AppOptions, DoublesAsDecimalText) {
  struct Case {
    double x;
    const char* text;
  };
  // 0.1 is written with every digit of its binary value so that reading it gives exactly the same
  // double; the other cases are exact in binary and print short.
  const Case cases[] = {{5.0, "5"},     {20.0, "20"}, {0.25, "0.25"},
                        {-1.5, "-1.5"}, {0.0, "0"},   {0.1, "0.1000000000000000055511151231257827021182"}};
  for (const Case& c : cases) {
    EXPECT_EQ(optionDoubleText(c.x), c.text);
    EXPECT_EQ(optionDoubleFromText(c.text), c.x);
  }
  EXPECT_EQ(optionDoubleFromText(" 7.5 "), 7.5);
  EXPECT_EQ(optionDoubleFromText(""), 0.0);
  // Text that does not parse gives 0.0 rather than a failure. As the store case below shows, a bad
  // double therefore leaves the load Complete, unlike a bad integer, which makes it Partial.
  EXPECT_EQ(optionDoubleFromText("0,25"), 0.0);  // another locale's decimal comma

  MemorySettingsStore store;
  saveAppOptions(store, TappOptions{});
  store.writeString(kAppOptionsKey, "pointHeight", "2,5");
  TappOptions o;
  EXPECT_EQ(loadAppOptions(store, o), OptionsLoad::Complete);
  EXPECT_EQ(o.pointHeight, 0.0);
}

TEST(AppOptions, IniFileKeepsEveryValue) {
  testing::TempDir dir;
  TappOptions o;
  o.outTextSpaceStr = "\t";
  o.ScrLineWidth = 5;
  o.pointNameFontHeight = 3.5;
  {
    IniSettingsStore ini(dir.file("orvik.ini"));
    TappOptions first;
    EXPECT_EQ(loadAppOptions(ini, first), OptionsLoad::Created);
    ASSERT_TRUE(saveAppOptions(ini, o));
  }
  const std::string text = dir.read("orvik.ini");
  EXPECT_NE(text.find("[\\Software\\tessan\\orvik\\options]\n"), std::string::npos);
  // The tab separator is written to the file as the two characters \t.
  EXPECT_NE(text.find("outTextSpaceStr=\\t\n"), std::string::npos);
  EXPECT_NE(text.find("pointNameFontHeight=3.5\n"), std::string::npos);
  IniSettingsStore again(dir.file("orvik.ini"));
  EXPECT_TRUE(again.problems().empty());
  TappOptions back;
  EXPECT_EQ(loadAppOptions(again, back), OptionsLoad::Complete);
  EXPECT_EQ(back, o);
  // Saving leaves no other file beside the ini file.
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"orvik.ini"});
}

TEST(AppOptions, IniFileWithBadLines) {
  testing::TempDir dir;
  dir.write("o.ini",
            "; settings\r\nstray=1\r\n[\\Software\\tessan\\orvik\\options]\r\nrestartMsOffice=true\r\n"
            "no equals sign\r\ncoorDecNum=x\r\noutTextSpaceStr= \r\n[broken\r\n");
  IniSettingsStore ini(dir.file("o.ini"));
  EXPECT_EQ(ini.problems().size(), 3u);
  EXPECT_NE(ini.problems()[0].find("o.ini:2"), std::string::npos);
  EXPECT_EQ(ini.readBool(kAppOptionsKey, "restartMsOffice"), true);
  EXPECT_EQ(ini.readInteger(kAppOptionsKey, "coorDecNum"), std::nullopt);
  EXPECT_EQ(ini.readString(kAppOptionsKey, "outTextSpaceStr"), " ");
  TappOptions o;
  // restartMsOffice is read before the load stops at the bad coorDecNum, which then keeps its
  // default of 4.
  EXPECT_EQ(loadAppOptions(ini, o), OptionsLoad::Partial);
  EXPECT_TRUE(o.restartMsOffice);
  EXPECT_EQ(o.coorDecNum, 4);
}

TEST(AppOptions, SeparatorChoices) {
  const std::string seps[] = {",", " ", "\t", ":"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(separatorOfChoice(i), seps[i]);
    EXPECT_EQ(separatorChoice(seps[i]), i);
  }
  // A separator outside the four choices gives -1.
  EXPECT_EQ(separatorChoice(";"), -1);
}

}  // namespace
}  // namespace orvik
