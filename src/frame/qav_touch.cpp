#include "frame/qav_touch.h"

#include <typeinfo>

#include "frame/game_sound.h"
#include "frame/qav_main.h"

namespace uc {

bool QavTouch1::On(UiRect*, Vec3) { return true; }
bool QavTouch1::Move(UiRect*, Vec3) { return true; }
void QavTouch1::Up(UiRect*, Vec3) {}
void QavTouch1::Out(UiRect*, Vec3) {}
void QavTouch1::End(UiRect*, Vec3) {}

bool QavTouch1::acts(const QavTouch1* h) {
  return h && !h->inactive && typeid(*h) != typeid(QavTouch1);
}

std::shared_ptr<QavButton> QavButton::addButton(UiRect* tran, std::function<void()> act) {
  auto button = std::make_shared<QavButton>();
  button->fun = std::move(act);
  // Without a driver the button is still returned, only unregistered.
  if (QavMain::_qavMain)
    QavMain::_qavMain->addTouch(tran, button);
  else
    EngineLog::error("addButton: no per-frame driver in this scene: " +
                     (tran ? tran->object().name() : std::string("(null)")));
  return button;
}

bool QavButton::On(UiRect* col, Vec3) {
  // Read afresh at each press, because End restores exactly this value.
  oriScale = col->localScale();
  col->setLocalScale(oriScale * 1.2f);
  return true;
}

void QavButton::Up(UiRect*, Vec3) {
  GameSound::playButton();
  if (fun) fun();
}

// Runs after `fun`, so a scale `fun` sets on this element is overwritten.
void QavButton::End(UiRect* col, Vec3) { col->setLocalScale(oriScale); }

}  // namespace uc
