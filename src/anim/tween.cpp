#include "anim/tween.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "model/log_core.h"

namespace uc {

std::string Tween::log(const LogValues& vs, SourceLocation where) {
  // The list goes in as one value, as Log::get formats a list: "object[...]".
  return LogCore::log1({"tween", LogValue::ofText(LogCore::get(vs), false)}, where);
}

std::shared_ptr<Zt> Tween::tween_nowZt;
std::unordered_map<const Node*, std::int32_t> Tween::map_type;

void Tween::tween_getZt() {
  if (!tween_nowZt) {
    tween_nowZt = std::make_shared<Zt>();
    // Most timelines have a handful of steps: one allocation instead of three.
    tween_nowZt->funs.reserve(4);
  }
}

void Tween::addStep(ZtFun factory) {
  tween_getZt();
  tween_nowZt->funs.push_back(std::move(factory));
}

std::shared_ptr<Zt> Tween::_tween(std::vector<float> vs) {
  tween_getZt();
  std::shared_ptr<Zt> z = std::move(tween_nowZt);
  tween_nowZt.reset();
  if (vs.empty()) {
    z->timeArr.clear();
    z->isLive = false;
    return z;
  }
  z->timeArr = std::move(vs);
  z->getNextFun(0);
  // Registered even when already finished; its first update then drops it.
  z->registerUpdate();
  return z;
}

float Tween::_tw(Fun_void fun) {
  addStep([fun = std::move(fun)](Zt&) -> FloatFun_float {
    if (fun) fun();
    return {};
  });
  return -1;
}

float Tween::_tw(BoolFun_float fun) {
  addStep([fun = std::move(fun)](Zt&) -> FloatFun_float {
    return FloatFun_float([fun](float t) -> float { return fun && fun(t) ? -1.0f : 0.0f; });
  });
  return -864000;
}

float Tween::_tw(FloatFun_float fun) {
  addStep([fun = std::move(fun)](Zt&) { return fun; });
  return -864000;
}

float Tween::_tw(ZtFun ans) {
  addStep(std::move(ans));
  return -864000;
}

float Tween::_tw(std::vector<float> times) {
  tween_getZt();
  float maxTime = 0;
  // Members in reverse order of registration, as they are taken off the end.
  std::vector<ZtFun> members;
  std::vector<ZtFun>& funs = tween_nowZt->funs;
  for (std::size_t i = times.size(); i-- > 0;) {
    const float v = times[i];
    if (v >= 0) {
      if (v > maxTime) maxTime = v;
    } else if (!funs.empty()) {
      members.push_back(std::move(funs.back()));
      funs.pop_back();
    }
  }
  if (members.empty()) return maxTime;
  addStep([members = std::move(members), maxTime](Zt& zt) mutable -> FloatFun_float {
    std::vector<FloatFun_float> running;
    running.reserve(members.size());
    for (auto& m : members) {
      if (!m) continue;
      if (FloatFun_float f = m(zt)) running.push_back(std::move(f));
    }
    members.clear();
    return FloatFun_float([running = std::move(running), maxTime](float t) mutable {
      float result = t - maxTime;
      // Collected last-registered first; run in registration order.
      for (std::size_t i = running.size(); i-- > 0;) {
        const float r = running[i](t);
        if (r >= 0) running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
        // A member that answers NaN is still running, like a negative answer.
        result = std::min(result, std::isnan(r) ? -1.0f : r);
      }
      return result;
    });
  });
  return -1;
}

}  // namespace uc
