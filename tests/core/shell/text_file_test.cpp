/*
 * Tests the text-file layer. decodeText has to detect the encoding, convert the bytes to UTF-8 and
 * reject binary data. isValidUtf8 and splitLines are checked on their own. readTextFile is run on
 * files written with raw bytes to the system temp folder, and the GBK encode/decode pair is
 * checked both ways. Case tables hold the input bytes together with the expected encoding and
 * text, and a loop checks each row.
 */
#include "shell/text_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace orvik {
namespace {

// "水准点" in GBK.
const std::string kGbk = "\xCB\xAE\xD7\xBC\xB5\xE3";
// Every decoded case is compared with this UTF-8 text, and decodeGbk(kGbk) must give exactly this
// text.
const std::string kUtf8 = "水准点";

TEST(DecodeText, DetectsEncodings) {
  struct Case {
    std::string bytes;
    TextEncoding encoding;
    std::string text;
  };
  // The UTF-16 row keeps only 4 of its 6 bytes: the FF FE mark and one code unit. Empty input must
  // count as Utf8 and give empty text.
  const Case cases[] = {
      {"A,B,1.0", TextEncoding::Utf8, "A,B,1.0"},
      {"\xEF\xBB\xBF" + kUtf8, TextEncoding::Utf8Bom, kUtf8},
      {kUtf8 + ",100", TextEncoding::Utf8, kUtf8 + ",100"},
      {kGbk + ",100", TextEncoding::Gb18030, kUtf8 + ",100"},
      {std::string("\xFF\xFE\x34\x6C\x00\x00", 4), TextEncoding::Utf16Le, "水"},
      {"", TextEncoding::Utf8, ""},
  };
  for (const Case& c : cases) {
    const DecodedText d = decodeText(c.bytes);
    // Streaming c.text labels which row failed.
    EXPECT_EQ(d.encoding, c.encoding) << c.text;
    EXPECT_EQ(d.text, c.text);
  }
}

TEST(DecodeText, RejectsBinaryData) {
  EXPECT_THROW(decodeText(std::string("PK\x03\x04\x00\x00", 6), "x.zip"), TextFileError);
  EXPECT_THROW(decodeText("\x7F"
                          "ELF\x02\x01\x01",
                          "a.out"),
               TextFileError);
  try {
    // The explicit length 7 keeps the embedded NUL. A plain literal would stop at the \0 and pass
    // only "abc".
    decodeText(std::string("abc\0def", 7), "net.in1");
    FAIL();
  } catch (const TextFileError& e) {
    // The message has to be exactly the file name given, then a colon, then the fixed text.
    EXPECT_EQ(std::string(e.what()), "net.in1: 不是文本文件（含有二进制数据）");
  }
}

TEST(DecodeText, Utf8Validation) {
  EXPECT_TRUE(isValidUtf8("plain"));
  EXPECT_TRUE(isValidUtf8("点名"));
  EXPECT_FALSE(isValidUtf8("\xC0\xAF"));      // overlong
  EXPECT_FALSE(isValidUtf8("\xED\xA0\x80"));  // surrogate
  EXPECT_FALSE(isValidUtf8("\xE6\xB0"));      // cut short
  EXPECT_FALSE(isValidUtf8(kGbk));
}

TEST(SplitLines, AllLineEnds) {
  // "\r\n" counts as one break, while a lone "\r" or "\n" each break too.
  EXPECT_EQ(splitLines("a\r\nb\nc\rd"), (std::vector<std::string>{"a", "b", "c", "d"}));
  // A final line end adds no empty last line, but an empty line between two breaks is kept.
  EXPECT_EQ(splitLines("a\n\nb\n"), (std::vector<std::string>{"a", "", "b"}));
  // Empty text gives no lines at all, not one empty line.
  EXPECT_TRUE(splitLines("").empty());
}

TEST(ReadTextFile, GbkFileAndMissingFile) {
  const auto path = std::filesystem::temp_directory_path() / "orvik_text_file_test.in1";
  {
    std::ofstream out(path, std::ios::binary);
    // The file is written in binary mode, so the "\r\n" ends reach the reader unchanged; the
    // reader must strip them.
    out << kGbk << "A,100\r\n" << kGbk << "A,B,1.0\r\n";
  }
  const TextFile f = readTextFile(path.string());
  EXPECT_EQ(f.encoding, TextEncoding::Gb18030);
  EXPECT_EQ(f.lines, (std::vector<std::string>{kUtf8 + "A,100", kUtf8 + "A,B,1.0"}));
  std::filesystem::remove(path);
  // Once the file is removed, the same path must throw rather than give an empty file.
  EXPECT_THROW(readTextFile(path.string()), TextFileError);
  EXPECT_EQ(encodeGbk(kUtf8), kGbk);
  // A lone 0xFF byte is not valid UTF-8, so it cannot be encoded.
  EXPECT_THROW(encodeGbk("\xFF"), TextFileError);
  EXPECT_EQ(decodeGbk(kGbk), kUtf8);
  EXPECT_EQ(decodeGbk(encodeGbk("KZ1测站")), "KZ1测站");
  EXPECT_THROW(decodeGbk("\x81"), TextFileError);  // a lead byte without its trail byte
}

TEST(ReadTextFile, BomAndLineEnds) {
  const auto path = std::filesystem::temp_directory_path() / "orvik_text_file_bom.txt";
  struct Case {
    std::string bytes;
    TextEncoding encoding;
  };
  // Three byte layouts must give the same two lines: a BOM with CRLF ends, UTF-8 with no final
  // line end, and GBK with LF ends.
  const Case cases[] = {{"\xEF\xBB\xBF" + kUtf8 + ",1\r\nB,2\r\n", TextEncoding::Utf8Bom},
                        {kUtf8 + ",1\nB,2", TextEncoding::Utf8},
                        {kGbk + ",1\nB,2\n", TextEncoding::Gb18030}};
  for (const Case& c : cases) {
    {
      std::ofstream out(path, std::ios::binary);
      out << c.bytes;
    }
    const TextFile f = readTextFile(path.string());
    EXPECT_EQ(f.encoding, c.encoding);
    EXPECT_EQ(f.lines, (std::vector<std::string>{kUtf8 + ",1", "B,2"}));
  }
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace orvik
