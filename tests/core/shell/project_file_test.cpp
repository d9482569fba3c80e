/*
 * Tests the block container used for project files. Tables and text are joined into blocks that
 * are framed by four-byte length words. The tests save these files through a temporary name and
 * read the blocks back as '~' temporary files or straight into tables. A save that is refused
 * keeps the old file, and a damaged file fails without changing the target tables or leaving files
 * behind. The tests also cover appending blocks to foreign files such as pictures, making unique
 * temporary names, and an atomic write that keeps symlinks, permissions and a younger save's
 * temporary file.
 */
#include "shell/project_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>

#include "temp_dir.h"

namespace orvik {
namespace {

using testing::TempDir;

// Builds the four length bytes with the least significant byte first; the cast to unsigned wraps
// negatives, so -1 gives four 0xFF bytes and 2 gives 02 00 00 00.
std::string int32le(std::int32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF);
  return s;
}

// A table with a string "name" and a float "X" shown as "0.000"; X is 1000 + i/7, so row 1 holds
// 1000.142857…, and rows = 0 gives fields with no rows.
Table smallTable(const std::string& name, int rows) {
  Table t(name, name + "表");
  t.addField("name", FieldType::String, "点名").addField("X", FieldType::Float, "X", "0.000");
  for (int i = 0; i < rows; ++i) {
    const std::size_t r = t.append();
    t.setValue(r, "name", "点" + std::to_string(i));
    t.setValue(r, "X", 1000.0 + i / 7.0);
  }
  return t;
}

std::vector<std::string> fileContents(const std::vector<std::string>& paths) {
  std::vector<std::string> out;
  // Dereferences the read result unchecked, so every path passed in must be readable.
  for (const std::string& p : paths) out.push_back(*readBinaryFile(p));
  return out;
}

TEST(ProjectFile, ThreeTablesAndATextReadBackByteForByte) {
  TempDir dir;
  const Table a = smallTable("ADO_point", 3), b = smallTable("ADO_DA", 0), c = smallTable("ADO_Raw", 40);
  const std::string text = "A,B,1.0\r\n点1,点2,2.0\r\n";
  ProjectWriter w;
  w.table(a).table(b).table(c).text(text);
  // The extension argument replaces ".tmp", and nothing but the final file may remain afterwards.
  ASSERT_TRUE(w.save(dir.file("net.tmp"), "pxy"));
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"net.pxy"});

  // Each block, in order, comes back as its own file in the given directory, named with a leading
  // '~'.
  const std::vector<std::string> temps = readContainer(dir.file("net.pxy"), dir.str());
  ASSERT_EQ(temps.size(), 4u);
  for (const std::string& p : temps) {
    EXPECT_EQ(std::filesystem::path(p).parent_path(), std::filesystem::path(dir.str()));
    EXPECT_EQ(std::filesystem::path(p).filename().string()[0], '~');
  }
  EXPECT_EQ(fileContents(temps), (std::vector<std::string>{a.toJson(), b.toJson(), c.toJson(), text}));
  removeTempFiles(temps);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"net.pxy"});

  Table a2 = smallTable("ADO_point", 0), c2 = smallTable("ADO_Raw", 0);
  // A null entry skips block 1, and the text in block 3 is left unread; the load itself must leave
  // no temporary files.
  const ContainerResult r = loadTablesFromContainer({&a2, nullptr, &c2}, dir.file("net.pxy"));
  ASSERT_TRUE(r) << r.error;
  EXPECT_EQ(a2.toJson(), a.toJson());
  EXPECT_EQ(c2.toJson(), c.toJson());
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"net.pxy"});
}

TEST(ProjectFile, EmptyBlocksAndShortFirstBlock) {
  const std::vector<std::vector<std::string>> layouts = {
      {"", ""}, {"abc", ""}, {"", "xyz"}, {"ab", "cdefgh", ""}, {"1234567", "8"}};
  for (const auto& blocks : layouts) {
    const ContainerBlocks back = splitContainer(joinContainer(blocks));
    ASSERT_TRUE(back.ok) << back.error;
    EXPECT_EQ(back.blocks, blocks);
  }
  EXPECT_EQ(joinContainer({"", ""}), int32le(0) + int32le(0));
}

