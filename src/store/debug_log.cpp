// The debug log entries of the pools and the tween builder: they sit below the log
// in the layers, so their bodies live here, beside what formats their values.
#include "anim/tween.h"
#include "model/pool.h"
#include "store/qav_log.h"

namespace uc {

std::string Pool::log(const LogValues& vs, SourceLocation where) {
  LogValues all;
  all.reserve(vs.size() + 1);
  all.emplace_back("pool");
  all.insert(all.end(), vs.begin(), vs.end());
  return Log::log1(all, where);
}

std::string Tween::log(const LogValues& vs, SourceLocation where) {
  return Log::log1({"tween", vs}, where);
}

}  // namespace uc
