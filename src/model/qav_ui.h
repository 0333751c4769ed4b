// UI state snapshots: numbered looks of an element's subtree (position, scale,
// rotation, active flag, text), interned into shared value tables so a state is a
// handful of small indexes per element. The tables are stored with the scene.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/object.h"
#include "frame/fun.h"

namespace uc {

using Fun_tran = Fun<void(UiRect&)>;

// One recorded element: per state, indexes into the QavUi's tables.
struct QavUiData {
  static constexpr int kStates = 10;
  std::array<int, kStates> state_pos{};
  std::array<int, kStates> state_scale{};
  std::array<int, kStates> state_angle{};
  std::array<bool, kStates> state_active{};
  // Only for elements with a text component.
  std::optional<std::array<int, kStates>> state_txt;
  // The element's text component; found from the element, not stored.
  UiText* text = nullptr;

  void fields(FieldVisitor& v);
};

class QavUi final : public ScriptOf<QavUi> {
 public:
  // Each element keeps ten states, 0 to 9; numbers beyond are refused.
  static constexpr int kStates = QavUiData::kStates;

  QavUi() = default;
  // A copy rebuilds its lookup from its own (remapped) element list.
  QavUi(const QavUi& o);
  QavUi& operator=(const QavUi&) = delete;
  std::string_view typeName() const override { return "QavUi"; }
  void fields(FieldVisitor& v) override;

  std::vector<Vec2> list_v2;
  std::vector<float> list_float;
  std::vector<std::string> list_string;
  std::vector<QavUiData> list_data;
  std::vector<UiObject*> list_go;
  int _state = 0;
  int stateNum = 0;

  int state() const { return _state; }
  void state(int value) {
    read(value);
    _state = value;
  }
  int getState() const { return _state; }
  // Saves the current look under the current state, then restores `value`; at most
  // one state beyond the saved ones.
  void setState(int value);
  void save(int id);
  void read(int id);
  static void allRead(int id);
  static void runAllTran(const Fun_tran& fun);
  static void runAllTran1(UiRect& tran, const Fun_tran& fun);

  int getV2Id(Vec3 v);
  int getFloatId(float v);
  int getStringId(std::string_view v);

 private:
  void buildMap();
  // Visits the subtree below this element: each child, then its descendants.
  template <class F>
  void walkBelow(F&& f);
  void restore(UiObject& go, QavUiData& d, int c, int t);

  // Record of each recorded element, as its index in list_data; built on first use.
  std::unordered_map<const UiObject*, std::size_t> map;
  bool mapBuilt_ = false;
};

}  // namespace uc