TEST(ProjectFile, SavingTwiceGivesIdenticalFiles) {
  TempDir dir;
  const Table a = smallTable("A", 5), b = smallTable("B", 2);
  // The extension is passed with a dot here and without one below; both forms must give the same
  // bytes.
  ASSERT_TRUE(saveTablesToContainer({&a, &b}, dir.file("p.rd"), ".rd"));
  const std::string first = dir.read("p.rd");
  ASSERT_TRUE(saveTablesToContainer({&a, &b}, dir.file("p.rd"), "rd"));
  EXPECT_EQ(dir.read("p.rd"), first);
}

TEST(ProjectFile, ChineseCaptionsAndPointNamesSurvive) {
  TempDir dir;
  Table t("ADO_H", "高程成果");
  t.addField(makeField("pntname", FieldType::String, "点名").withRequired());
  t.addField(makeField("H", FieldType::Float, "高程", "###0.####"));
  t.addField("memo", FieldType::String, "备注");
  // Full-width letters and a character outside the Basic Multilingual Plane (four bytes in UTF-8)
  // must survive the round trip.
  for (const char* n : {"水准点BM1", "ＢＭ２", "隧道口𠀋"}) {
    const std::size_t r = t.append();
    t.setValue(r, "pntname", std::string(n));
    t.setValue(r, "H", 123.4567);
    t.setValue(r, "memo", std::string("“引号”,逗号"));
  }
  const Table other = smallTable("other", 1);
  ASSERT_TRUE(saveTablesToContainer({&t, &other}, dir.file("中文项目.htr"), "htr"));
  // Only one table is given for a two-block file, so having more blocks than tables is accepted.
  Table back("ADO_H");
  back.addField("pntname", FieldType::String)
      .addField("H", FieldType::Float)
      .addField("memo", FieldType::String);
  ASSERT_TRUE(loadTablesFromContainer({&back}, dir.file("中文项目.htr")));
  EXPECT_EQ(back.asString(1, "pntname"), "ＢＭ２");
  EXPECT_EQ(back.asString(2, "pntname"), "隧道口𠀋");
  EXPECT_EQ(back.asString(0, "memo"), "“引号”,逗号");
  // locate matches regardless of case, so "bm1" finds "BM1".
  EXPECT_TRUE(back.locate("pntname", std::string("水准点bm1")));
}

TEST(ProjectFile, OneBlockIsRejectedAndTheOldFileStays) {
  TempDir dir;
  const Table a = smallTable("A", 1), b = smallTable("B", 1);
  ASSERT_TRUE(saveTablesToContainer({&a, &b}, dir.file("p.ga"), "ga"));
  const std::string old = dir.read("p.ga");

  // A container needs at least two blocks; the error message must name the target file.
  const ContainerResult one = saveTablesToContainer({&a}, dir.file("p.ga"), "ga");
  EXPECT_FALSE(one);
  EXPECT_NE(one.error.find("p.ga"), std::string::npos);
  Table bad = smallTable("bad", 1);
  bad.setValue(0, "name", std::string("\xC0\xAF"));  // not UTF-8: cannot be stored
  EXPECT_FALSE(saveTablesToContainer({&a, &bad}, dir.file("p.ga"), "ga"));
  EXPECT_FALSE(writeContainer(dir.str(), {"x", "y"}));  // a folder cannot be overwritten
  EXPECT_EQ(dir.read("p.ga"), old);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"p.ga"});
}

