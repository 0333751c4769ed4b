// Shared set-up of the board-model tests.
#pragma once

#include <vector>

#include "model/setting.h"

namespace uc::test {

// Sets the board geometry for one test and restores the default 3 x 3 after it.
struct Geometry {
  Geometry(int w, int h, float wd = 200, float hd = 200) {
    Setting::m_w = w;
    Setting::m_h = h;
    Setting::m_wd = wd;
    Setting::m_hd = hd;
    Setting::init();
  }
  ~Geometry() {
    Setting::m_w = 3;
    Setting::m_h = 3;
    Setting::m_wd = 200;
    Setting::m_hd = 200;
    Setting::init();
  }
};

// The first n entries of the last cell list.
inline std::vector<int> list(int n) { return {Setting::m_arr.begin(), Setting::m_arr.begin() + n}; }

}  // namespace uc::test
