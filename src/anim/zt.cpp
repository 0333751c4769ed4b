#include "anim/zt.h"

#include "anim/tween.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "engine/log.h"
#include "engine/object.h"
#include "frame/qav_main.h"

namespace uc {

namespace {

// Records in chunks that never move; freed ones are kept for reuse in a list.
struct HotPool {
  static constexpr std::size_t kChunk = 256;
  union Cell {
    Cell* next;
    alignas(ZtHot) unsigned char bytes[sizeof(ZtHot)];
  };
  std::vector<std::unique_ptr<Cell[]>> chunks;
  Cell* free = nullptr;
  std::size_t used = kChunk;  // cells handed out of the last chunk
};

// Never destroyed: timelines held by statics go after every other static.
HotPool& hotPool() {
  static HotPool* const pool = new HotPool;
  return *pool;
}

}  // namespace

ZtHot* ZtHotPool::take(Zt* owner, FrameTask::Step step, FrameTask::Due due) {
  HotPool& p = hotPool();
  HotPool::Cell* c = p.free;
  if (c) {
    p.free = c->next;
  } else {
    if (p.used == HotPool::kChunk) {
      // Left uninitialised: each cell is made when handed out.
      p.chunks.emplace_back(new HotPool::Cell[HotPool::kChunk]);
      p.used = 0;
    }
    c = &p.chunks.back()[p.used++];
  }
  return new (c->bytes) ZtHot(owner, step, due);
}

void ZtHotPool::give(ZtHot* hot) {
  hot->~ZtHot();
  auto* c = reinterpret_cast<HotPool::Cell*>(hot);
  HotPool& p = hotPool();
  c->next = p.free;
  p.free = c;
}

Zt::Zt()
    : hot_(ZtHotPool::take(this, &Zt::framePass, &Zt::due)),
      runTime(hot_->runTime),
      allTime(hot_->allTime),
      isLive(hot_->isLive),
      speed(hot_->speed),
      delayFun_([this](float t) { return t - allTime; }),
      inlineFun_([this](float t) { return step_.run(step_, t); }) {}

Zt::~Zt() { ZtHotPool::give(hot_); }

bool Zt::framePass(FrameTask& task, float dt) {
  Zt& t = *static_cast<ZtHot&>(task).zt;
  // A completion callback may restart its own timeline with `add`; the update that
  // ran it then reports the end, but the timeline is live again and stays.
  return t.update(dt) || t.isLive;
}

double Zt::due(const FrameTask& task) {
  const Zt& t = *static_cast<const ZtHot&>(task).zt;
  if (t.isLive && t.hot_->awaiting) return kNeverDue;  // what it waits for wakes the frames
  // Within a wait nothing happens until it is over; any other entry moves each pass.
  if (t.isLive && !t.hot_->inlineStep && t.speed > 0 && t.id >= 0 &&
      t.id < static_cast<std::int32_t>(t.timeArr.size()) &&
      t.timeArr[static_cast<std::size_t>(t.id)] >= 0)
    return std::max(0.0, static_cast<double>(t.allTime - t.runTime) / t.speed);
  return 0;
}

FloatFun_float Zt::awaitStep(std::function<bool()> ready) {
  hot_->awaiting = true;
  return [this, ready = std::move(ready)](float) -> float {
    if (!ready()) return -1;
    hot_->awaiting = false;
    return 0;
  };
}

bool Zt::stepEnded(float moreTime) {
  ++id;
  return getNextFun(moreTime) || isLive;
}

void Zt::setInline(bool on) {
  hot_->inlineStep = on;
  hot_->setStep(on ? step_.pass : &Zt::framePass);
}

bool Zt::update(float dt) {
  if (!isLive) return false;
  runTime += speed * dt;
  if (hot_->inlineStep) {
    const float r = step_.run(step_, runTime);
    if (r >= 0) {
      ++id;
      return getNextFun(r);
    }
    return true;
  }
  if (!nowFun) {
    // Unreachable while entries remain (a running entry always has a step
    // function); read on rather than call nothing.
    ++id;
    return getNextFun(runTime);
  }
  const float r = nowFun(runTime);
  if (r >= 0) {
    ++id;
    return getNextFun(r);
  }
  return true;
}

bool Zt::getNextFun(float moreTime) {
  while (id < static_cast<std::int32_t>(timeArr.size())) {
    const float v = timeArr[static_cast<std::size_t>(id)];
    if (v >= 0) {
      if (moreTime < v) {
        runTime = moreTime;
        allTime = v;
        nowFun = delayFun_;
        setInline(false);
        return true;
      }
      ++id;
      moreTime -= v;
      continue;
    }
    runTime = moreTime;
    if (funId >= static_cast<std::int32_t>(funs.size())) {
      // The markers outnumber the steps built for them: the marker is skipped as a
      // step that takes no time rather than running a step that belongs elsewhere.
      EngineLog::error("timeline: step marker at entry " + std::to_string(id) +
                       " has no step left; skipped");
      nowFun = nullptr;
      setInline(false);
      ++id;
      continue;
    }
    // Taken out first: the factory may append to `funs`.
    ZtFun factory = std::move(funs[static_cast<std::size_t>(funId)]);
    ++funId;
    startStep(std::move(factory));
    if (nowFun) {
      const float r = hot_->inlineStep ? step_.run(step_, moreTime) : nowFun(moreTime);
      if (!(r >= 0)) return true;
      moreTime = r;
    }
    ++id;
  }
  isLive = false;
  if (callBack) callBack();
  return false;
}

void Zt::startStep(ZtFun factory) {
  if (auto* prop = factory.target<PropFactory>()) {
    step_ = std::move(prop->step);
    step_.begin(*this);
    step_.copyTo(*hot_);
    setInline(true);
    nowFun = inlineFun_;
    return;
  }
  setInline(false);
  nowFun = factory ? factory(*this) : FloatFun_float{};
}

void Zt::add(std::vector<float> vs) {
  // Steps and the completion callback run inside; one of them may drop the last
  // reference its owner held.
  const std::shared_ptr<Zt> keepAlive = weak_from_this().lock();
  const auto oldSize = static_cast<std::int32_t>(timeArr.size());
  timeArr.insert(timeArr.end(), vs.begin(), vs.end());
  std::shared_ptr<Zt>& building = Tween::tween_nowZt;
  if (building && building.get() != this) {
    for (auto& f : building->funs) funs.push_back(std::move(f));
  }
  building.reset();
  if (isLive) return;
  if (id < oldSize) {
    // Stopped inside an entry: go on from its clock instead of restarting it.
    resume();
    return;
  }
  isLive = true;
  getNextFun(0);
  registerUpdate();
}

void Zt::resume() {
  if (isLive) return;
  if (id >= static_cast<std::int32_t>(timeArr.size())) return;
  isLive = true;
  registerUpdate();
}

void Zt::registerUpdate() {
  if (hot_->driven()) return;
  std::shared_ptr<Zt> self = weak_from_this().lock();
  if (!self) {
    EngineLog::error("timeline: not made with make_shared; it cannot run");
    return;
  }
  if (!QavMain::_qavMain) {
    EngineLog::error("timeline: no per-frame driver in this scene; it does not run");
    return;
  }
  // The driver steps the record and shares the timeline's ownership through it.
  QavMain::_qavMain->addTask(std::shared_ptr<FrameTask>(std::move(self), hot_));
}

}  // namespace uc
