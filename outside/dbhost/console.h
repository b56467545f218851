// dbhost's console: the command line and the output are in the locale's encoding (UTF-8 on
// every Linux terminal; UTF-8 too under the plain C locale), the host's text in code page 1252.
#pragma once

#include <array>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace dbhost {

// The arguments after the program name in code page 1252; false, with the argument in `bad`,
// when one is not valid in the locale's encoding or holds a character the code page lacks.
bool ArgumentsFromConsole(int argc, char** argv, std::vector<std::string>& args, std::string& bad);

// Text read from a file, made code page 1252: a UTF-8 file (as Linux editors write them, with or
// without a byte-order mark) is converted, any other is taken to be in the code page already.
// False, with the reason, when a UTF-8 character has no place in the code page.
bool TextInCodePage(std::string& text, std::string& problem);

// Writes code page 1252 text to another stream buffer in the locale's encoding.
class ConsoleBuffer : public std::streambuf {
  public:
    explicit ConsoleBuffer(std::streambuf* console);

  protected:
    int_type overflow(int_type ch) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

  private:
    std::streambuf* console_;
    std::array<std::string, 256> encoded_; // each byte of the code page in the locale's encoding
};

} // namespace dbhost
