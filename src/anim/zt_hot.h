// What a driver's pass reads of a running timeline, kept apart from the rest of it:
// its clock, speed and liveness and, while its current entry is a property step on one
// element, that step's element, curve and values. The records of all timelines sit
// side by side in one pool of fixed-size chunks, so a pass over many timelines walks
// dense memory and reaches each element from its record, instead of through each
// timeline's own heap block, its node and the node's list (which it only checks).
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "frame/frame_slot.h"

namespace uc {

class Node;
class UiRect;
class Zt;

struct ZtHot final : FrameTask {
  ZtHot(Zt* owner, Step step, Due due) : FrameTask(step, due), zt(owner) {}
  using FrameTask::setStep;

  float runTime = 0;
  float speed = 1;
  // Length of the current wait.
  float allTime = 0;
  bool isLive = true;
  bool inlineStep = false;  // the current entry is the timeline's property step
  bool awaiting = false;    // the current entry is an awaitStep still waiting
  // The property step on one element: a copy of what the timeline's own record holds,
  // taken when it starts, with the element then first in the node's list.
  float d = 0;
  float (*curve)(float) = nullptr;
  float end[2] = {0, 0};
  float ori[2] = {0, 0};
  UiRect* target = nullptr;
  Node* node = nullptr;
  Zt* zt;
};

// Hands out and takes back records; addresses never change. A freed record is the next
// one handed out, so the live ones stay packed within the pool's few chunks.
class ZtHotPool {
 public:
  static ZtHot* take(Zt* owner, FrameTask::Step step, FrameTask::Due due);
  static void give(ZtHot* hot);
};

}  // namespace uc