TEST(ProjectFile, DamagedFilesFailCleanly) {
  const std::string good = joinContainer({"block zero", "block one", "block two"});
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Each case must give the single kReadFalse entry, an error that names the file, an unchanged
  // table and no stray files.
  const Case cases[] = {
      {"truncated at the end", good.substr(0, good.size() - 3)},
      {"truncated at the start", good.substr(5)},
      {"garbage length words",
       std::string("\x7F\xFF\xFF\x7F", 4) + good + std::string("\xF0\xFF\xFF\xFF", 4)},
      {"negative length", good.substr(0, good.size() - 4) + int32le(-1)},
      {"walk ends inside the first bytes", "ab" + int32le(0) + "xy" + int32le(2)},
      {"plain text", "这是一个文本文件\r\nA,B,1.0\r\n"},
      {"empty file", ""},
      {"three bytes", "abc"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("x.pxy", c.bytes);
    std::string error;
    const std::vector<std::string> list = readContainer(dir.file("x.pxy"), dir.str(), &error);
    EXPECT_EQ(list, std::vector<std::string>{kReadFalse}) << c.what;
    EXPECT_NE(error.find("x.pxy"), std::string::npos) << c.what;
    Table t = smallTable("A", 2);
    const std::string before = t.toJson();
    EXPECT_FALSE(loadTablesFromContainer({&t}, dir.file("x.pxy"))) << c.what;
    EXPECT_EQ(t.toJson(), before) << c.what;
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"x.pxy"}) << c.what;
  }
}

TEST(ProjectFile, BlocksThatAreNoTablesFailCleanly) {
  TempDir dir;
  const Table a = smallTable("A", 2);
  // writeContainer itself accepts the empty block; it is only the table load that refuses it.
  ASSERT_TRUE(writeContainer(dir.file("z.tp"), {a.toJson(), ""}));  // a 0-byte block where a table belongs
  Table t1 = smallTable("A", 0), t2 = smallTable("B", 3);
  const std::string before = t2.toJson();
  const ContainerResult r = loadTablesFromContainer({&t1, &t2}, dir.file("z.tp"));
  EXPECT_FALSE(r);
  EXPECT_NE(r.error.find("z.tp"), std::string::npos);
  // Block 0 is a valid table, yet t1 stays empty because the second block fails and loading is all
  // or nothing.
  EXPECT_EQ(t1.rowCount(), 0u) << "all or nothing";
  EXPECT_EQ(t2.toJson(), before);
  Table t3 = smallTable("C", 0);
  EXPECT_FALSE(loadTablesFromContainer({&t1, &t2, &t3}, dir.file("z.tp")));  // more tables than blocks
  EXPECT_FALSE(loadTablesFromContainer({&t1}, dir.file("missing.tp")));
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"z.tp"});
}

TEST(ProjectFile, HandWrittenContainerWithAppendBlock) {
  TempDir dir;
  // Block 0 written under the project's own name, the rest appended with their lengths.
  const Table a = smallTable("A", 2), b = smallTable("B", 1);
  a.saveToFile(dir.file("h.htr"));
  dir.write("b.tmp", b.toJson());
  dir.write("t.tmp", "observation text");
  // The third argument is true only on the first append, when h.htr still holds just the table;
  // with it, that existing content is read back as block 0.
  ASSERT_TRUE(appendBlock(dir.file("b.tmp"), dir.file("h.htr"), true, true));
  ASSERT_TRUE(appendBlock(dir.file("t.tmp"), dir.file("h.htr"), false, true));
  const ContainerBlocks c = readContainerBlocks(dir.file("h.htr"));
  ASSERT_TRUE(c.ok) << c.error;
  EXPECT_EQ(c.blocks, (std::vector<std::string>{a.toJson(), b.toJson(), "observation text"}));
  std::string error;
  // The error text names the missing source file.
  EXPECT_FALSE(appendBlock(dir.file("missing"), dir.file("h.htr"), false, true, &error));
  EXPECT_NE(error.find("missing"), std::string::npos);
}

