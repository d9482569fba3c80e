/*
 * Turns raw file bytes into UTF-8 text and lines. decodeText picks the encoding from a BOM, or
 * else tries UTF-8 and then GB18030, converting through iconv and rejecting control bytes both
 * before and after conversion. readTextFile applies the size limit, reads the bytes, decodes them
 * and splits the result with splitLines. encodeGbk and decodeGbk use the same iconv helper for
 * single fields. Every failure is reported as a TextFileError.
 */
#include "shell/text_file.h"

#include <iconv.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "shell/temp_files.h"

namespace orvik {

namespace {
// Prefix for messages: the source and a colon, or nothing when no source is given.
std::string where(const std::string& source) { return source.empty() ? "" : source + ": "; }

// Converts with iconv; nothing on an invalid or incomplete sequence.
bool convert(const char* from, const char* to, std::string_view in, std::string& out) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out.clear();
  std::string buf(4096, '\0');
  char* inPtr = const_cast<char*>(in.data());
  std::size_t inLeft = in.size();
  bool ok = true;
  // Converts in 4096-byte chunks. E2BIG only means the chunk is full, so its output is kept and
  // the loop goes on. Any other error (invalid or incomplete input) stops with false, and out
  // keeps what was converted so far.
  while (inLeft > 0) {
    char* outPtr = buf.data();
    std::size_t outLeft = buf.size();
    const std::size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    out.append(buf.data(), buf.size() - outLeft);
    if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
      ok = false;
      break;
    }
  }
  iconv_close(cd);
  return ok;
}

// Control bytes other than tab, line ends, form feed and the DOS end-of-file mark mean binary data.
bool looksBinary(std::string_view bytes) {
  for (unsigned char c : bytes) {
    // Bytes 0x20 and above pass, UTF-8 sequences included; vertical tab is accepted too.
    if (c >= 0x20 || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == 0x1A) continue;
    return true;
  }
  return false;
}
}  // namespace

const char* encodingName(TextEncoding e) {
  switch (e) {
    case TextEncoding::Utf8:
      return "UTF-8";
    case TextEncoding::Utf8Bom:
      return "UTF-8 (BOM)";
    case TextEncoding::Utf16Le:
      return "UTF-16LE";
    case TextEncoding::Utf16Be:
      return "UTF-16BE";
    case TextEncoding::Gb18030:
      return "GB18030";
  }
  return "";
}

bool isValidUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n;
    unsigned int cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    for (std::size_t k = 1; k <= n; ++k) {
      // A sequence cut off by the end of the text is invalid.
      if (i + k >= s.size()) return false;
      const auto t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (t & 0x3F);
    }
    // Overlong forms, surrogates and values beyond U+10FFFF are not UTF-8.
    if ((n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n + 1;
  }
  return true;
}

DecodedText decodeText(std::string_view bytes, const std::string& source) {
  DecodedText out;
  // A UTF-16 BOM wins over everything else; the two BOM bytes are dropped before conversion.
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    if (!convert("UTF-16LE", "UTF-8", bytes.substr(2), out.text))
      throw TextFileError(where(source) + "UTF-16 文本中有无效字符");
    out.encoding = TextEncoding::Utf16Le;
  } else if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
             static_cast<unsigned char>(bytes[1]) == 0xFF) {
    if (!convert("UTF-16BE", "UTF-8", bytes.substr(2), out.text))
      throw TextFileError(where(source) + "UTF-16 文本中有无效字符");
    out.encoding = TextEncoding::Utf16Be;
  } else {
    std::string_view body = bytes;
    bool bom = false;
    // With a UTF-8 BOM the body must be valid UTF-8, because GB18030 is tried only without one.
    if (body.size() >= 3 && body.substr(0, 3) == "\xEF\xBB\xBF") {
      body.remove_prefix(3);
      bom = true;
    }
    if (looksBinary(body)) throw TextFileError(where(source) + "不是文本文件（含有二进制数据）");
    // Valid UTF-8 is taken as is, so a GBK text that happens to be valid UTF-8 reads as UTF-8.
    if (isValidUtf8(body)) {
      out.text = std::string(body);
      out.encoding = bom ? TextEncoding::Utf8Bom : TextEncoding::Utf8;
    } else if (!bom && convert("GB18030", "UTF-8", body, out.text)) {
      out.encoding = TextEncoding::Gb18030;
    } else {
      throw TextFileError(where(source) + "无法识别的文字编码（既不是UTF-8也不是GBK/GB18030）");
    }
  }
  // Checked again after decoding, since UTF-16 can carry control characters such as NUL that only
  // show once converted.
  if (looksBinary(out.text)) throw TextFileError(where(source) + "不是文本文件（含有二进制数据）");
  return out;
}

std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Example: "a\r\nb\n\nc" gives a, b, an empty line and c, because a CR directly before an LF
  // counts as one line end. An empty text gives no lines.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') continue;
    lines.emplace_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

TextFile readTextFile(const std::string& path) {
  // The size is checked before the file is opened, so an oversized file is never read.
  if (const std::string why = inputFileTooLarge(path); !why.empty()) throw TextFileError(why);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw TextFileError(path + ": 无法打开文件");
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) throw TextFileError(path + ": 读文件出错");
  const std::string bytes = ss.str();
  DecodedText d = decodeText(bytes, path);
  return {splitLines(d.text), d.encoding};
}

std::string encodeGbk(std::string_view utf8) {
  std::string out;
  if (!isValidUtf8(utf8) || !convert("UTF-8", "GB18030", utf8, out))
    throw TextFileError("文字无法转换为GBK编码");
  return out;
}

std::string decodeGbk(std::string_view gbk) {
  std::string out;
  if (!convert("GB18030", "UTF-8", gbk, out)) throw TextFileError("文字不是有效的GBK编码");
  return out;
}

}  // namespace orvik
