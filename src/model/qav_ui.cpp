/*
 * Saves the look of the elements below a component as numbered states and switches between them.
 * save stores, per element and state, indexes into the shared tables list_v2, list_float and
 * list_string; read compares the current state's indexes with the target's and sets just the
 * properties that differ. setState ties them together by saving the current state before reading
 * the next. list_go and list_data are parallel, and map is a lookup built from them on first use
 * and dropped whenever the fields are visited.
 */
#include "model/qav_ui.h"

#include <algorithm>

#include "engine/log.h"
#include "engine/registry.h"
#include "engine/scene.h"
#include "frame/game_log.h"

namespace uc {

UC_REGISTER_COMPONENT(QavUi);

namespace {

// Stored as lists of ten; a shorter stored list leaves the rest unset.
template <class T>
void arrayField(FieldVisitor& v, const char* name, std::array<T, QavUiData::kStates>& a) {
  std::vector<int> tmp(a.begin(), a.end());
  v.field(name, tmp);
  // Checked before the array is touched, so an oversized list leaves the old values in place.
  if (tmp.size() > a.size()) {
    v.fail(name, "holds more than " + std::to_string(a.size()) + " states");
    return;
  }
  a.fill(T{});
  for (std::size_t i = 0; i < tmp.size(); ++i) a[i] = static_cast<T>(tmp[i]);
}

template <class T>
bool inRange(int i, const std::vector<T>& table) {
  // The sign is tested before the cast, which would turn -1 into a huge index.
  return i >= 0 && static_cast<std::size_t>(i) < table.size();
}

}  // namespace

void QavUiData::fields(FieldVisitor& v) {
  arrayField(v, "state_pos", state_pos);
  arrayField(v, "state_scale", state_scale);
  arrayField(v, "state_angle", state_angle);
  arrayField(v, "state_active", state_active);
  // Absent (or empty) for elements without text.
  std::vector<int> txt;
  if (state_txt) txt.assign(state_txt->begin(), state_txt->end());
  v.field("state_txt", txt);
  // An empty list and an absent one are the same stored form, so both come back as no text states.
  if (txt.empty()) {
    state_txt.reset();
  } else if (txt.size() > static_cast<std::size_t>(kStates)) {
    v.fail("state_txt", "holds more than 10 states");
  } else {
    state_txt.emplace();
    state_txt->fill(0);
    std::copy(txt.begin(), txt.end(), state_txt->begin());
  }
}

QavUi::QavUi(const QavUi& o) {
  // The text components are found again from the copy's own elements.
  copyFields(*this, o);
}

void QavUi::fields(FieldVisitor& v) {
  UC_FIELDS(v, list_v2, list_float, list_string, list_data, list_go, _state, stateNum);
  if (list_data.size() != list_go.size())
    v.fail("list_data", "has " + std::to_string(list_data.size()) + " records for " +
                            std::to_string(list_go.size()) + " elements in list_go");
  // stateNum is a count, so 10 is allowed although the highest state is 9.
  if (stateNum < 0 || stateNum > kStates) v.fail("stateNum", "must be 0 to 10");
  // The visit may have replaced list_go, so the pointers in map can no longer be relied on.
  mapBuilt_ = false;
}

// Reuses the first entry within about 0.0003 units, ignoring z: (1, 2) and (1.0001, 2) share an
// index. Entries are appended and not removed here, because saved states refer to them by
// position.
int QavUi::getV2Id(Vec3 v) {
  for (std::size_t i = 0; i < list_v2.size(); ++i) {
    const float dx = list_v2[i].x - v.x, dy = list_v2[i].y - v.y;
    if (dx * dx + dy * dy < 1e-7f) return static_cast<int>(i);
  }
  list_v2.emplace_back(v.x, v.y);
  return static_cast<int>(list_v2.size() - 1);
}

// Values closer than 0.001 share an index, so 90 and 90.0005 do. Angles are not wrapped: 0 and 360
// are separate entries.
int QavUi::getFloatId(float v) {
  for (std::size_t i = 0; i < list_float.size(); ++i) {
    const float d = list_float[i] - v;
    if (d * d < 1e-6f) return static_cast<int>(i);
  }
  list_float.push_back(v);
  return static_cast<int>(list_float.size() - 1);
}

int QavUi::getStringId(std::string_view v) {
  for (std::size_t i = 0; i < list_string.size(); ++i)
    if (list_string[i] == v) return static_cast<int>(i);
  list_string.emplace_back(v);
  return static_cast<int>(list_string.size() - 1);
}

void QavUi::buildMap() {
  if (mapBuilt_) return;
  mapBuilt_ = true;
  map.clear();
  // A stored table with fewer records than elements only maps the paired ones.
  const std::size_t n = std::min(list_go.size(), list_data.size());
  for (std::size_t i = 0; i < n; ++i) {
    // A null element is passed over but keeps its slot, so later elements still pair with their
    // own records.
    if (!list_go[i]) continue;
    map.emplace(list_go[i], i);
    // The text pointer is not among the stored fields, so it is looked up again here.
    list_data[i].text = list_go[i]->get<UiText>();
  }
}

// Starts at the children, so the component's own element is neither saved nor restored.
template <class F>
void QavUi::walkBelow(F&& f) {
  UiObject& self = object();
  for (std::size_t i = 0; i < self.children().size(); ++i)
    self.children()[i]->walk([&](UiObject& go) { f(go); });
}

void QavUi::save(int id) {
  // A negative id means the current state.
  if (id < 0) id = _state;
  if (id < 0 || id >= kStates) {
    EngineLog::warn("QavUi on " + object().path() + ": state " + std::to_string(id) +
                    " cannot be saved (states are 0 to 9)");
    return;
  }
  // Saving state 4 when two are saved raises the count to 5, so states 2 and 3 count as saved too.
  if (id >= stateNum) stateNum = id + 1;
  buildMap();
  walkBelow([&](UiObject& go) {
    std::size_t index;
    if (auto it = map.find(&go); it != map.end()) {
      index = it->second;
    } else {
      QavUiData d;
      if (UiText* t = go.get<UiText>()) {
        d.text = t;
        d.state_txt.emplace();
        d.state_txt->fill(0);
      }
      index = list_data.size();
      list_data.push_back(d);
      list_go.push_back(&go);
      map.emplace(&go, index);
    }
    // Taken after the push_back above, which can move the records and would leave an earlier
    // reference dangling.
    QavUiData& d = list_data[index];
    const auto s = static_cast<std::size_t>(id);
    d.state_active[s] = go.activeSelf();
    // Positions and scales share list_v2, so equal pairs get the same index.
    d.state_pos[s] = getV2Id(go.rect().localPosition());
    d.state_scale[s] = getV2Id(go.rect().localScale());
    d.state_angle[s] = getFloatId(go.rect().localEulerZ());
    if (d.text && d.state_txt) (*d.state_txt)[s] = getStringId(d.text->text());
  });
}

// Compares saved indexes, not the live element: if position is 2 in both states it is left alone,
// even if moved since; if it goes from 2 to 5, list_v2[5] is applied.
void QavUi::restore(UiObject& go, QavUiData& d, int c, int t) {
  const auto cs = static_cast<std::size_t>(c), ts = static_cast<std::size_t>(t);
  UiRect& r = go.rect();
  bool bad = false;
  // Applies the target state's value when its index differs from the current one.
  auto apply = [&](const std::array<int, kStates>& ids, const auto& table, auto&& set) {
    if (ids[cs] == ids[ts]) return;
    if (inRange(ids[ts], table))
      set(table[static_cast<std::size_t>(ids[ts])]);
    else
      bad = true;
  };
  // The table holds x and y only, so z is written as 0.
  apply(d.state_pos, list_v2, [&](Vec2 p) { r.setLocalPosition({p.x, p.y, 0}); });
  apply(d.state_scale, list_v2, [&](Vec2 s) { r.setLocalScale({s.x, s.y, 0}); });
  apply(d.state_angle, list_float, [&](float a) { r.setLocalEulerAngles({0, 0, a}); });
  if (d.state_active[cs] != d.state_active[ts]) go.setActive(d.state_active[ts]);
  if (d.text && d.state_txt)
    apply(*d.state_txt, list_string, [&](const std::string& s) { d.text->setText(s); });
  // Only stored tables can hold such indexes; the property keeps its look.
  if (bad)
    EngineLog::warn("QavUi on " + object().path() + ": state " + std::to_string(t) + " of " +
                    go.name() + " names a value its tables lack; that value is skipped");
}

void QavUi::read(int id) {
  if (id < 0) id = _state;
  if (id >= stateNum) {
    // The state number moves on although no element changes.
    _state = id;
    EngineLog::warn("这个状态没有被保存->" + std::to_string(id));
    return;
  }
  const int c = _state;
  if (id < 0 || c < 0 || c >= kStates) {
    // A current state outside 0 to 9 has no saved indexes to compare against.
    EngineLog::warn("QavUi on " + object().path() + ": cannot switch from state " +
                    std::to_string(c) + " to " + std::to_string(id));
    // Adopts the target without changing any element, so that the next read has a state to compare
    // from.
    if (id >= 0) _state = id;
    return;
  }
  buildMap();
  walkBelow([&](UiObject& go) {
    auto it = map.find(&go);
    if (it == map.end()) {
      GameLog::warn("没有保存过这个物体", go.name());
      return;
    }
    restore(go, list_data[it->second], c, id);
  });
  _state = id;
}

void QavUi::setState(int value) {
  GameLog::log2("setState", "value", value);
  // One state past the saved ones may be entered: with stateNum 3, value 3 passes and 4 is
  // refused.
  if (value > stateNum) {
    GameLog::warn("最多超出一个未保存的状态", "stateNum", stateNum, "value", value);
    return;
  }
  // Needed once all ten states are saved, because 10 then passes the check above.
  if (value >= kStates) {
    EngineLog::warn("QavUi on " + object().path() + ": state " + std::to_string(value) +
                    " refused (states are 0 to 9)");
    return;
  }
  // Must come before read, which works from the current state's saved indexes; saving first brings
  // them up to date with the live elements. It can also raise stateNum, which the next line tests.
  if (_state >= 0) save(_state);
  // A value equal to stateNum has nothing to read, so the new state starts with the present look
  // and is stored by a later save.
  if (value < stateNum) read(value);
  _state = value;
}

void QavUi::runAllTran1(UiRect& tran, const Fun_tran& fun) {
  tran.object().walk([&](UiObject& go) { fun(go.rect()); });
}

void QavUi::runAllTran(const Fun_tran& fun) {
  Engine* e = Engine::current();
  Scene* s = e ? e->activeScene() : nullptr;
  // Without an engine or an active scene nothing is visited.
  if (!s) return;
  for (UiObject* root : s->roots()) runAllTran1(root->rect(), fun);
}

// A negative id makes each component read its own current state.
void QavUi::allRead(int id) {
  runAllTran([id](UiRect& r) {
    if (auto* ui = r.object().get<QavUi>()) ui->read(id);
  });
}

}  // namespace uc
