/*
 * Tests edits to the vector table: deleting by point name or by length, renaming points and
 * sessions directly or from a mapping file, deleting one vector, and the export layouts. Every
 * case starts from vectors(), a fresh table of four rows, so edits made in one case never reach
 * the next. The fourth row's start point AGP01X holds GP01 only inside a longer name, which
 * separates exact from partial matching. The third row's session is lower case, which shows where
 * comparison ignores case.
 */
#include "projects/gps/vector_edit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "projects/gps/baseline_import.h"
#include "projects/gps/gdm.h"
#include "shell/text_file.h"

namespace orvik {
namespace {

Table vectors() {
  TGPSDM dm;
  appendVectorLines(
      dm.ADO_vct,
      {"GP01,GP02,6000,8000,0,0.01,0.01,0.01,0,0,0,S1", "GP02,KP03,3000,4000,0,0.02,0.02,0.02,0,0,0,S1",
       "KP03,GP01,-9000,-12000,0,0.03,0.03,0.03,0.001,0.002,0.003,s2",
       "AGP01X,KP03,1,2,2,0.01,0.01,0.01,0,0,0,S2"},
      "", false);
  return dm.ADO_vct;
}

// Lists each row as this-that, the form used by the expected lists.
TStringList names(const Table& t) {
  TStringList out;
  for (std::size_t r = 0; r < t.rowCount(); ++r)
    out.push_back(t.asString(r, "this") + "-" + t.asString(r, "that"));
  return out;
}

TEST(VectorEdit, DeleteByPointAndByLength) {
  struct Case {
    const char* name;
    bool include, partial;
    TStringList kept;
  } cases[] = {
      {"gp01", true, false, {"GP02-KP03", "AGP01X-KP03"}},
      {"GP01", true, true, {"GP02-KP03"}},
      {"GP01", false, false, {"GP01-GP02", "KP03-GP01"}},
  };
  // A lower-case exact name still matches the GP01 rows but not AGP01X. Partial matching also
  // takes AGP01X. With include false, only the rows naming GP01 exactly are kept and the rest are
  // deleted.
  for (const Case& c : cases) {
    Table t = vectors();
    const int n = deleteVectorsByPoint(t, c.name, c.include, c.partial);
    EXPECT_EQ(names(t), c.kept) << c.name;
    // The returned count is the number of rows deleted: 4 minus the rows kept.
    EXPECT_EQ(n, 4 - static_cast<int>(c.kept.size()));
  }
  EXPECT_EQ(deletedByPointText(2, false, "GP01"), "共删除2条不含GP01的基线。");

  Table t = vectors();
  // The lengths are 10000, 5000, 15000 and 3 m; only the 15000 m vector is longer than the limit.
  EXPECT_EQ(deleteVectorsByLength(t, 10000, true), 1);  // exactly 10000 m stays
  EXPECT_EQ(names(t), (TStringList{"GP01-GP02", "GP02-KP03", "AGP01X-KP03"}));
  // With false, vectors shorter than the limit are deleted: the 3 m vector goes and the 5000 m one
  // stays.
  EXPECT_EQ(deleteVectorsByLength(t, 5000, false), 1);
  EXPECT_EQ(deletedByLengthText(1, true, "10000"), "共删除基线长度长于10000m的1条基线");
}

TEST(VectorEdit, RenamePointsAndSessions) {
  Table t = vectors();
  // Whole-name matching finds no name equal to GP. Partial matching replaces GP in five of the
  // eight name cells, and the result shows KP in upper case though kp was given.
  EXPECT_EQ(replaceVctPntName(t, "GP", "KP", false), 0);  // only a name equal to GP
  EXPECT_EQ(replaceVctPntName(t, "GP", "kp", true), 5);
  EXPECT_EQ(names(t), (TStringList{"KP01-KP02", "KP02-KP03", "KP03-KP01", "AKP01X-KP03"}));
  // KP01 appears twice, as the start of row 0 and the end of row 2.
  EXPECT_EQ(replaceVctPntName(t, "KP01", "N1", false), 2);
  EXPECT_EQ(t.asString(0, "this"), "N1");
  // Names equal apart from case change nothing; S1 is in rows 0 and 1 only, and row 2 keeps s2.
  EXPECT_EQ(replaceSsnName(t, "S", "s", true), 0);  // equal in upper case: nothing
  EXPECT_EQ(replaceSsnName(t, "S1", "T1", false), 2);
  EXPECT_EQ(renamedText(2, false), "共修改时段名2处。");
  EXPECT_EQ(renamedText(3, true), "共修改点名3处。");
  EXPECT_EQ(t.asString(2, "sessn"), "s2");
  // Names and session match regardless of case and one row is removed; the second call finds no
  // such row left.
  EXPECT_TRUE(deleteVCT(t, "kp03", "n1", "S2"));
  EXPECT_FALSE(deleteVCT(t, "KP03", "N1", "S2"));
  EXPECT_EQ(t.rowCount(), 3u);
}

TEST(VectorEdit, RenamePointsByMappingFile) {
  // Every start and end of a name is renamed; a later line sees the earlier renames; a GBK file reads.
  const auto path = std::filesystem::temp_directory_path() / "orvik_vector_names.txt";
  {
    std::ofstream f(path, std::ios::binary);
    // The separators are a full-width comma, a space and a comma. The line N3,N1 renames the N1
    // just made from gp01. NONE matches no point and is reported.
    f << encodeGbk("N1，gp01\nN2 KP03\nN3,N1\nX9,NONE\n点甲,GP02\n");
  }
  Table t = vectors();
  const MsgLines m = renameVectorPointsByFile(t, path.string());
  // The file is removed before the checks, so a failing assertion does not leave it behind.
  std::filesystem::remove(path);
  EXPECT_EQ(names(t), (TStringList{"N3-点甲", "点甲-N2", "N2-N3", "AGP01X-N2"}));
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].text, "有1个点名没有被替换：");
  EXPECT_EQ(m[1].text, "NONE");
  // A file that cannot be read gives a red first message.
  EXPECT_EQ(renameVectorPointsByFile(t, "/nonexistent/names.txt")[0].color, MsgColor::Red);
}

TEST(VectorEdit, ExportLayouts) {
  const Table t = vectors();
  // Row 2 in three layouts: the comma layout keeps the session, while the two space-separated
  // layouts drop it, and the last one reorders the covariance terms.
  EXPECT_EQ(vctOut(t, VectorExportFormat::Orvik, ",")[2],
            "KP03,GP01,-9000,-12000,0,0.03,0.03,0.03,0.001,0.002,0.003,s2");
  EXPECT_EQ(vctOut(t, VectorExportFormat::Cosa)[2],
            "KP03 GP01 -9000 -12000 0 0.03 0.03 0.03 0.001 0.002 0.003");
  EXPECT_EQ(vctOut(t, VectorExportFormat::Eygps)[2],
            "KP03 GP01 -9000 -12000 0 0.03 0.001 0.002 0.03 0.003 0.03");
}

}  // namespace
}  // namespace orvik
