// Reading the text files users bring from the field: UTF-8 (with or without BOM), UTF-16 with
// BOM, or GB18030/GBK as Chinese Windows programs write them; CRLF, LF or CR line ends.
// Everything inside the program is UTF-8.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orvik {

// A file that cannot be read as text; what() names the file and the reason.
class TextFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class TextEncoding { Utf8, Utf8Bom, Utf16Le, Utf16Be, Gb18030 };

struct DecodedText {
  std::string text;  // UTF-8
  TextEncoding encoding = TextEncoding::Utf8;
};

const char* encodingName(TextEncoding e);

bool isValidUtf8(std::string_view bytes);
// Decodes bytes of unknown encoding; throws TextFileError (with `source` in the message) for
// binary data or bytes that are neither UTF-8 nor GB18030.
DecodedText decodeText(std::string_view bytes, const std::string& source = "");
// Splits at LF, CRLF or CR; a final line end does not start another line.
std::vector<std::string> splitLines(std::string_view text);

struct TextFile {
  std::vector<std::string> lines;
  TextEncoding encoding = TextEncoding::Utf8;
};
TextFile readTextFile(const std::string& path);

// UTF-8 → GBK (GB18030) bytes for fields stored in the Chinese Windows code page; characters
// GB18030 cannot hold do not occur (it covers all of Unicode), invalid UTF-8 throws.
std::string encodeGbk(std::string_view utf8);
// GBK (GB18030) bytes of such a field → UTF-8; bytes that are not GB18030 throw.
std::string decodeGbk(std::string_view gbk);

}  // namespace orvik
