// An output that takes nothing, as a closed pipe or a full disk: tools must tell it.
#pragma once

#include <streambuf>

namespace uc::test {

struct RefusingBuffer : std::streambuf {
  int overflow(int) override { return traits_type::eof(); }
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

}  // namespace uc::test
