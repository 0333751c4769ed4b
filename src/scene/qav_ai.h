// Built-in actions of scripted buttons: pop-up windows that open and close with a
// short pop, scene switches that fade through the scene mask, and rewarded adverts
// whose reward continues the button's chain. Game code calls the window actions too.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "anim/zt.h"
#include "frame/fun.h"
#include "model/data.h"
#include "model/node.h"

namespace uc {

class RewardedAd;
class UiObject;
class UiRect;

struct QavAi {
  // The form of every entry of the button action table: the acting element, the
  // button's completion callback and the action's string arguments.
  using Method = std::function<void(UiRect*, End, std::span<const std::string>)>;

  // One timeline per window group; requests on a group run one after another. An
  // entry goes when the group's first element is freed.
  static std::unordered_map<const Node*, std::shared_ptr<Zt>>& windowTween;
  // The window group each acting element resolved first; an entry goes when its
  // element is freed. Groups of "this" and "parent…" are owned here.
  static std::unordered_map<const UiRect*, std::shared_ptr<Node>>& windowTween1;
  // The continuation a verified advert reward resumes; empty for none.
  static End adEnd;
  // The scene mask, set by each registry rebuild through setSceneMask; null when the
  // scene has none.
  static UiObject* sceneMask;
  // Sets the mask; it clears itself when that element is freed.
  static void setSceneMask(UiObject* mask);

  // Fills the action table with the five built-ins and their argument counts.
  static void initMap(NameMap<Method>& methods, NameMap<int>& argNums);

  // Close, open, toggle the window group named by `name` for the acting element.
  static void window0(UiRect* tran, End end, std::string_view name);
  static void window1(UiRect* tran, End end, std::string_view name);
  static void window(UiRect* tran, End end, std::string_view name);
  // "", "this": the element; "parent": its parent; "parent" + N: its N-th ancestor;
  // anything else: the registry group of that key. Cached per element.
  static Node& window_getNode(UiRect* tran, std::string_view name);
  // Queues one request (0 close, 1 open, 2 toggle); the continuation, when given,
  // is called with 0 as soon as the request is decided. A window to open whose
  // sprites the host is still bringing (Resources::setArriving) waits for them first.
  // `key` names the window to onWindow.
  static void window_fun(Node& node, End end, int type, std::string_view key = {});
  // Whether the element belongs to a window still popping in or out (its group
  // scaled away from rest); presses on it wait for the pop (the driver's pressWaits).
  static bool popping(const UiRect& r);
  // Told of every window shown (as its pop starts) or hidden (as its close ends),
  // with the window's key; empty for none. For traces.
  static std::function<void(std::string_view key, bool shown)> onWindow;

  // Fades the scene mask in, then loads the scene ("", "this": the active one).
  static void scene(UiRect* tran, End end, std::string_view name);

  // Where the advert action finds the rewarded-video advert SDK (scene/rewarded_ad.h),
  // asked at each use so the game may swap its SDK. The game installs it; null, or
  // answering null: there is no SDK, and no advert is ever shown.
  static RewardedAd* (*adSdk)();
  // The SDK adSdk gives, or null.
  static RewardedAd* ads();

  // Shows a rewarded advert and keeps the continuation for its reward.
  static void ad(UiRect* tran, End end);
  // The shown advert's reward was verified / it was skipped. Main thread.
  static void ad_ok_cb();
  static void ad_skip_cb();

  static constexpr float kWindowTime = 0.2f;
  static constexpr float kSceneFadeTime = 0.3f;
};

}  // namespace uc
