// Lights out on a 3x3 board: a tap flips a light and the lights beside it; put them all
// out in as few taps as you can. A game on the framework alone: one script class, one
// scene, and a main (lights_main.cpp) that describes the app to the shell.
#include <array>
#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/registry.h"
#include "engine/save_file.h"
#include "frame/qav_touch.h"

namespace lights {

using namespace uc;

constexpr int kSide = 3, kCells = kSide * kSide;
constexpr Rgba kLit{1.0f, 0.8f, 0.3f, 1}, kDark{0.2f, 0.23f, 0.33f, 1};
// The board a game starts from: two taps (the corners) put it out.
constexpr std::array<bool, kCells> kStart{true, true, false, true, false, true,
                                          false, true, true};
constexpr const char* kBestKey = "lights.best";

// The board: nine cells to tap, the taps so far, the best game kept in the save.
class Lights final : public ScriptOf<Lights> {
 public:
  std::string_view typeName() const override { return "Lights"; }
  void fields(FieldVisitor& v) override {
    v.field("cells", cells);
    v.field("moves", moves);
    v.field("best", best);
  }
  void onStart() override {
    if (cells.size() != kCells || !moves || !best) {
      EngineLog::error("Lights: needs nine cells, a moves text and a best text");
      return;
    }
    for (int i = 0; i < kCells; ++i) QavButton::addButton(cells[i], [this, i] { tap(i); });
    show();
  }

  std::vector<UiRect*> cells;
  UiRect* moves = nullptr;
  UiRect* best = nullptr;

 private:
  void tap(int cell) {
    if (solved()) return;
    const int x = cell % kSide, y = cell / kSide;
    for (const auto& [dx, dy] : {std::pair{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
      const int nx = x + dx, ny = y + dy;
      if (nx >= 0 && nx < kSide && ny >= 0 && ny < kSide) lit_[ny * kSide + nx] ^= true;
    }
    ++taps_;
    if (solved()) {
      const auto kept = SaveFile::shared().getInt(kBestKey);
      if (!kept || taps_ < *kept) SaveFile::shared().setInt(kBestKey, taps_);
    }
    show();
  }
  bool solved() const {
    for (bool on : lit_)
      if (on) return false;
    return true;
  }
  void show() {
    for (int i = 0; i < kCells; ++i)
      if (auto* image = cells[i]->object().get<UiImage>())
        image->setColor(lit_[i] ? kLit : kDark);
    say(moves, (solved() ? "Out in " : "Taps: ") + std::to_string(taps_));
    const auto kept = SaveFile::shared().getInt(kBestKey);
    say(best, kept ? "Best: " + std::to_string(*kept) : std::string("Best: -"));
  }
  static void say(UiRect* where, const std::string& text) {
    if (auto* t = where->object().get<UiText>()) t->setText(text);
  }

  std::array<bool, kCells> lit_ = kStart;
  int taps_ = 0;
};

UC_REGISTER_COMPONENT(Lights);

}  // namespace lights