TEST(ProjectFile, LastBlockOfAPicture) {
  TempDir dir;
  // Uses explicit length 21 so the string keeps its binary bytes and is not cut short.
  const std::string picture("\xFF\xD8\xFF\xE0 picture bytes \xFF\xD9", 21);
  dir.write("sec.jpg", picture);
  dir.write("data.txt", "K1+100,1.2,3.4");
  ASSERT_TRUE(appendBlock(dir.file("data.txt"), dir.file("sec.jpg"), false, true));
  ASSERT_TRUE(extractLastBlock(dir.file("sec.jpg"), dir.file("out.txt")));
  EXPECT_EQ(dir.read("out.txt"), "K1+100,1.2,3.4");
  // The appended data must leave the picture's leading bytes untouched.
  EXPECT_EQ(dir.read("sec.jpg").substr(0, picture.size()), picture);
  dir.write("short", "ab");
  EXPECT_FALSE(extractLastBlock(dir.file("short"), dir.file("out2.txt")));
  // The final length word claims 100 bytes but only 8 come before it.
  dir.write("bad", "abcdefgh" + int32le(100));
  EXPECT_FALSE(extractLastBlock(dir.file("bad"), dir.file("out2.txt")));
  // Neither failed extraction may create out2.txt.
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"bad", "data.txt", "out.txt", "sec.jpg", "short"}));
}

TEST(ProjectFile, UniqueTemporaryNames) {
  TempDir dir;
  // The part of the name after '~' must parse as a number in [0, 86400000), and no file is
  // created.
  const std::string a = uniqueTempName(dir.str(), "~", "", true);
  EXPECT_EQ(std::filesystem::path(a).parent_path(), std::filesystem::path(dir.str()));
  const std::string name = std::filesystem::path(a).filename().string();
  ASSERT_GE(name.size(), 2u);
  EXPECT_EQ(name[0], '~');
  const long long n = std::stoll(name.substr(1));
  EXPECT_GE(n, 0);
  EXPECT_LT(n, 86400000);
  // Spaces around the directory are ignored; with the last argument false the bare name comes
  // back, and "dat" gains a dot.
  const std::string b = uniqueTempName("  " + dir.str() + "  ", "tmp", "dat", false);
  EXPECT_EQ(b.substr(0, 3), "tmp");
  EXPECT_EQ(b.substr(b.size() - 4), ".dat");
  // A folder that does not exist falls back to the system temporary directory.
  const std::string c = uniqueTempName(dir.file("no/such/folder"), "~", ".x", true);
  EXPECT_EQ(std::filesystem::path(c).parent_path(), std::filesystem::temp_directory_path());
  EXPECT_TRUE(dir.entries().empty());
  EXPECT_EQ(withExtension("/a/b/net.txt", "pxy"), "/a/b/net.pxy");
  // withExtension replaces an existing extension or adds one, with or without a leading dot.
  EXPECT_EQ(withExtension("/a/b/net", ".ga"), "/a/b/net.ga");
}

TEST(SafeSave, KeepsModeAndLinkAndClearsStaleTemporaries) {
  namespace fs = std::filesystem;
  TempDir dir;
  dir.write("private.htr", "old");
  fs::permissions(dir.file("private.htr"), fs::perms::owner_read | fs::perms::owner_write);
  // The relative link target resolves inside dir, beside the link.
  fs::create_symlink("private.htr", dir.file("link.htr"));
  // What a save killed between writing and renaming leaves, an hour old, and a younger one that
  // may belong to a save still running.
  dir.write("~12345678.orvik-tmp", "half");
  dir.write("~87654321.orvik-tmp", "running");
  fs::last_write_time(dir.file("~12345678.orvik-tmp"),
                      fs::file_time_type::clock::now() - std::chrono::hours(1));
  std::string error;
  // Writing through the link must update the target and keep the link, the owner-only permissions
  // and the younger temporary file; only the hour-old file is cleared.
  ASSERT_TRUE(writeFileAtomic(dir.file("link.htr"), "new", &error)) << error;
  EXPECT_TRUE(fs::is_symlink(dir.file("link.htr")));
  EXPECT_EQ(dir.read("private.htr"), "new");
  EXPECT_EQ(fs::status(dir.file("private.htr")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"link.htr", "private.htr", "~87654321.orvik-tmp"}));
}

}  // namespace
}  // namespace orvik
