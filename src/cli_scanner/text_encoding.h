// text_encoding.h: the kept lines' text checked as UTF-8 or converted to
// it from the file's encoding (through R's iconv, as R's own iconv()
// converts). R package glue (the CMake library does not build it).
#ifndef LUMARIS_CLI_SCANNER_TEXT_ENCODING_H
#define LUMARIS_CLI_SCANNER_TEXT_ENCODING_H

#include <cstddef>
#include <string>

// True when no byte of [p, p + n) is above 0x7f (ASCII is UTF-8 as it is).
bool is_ascii(const char *p, std::size_t n) noexcept;

// True when [p, p + n) is well-formed UTF-8: shortest forms only, no
// surrogate halves, nothing above U+10FFFF.
bool is_valid_utf8(const char *p, std::size_t n) noexcept;

// Converts text from one encoding to UTF-8, a line at a time.
class Utf8Converter {
 public:
  // opened() is false when the system cannot convert from `encoding`.
  explicit Utf8Converter(const std::string &encoding);
  ~Utf8Converter();
  Utf8Converter(const Utf8Converter &) = delete;
  Utf8Converter &operator=(const Utf8Converter &) = delete;

  bool opened() const noexcept;
  // `out` = [p, p + n) as UTF-8; false when the bytes are not text in the
  // encoding (an invalid or incomplete sequence).
  bool convert(const char *p, std::size_t n, std::string &out);

 private:
  void *cd_;
};

#endif  // LUMARIS_CLI_SCANNER_TEXT_ENCODING_H
