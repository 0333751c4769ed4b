#include "shell/one_line.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "engine/log.h"

namespace uc::cli {

int refuse(std::ostream& err, const std::string& tool, const std::string& line, int code) {
  err << tool << ": " << oneLine(line) << '\n';
  return code;
}

std::string oneLine(const std::string& text) { return escapeText(text); }

bool FileOutput::drain() {
  const char* p = pbase();
  while (p < pptr() && error_ == 0) {
    const ssize_t n = ::write(fd_, p, static_cast<std::size_t>(pptr() - p));
    if (n > 0)
      p += n;
    else if (n == 0)
      error_ = EIO;
    else if (errno != EINTR)
      error_ = errno;
  }
  setp(buf_, buf_ + sizeof buf_);
  return error_ == 0;
}

int FileOutput::overflow(int c) {
  if (!drain()) return traits_type::eof();
  if (c != traits_type::eof()) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int FileOutput::sync() { return drain() ? 0 : -1; }

std::ostream& standardOutput() {
  static FileOutput buffer(STDOUT_FILENO);
  static std::ostream out(&buffer);
  return out;
}

bool flushed(std::ostream& out, std::string& why) {
  why.clear();
  if (out.flush()) return true;
  if (const auto* file = dynamic_cast<const FileOutput*>(out.rdbuf()); file && file->error())
    why = std::strerror(file->error());
  return false;
}

bool written(std::ostream& out, std::ostream& err, const std::string& tool,
             const std::string& what) {
  std::string why;
  if (flushed(out, why)) return true;
  refuse(err, tool, "cannot write " + what + (why.empty() ? "" : ": " + why), 1);
  return false;
}

void tellBrokenPipes() {
#ifdef SIGPIPE
  std::signal(SIGPIPE, SIG_IGN);
#endif
}

}  // namespace uc::cli
