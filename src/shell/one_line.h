// Refusals as one line each, for every tool and for the page's game, which is built
// without the command-line library; and the check that a tool's output was written.
#pragma once

#include <ostream>
#include <streambuf>
#include <string>

namespace uc::cli {

// `text` fit for one line of a message, escaped as the engine log escapes: control
// bytes and bytes that are not UTF-8 become \n, \t, \xNN or \u009b; other UTF-8 stays.
std::string oneLine(const std::string& text);

// Writes "<tool>: <line>" as one line on `err`; returns `code`, the exit code to give.
int refuse(std::ostream& err, const std::string& tool, const std::string& line, int code = 2);

// Standard output as the tools write it: buffered, and keeping the reason of a write
// that failed (a full disk, a closed pipe), which std::cout forgets.
class FileOutput : public std::streambuf {
 public:
  explicit FileOutput(int fd) : fd_(fd) { setp(buf_, buf_ + sizeof buf_); }
  ~FileOutput() override { sync(); }
  FileOutput(const FileOutput&) = delete;
  FileOutput& operator=(const FileOutput&) = delete;
  // The errno of the first write that failed, else 0.
  int error() const { return error_; }

 protected:
  int overflow(int c) override;
  int sync() override;

 private:
  bool drain();
  int fd_;
  int error_ = 0;
  char buf_[1 << 16];
};

// The process's standard output over a FileOutput (lives until exit, so the page's
// game can write to it after main returned).
std::ostream& standardOutput();

// Flushes `out`: whether all was written to it. Else `why` is the reason a FileOutput
// kept ("No space left on device"), or empty.
bool flushed(std::ostream& out, std::string& why);

// Flushes `out`. When it or any earlier write to it failed, tells so in one line on
// `err` ("<tool>: cannot write <what>: <reason>") and returns false.
bool written(std::ostream& out, std::ostream& err, const std::string& tool,
             const std::string& what = "the output");

// A broken pipe is a failed write to tell, not a silent death (SIGPIPE ignored).
void tellBrokenPipes();

}  // namespace uc::cli
