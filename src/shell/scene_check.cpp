#include "shell/scene_check.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "engine/object.h"
#include "engine/resources.h"
#include "engine/scene.h"
#include "frame/game_sound.h"
#include "model/data.h"
#include "model/setting.h"
#include "scene/qav_actions.h"
#include "scene/qav_ai.h"
#include "scene/qav_names.h"
#include "shell/game_queries.h"
#include "store/qav_save.h"

namespace uc {

namespace names = qav_names;

bool SceneCheck::hasError() const {
  return !readError.empty() || std::any_of(messages.begin(), messages.end(), [](const Message& m) {
    return m.level == Level::Error;
  });
}

namespace {

// A window action that can show its group (window0 only closes).
bool showsWindow(std::string_view action) { return action == "window1" || action == "window"; }
bool isWindow(std::string_view action) { return action == "window0" || showsWindow(action); }

std::string unitOf(std::string_view file) {
  const std::size_t dot = file.rfind('.');
  return std::string(file.substr(0, dot));
}
std::string folderOf(std::string_view file) {
  const std::size_t a = file.find('/');
  const std::size_t b = a == std::string_view::npos ? a : file.find('/', a + 1);
  return std::string(file.substr(0, b));
}
std::string where(const GameQuery& q) { return std::string(q.file) + ":" + std::to_string(q.line); }

// World-space bounding box of an element's laid-out rectangle.
Rect worldBox(const UiRect& r) {
  const Rect l = r.rect();
  float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
  for (const auto& [x, y] : {std::pair{l.x, l.y}, std::pair{l.x + l.w, l.y},
                             std::pair{l.x, l.y + l.h}, std::pair{l.x + l.w, l.y + l.h}}) {
    const Vec3 w = r.localToWorld({x, y, 0});
    x0 = std::min(x0, w.x);
    y0 = std::min(y0, w.y);
    x1 = std::max(x1, w.x);
    y1 = std::max(y1, w.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}
bool covers(const Rect& outer, const Rect& inner) {
  constexpr float e = 0.01f;
  return outer.x <= inner.x + e && outer.y <= inner.y + e &&
         outer.x + outer.w >= inner.x + inner.w - e && outer.y + outer.h >= inner.y + inner.h - e;
}

class Checker {
 public:
  explicit Checker(SceneCheck& c) : c_(c) { QavAi::initMap(builtIns_, builtInArgs_); }

  void run(const Scene& scene) {
    const std::vector<UiObject*> roots = scene.roots();
    bool camera = false, canvas = false;
    for (UiObject* root : roots) {
      walk(*root);
      if (root->get<Canvas>()) canvas = true;
    }
    camera = scene.find("Main Camera") != nullptr;
    if (!camera) error("", std::string(names::kNoCamera));
    if (!canvas) error("", std::string(names::kNoCanvas));
    gameNeeds();
    windowKeys();
    buttonsHit();
    buttonSound();
  }

 private:
  struct Touch {
    const UiObject* go;
    bool blocker;
    std::size_t button;  // index in c_.buttons when not a blocker
  };

  void warn(std::string path, std::string text) {
    c_.messages.push_back({SceneCheck::Level::Warning, std::move(path), std::move(text)});
  }
  void error(std::string path, std::string text) {
    c_.messages.push_back({SceneCheck::Level::Error, std::move(path), std::move(text)});
  }

  void addKey(const std::string& key, const UiObject& go) {
    auto [it, fresh] = keyIndex_.try_emplace(key, c_.keys.size());
    if (fresh) c_.keys.push_back({key, {}});
    c_.keys[it->second].paths.push_back(go.path());
    keysOf_[&go].push_back(key);
  }

  void walk(const UiObject& go) {
    for (const auto& comp : go.components()) components_.insert(std::string(comp->typeName()));
    if (const UiImage* image = go.get<UiImage>()) sprite(image->sprite(), go);
    const names::Name name = names::read(go.name());
    if (name.shape == names::Shape::Key || name.shape == names::Shape::KeyTree)
      addKey(name.key, go);
    for (const auto& child : go.children())
      for (const std::string& k : names::childKeys(name, child->name())) addKey(k, *child);
    for (const std::vector<std::string>& group : names::groups(name)) applyGroup(group, go);
    for (const auto& child : go.children()) walk(*child);
  }

  void applyGroup(const std::vector<std::string>& group, const UiObject& go) {
    const names::Keyword kw = names::keyword(group);
    if (kw == names::Keyword::Other) return;
    const std::string path = go.path();
    if (std::string w = names::bareWarning(kw, go.name()); group.size() == 1 && !w.empty())
      warn(path, std::move(w));
    switch (kw) {
      case names::Keyword::Txt: text(group, go, path); break;
      case names::Keyword::Btn: button(group, go, path); break;
      case names::Keyword::Swallow:
        c_.blockers.push_back(path);
        touches_.push_back({&go, true, 0});
        break;
      case names::Keyword::Pool: pool(group, go, path); break;
      case names::Keyword::Other: break;
    }
  }

  // An image's sprite is looked up as the game does: a missing one draws nothing, and the
  // game's log would not say which element asked for it.
  void sprite(const std::string& name, const UiObject& go) {
    Engine* engine = Engine::current();
    if (name.empty() || !engine || engine->resources().findSprite(name)) return;
    if (renderedLater(engine->resources(), name)) return;
    std::string where = engine->resources().root().string();
    if (!engine->resources().generatedRoot().empty())
      where += " or " + engine->resources().generatedRoot().string();
    error(go.path(), "the sprite " + quoteText(name) + " is not a file under " + where +
                         ": the image draws nothing");
  }

  // The sound the game gives its buttons (GameSound::buttonSound) is played as the game
  // plays it, from sound/; a missing one leaves every button silent.
  void buttonSound() {
    Engine* engine = Engine::current();
    const std::string& name = GameSound::buttonSound();
    if (c_.buttons.empty() || name.empty() || !engine ||
        engine->resources().loadClip(GameSound::clipPath(name)))
      return;
    error(c_.buttons.front().path,
          "the button sound " + quoteText(name) + " is not a sound file under " +
              engine->resources().root().string() + "/sound: the buttons play nothing");
  }

  // A build that draws nothing renders no sprites: there a sprite is known by its
  // drawing, assets/sprites/src/NAME.svg (a panel, NAME@WxH, by the panel template).
  static bool renderedLater(const Resources& r, const std::string& name) {
    std::error_code ec;
    if ((!r.generatedRoot().empty() && std::filesystem::is_directory(r.generatedRoot(), ec)) ||
        !name.starts_with("sprites/"))
      return false;
    const std::string base = name.substr(8);
    const std::filesystem::path src = r.root() / "sprites" / "src";
    return std::filesystem::is_regular_file(
        base.find('@') != std::string::npos ? src / "panel.svg.in" : src / (base + ".svg"), ec);
  }

  // Every action gets the strings it takes, and a window or scene action a name.
  void arguments(const names::ActionStep& s, std::size_t tokens, const std::string& path) {
    const auto wanted = static_cast<std::size_t>(*s.strings);
    const std::size_t given = std::min(wanted, tokens - s.at - 1);
    if (given < wanted) {
      error(path, "action \"" + s.name + "\" takes " + std::to_string(wanted) + " argument" +
                      (wanted == 1 ? "" : "s") + " but the name ends after " +
                      std::to_string(given) + ": the button does nothing");
      return;
    }
    if (isWindow(s.name) && s.args[0].empty())
      error(path, "action \"" + s.name +
                      "\" is given an empty window group: name a key, or \"this\" for the "
                      "button's own group");
    if (s.name == "scene" && s.args[0].empty())
      warn(path,
           "action \"scene\" is given no scene name: it loads this scene again; write "
           "\"this\" to say so");
  }

  void text(const std::vector<std::string>& group, const UiObject& go, const std::string& path) {
    if (!go.get<UiText>()) {
      error(path, names::noTextError(go.name()));
      return;
    }
    SceneCheck::Text t{path, {}};
    for (const names::TextPiece& p : names::textPieces(group)) {
      switch (p.kind) {
        case names::TextPiece::Kind::Saved: {
          const bool known = QavSave::findProp(p.text) != nullptr;
          t.getters.push_back({"saved", p.text, known});
          if (!known) error(path, "没有这个存档属性->" + p.text);
          break;
        }
        case names::TextPiece::Kind::Global: {
          const bool known =
              std::any_of(gameQueries().begin(), gameQueries().end(), [&](const GameQuery& q) {
                return q.kind == GameQuery::Kind::Global && q.name == p.text;
              });
          t.getters.push_back({"global", p.text, known});
          if (!known)
            warn(path, "全局变量里没有这个变量:" + p.text +
                           " (no game code sets it; the text shows \"error\")");
          break;
        }
        case names::TextPiece::Kind::Literal: t.getters.push_back({"literal", p.text, true}); break;
      }
    }
    c_.texts.push_back(std::move(t));
  }

  std::optional<int> countOf(const std::string& action, const std::string& path) {
    if (auto it = builtInArgs_.find(action); it != builtInArgs_.end()) return it->second;
    if (const QavActions::Entry* game = QavActions::find(action)) {
      if (game->strings <= names::kMaxActionStrings) return game->strings;
      error(path, std::string(names::kTooManyStrings) + " " + std::to_string(game->strings) +
                      ": action \"" + action + "\" cannot run");
      return std::nullopt;
    }
    error(path, "unknown action \"" + action + "\" (" + std::string(names::kUnknownAction) +
                    "): the chain stops here");
    return std::nullopt;
  }

  void button(const std::vector<std::string>& group, const UiObject& go, const std::string& path) {
    SceneCheck::Button b{path, group, {}};
    const auto steps =
        names::walkActions(group, [&](const std::string& a) { return countOf(a, path); });
    for (const names::ActionStep& s : steps) {
      std::string source = !s.strings                      ? "unknown"
                           : builtInArgs_.contains(s.name) ? "built-in"
                                                           : "game";
      if (source == "game") actions_.insert(s.name);
      b.actions.push_back({s.name, s.args, source});
      if (!s.strings) continue;
      arguments(s, group.size(), path);
      int up = 0;
      if (isWindow(s.name) && !s.args.empty() && !names::relativeWindow(s.args[0], up)) {
        windowUses_.push_back({s.args[0], path});
        if (showsWindow(s.name)) shownKeys_.insert(s.args[0]);
      }
      if (s.name == "scene" && !s.args.empty() && !s.args[0].empty() && s.args[0] != "this")
        sceneUses_.push_back({s.args[0], path});
    }
    touches_.push_back({&go, false, c_.buttons.size()});
    c_.buttons.push_back(std::move(b));
  }

  void pool(const std::vector<std::string>& group, const UiObject& go, const std::string& path) {
    if (group.size() < 2) return;  // the rebuild's warning is already there
    SceneCheck::Pool p{group[1], path, {}, {}};
    poolContainers_.insert(&go);
    if (go.children().empty()) {
      error(path, "pool \"" + p.name + "\" has no template: its element has no child");
    } else {
      const UiObject& tmpl = *go.children().front();
      p.templatePath = tmpl.path();
      for (const auto& child : tmpl.children())
        for (const std::string& part : names::cut(child->name(), '_'))
          if (!part.empty() && std::find(p.groups.begin(), p.groups.end(), part) == p.groups.end())
            p.groups.push_back(part);
    }
    for (const SceneCheck::Pool& earlier : c_.pools)
      if (earlier.name == p.name)
        warn(path, "pool \"" + p.name + "\" is made again: it replaces the one at " + earlier.path);
    c_.pools.push_back(std::move(p));
  }

  // The game code the scene runs: the files registering its scripts and the game actions
  // its buttons name; files registering nothing go with any used file of their folder.
  std::set<std::string> usedUnits() const {
    std::set<std::string> used, registering;
    for (const GameQuery& q : gameQueries()) {
      const bool comp = q.kind == GameQuery::Kind::Component;
      const bool act = q.kind == GameQuery::Kind::Action;
      if (!comp && !act) continue;
      registering.insert(unitOf(q.file));
      if ((comp && components_.contains(q.name)) || (act && actions_.contains(q.name)))
        used.insert(unitOf(q.file));
    }
    std::set<std::string> folders;
    for (const std::string& u : used) folders.insert(folderOf(u));
    for (const GameQuery& q : gameQueries())
      if (!registering.contains(unitOf(q.file)) && folders.contains(folderOf(q.file)))
        used.insert(unitOf(q.file));
    return used;
  }

  void gameNeeds() {
    const std::set<std::string> used = usedUnits();
    std::set<std::string> poolNames;
    for (const SceneCheck::Pool& p : c_.pools) poolNames.insert(p.name);
    std::set<std::string> reported;
    for (const GameQuery& q : gameQueries()) {
      if (!used.contains(unitOf(q.file))) continue;
      std::string key = q.name;
      int up = 0;
      switch (q.kind) {
        case GameQuery::Kind::Window:
          if (names::relativeWindow(key, up)) break;
          gameShown_.insert(key);
          [[fallthrough]];
        case GameQuery::Kind::Node: {
          gameShown_.insert(key);
          auto it = keyIndex_.find(key);
          if (it == keyIndex_.end()) {
            if (reported.insert("k:" + key).second)
              error("", "the game queries the key \"" + key + "\" (" + where(q) +
                            ") but the scene registers nothing under it");
          } else if (const auto& paths = c_.keys[it->second].paths; paths.size() > 1) {
            if (reported.insert("d:" + key).second)
              warn(paths[1], "the key \"" + key + "\" addresses " + std::to_string(paths.size()) +
                                 " elements, but the game (" + where(q) + ") expects one");
          }
          break;
        }
        case GameQuery::Kind::BoardPool: key = Setting::m_pool; [[fallthrough]];
        case GameQuery::Kind::Pool:
          if (!poolNames.contains(key) && reported.insert("p:" + key).second)
            error("", "the game uses the pool \"" + key + "\" (" + where(q) +
                          ") but the scene makes no pool of that name");
          break;
        default: break;
      }
    }
  }

  void windowKeys() {
    for (const auto& [key, path] : windowUses_)
      if (!keyIndex_.contains(key))
        error(path, "the window group \"" + key +
                        "\" is not a key of this scene: the action does nothing");
    Engine* engine = Engine::current();
    for (const auto& [name, path] : sceneUses_)
      if (engine && !engine->resources().find("scenes/" + name + ".json", {}))
        error(path, "no scene named \"" + name + "\" to load");
  }

  // Something can show an element the file starts hidden: a window action of the scene
  // or the game's code names one of its keys, or a pool hands it out.
  bool canShow(const UiObject& go) const {
    for (const UiObject* p = go.parent(); p; p = p->parent())
      if (poolContainers_.contains(p)) return true;
    auto it = keysOf_.find(&go);
    if (it == keysOf_.end()) return false;
    return std::any_of(it->second.begin(), it->second.end(), [&](const std::string& k) {
      return shownKeys_.contains(k) || gameShown_.contains(k);
    });
  }
  // Shown whenever `below` is: active, and nothing between it and their common
  // ancestor is a key or pooled (which the game or a window could switch).
  bool alwaysWith(const UiObject& blocker, const UiObject& below) const {
    std::unordered_set<const UiObject*> up;
    for (const UiObject* p = &below; p; p = p->parent()) up.insert(p);
    for (const UiObject* p = &blocker; p && !up.contains(p); p = p->parent()) {
      if (!p->activeSelf() || keysOf_.contains(p) || poolContainers_.contains(p->parent()))
        return false;
    }
    return true;
  }

  void buttonsHit() {
    for (std::size_t t = 0; t < touches_.size(); ++t) {
      if (touches_[t].blocker) continue;
      const UiObject& go = *touches_[t].go;
      const std::string& path = c_.buttons[touches_[t].button].path;
      const Vec2 size = go.rect().size();
      if (size.x <= 0 || size.y <= 0) {
        warn(path, "this button can never be hit: it has zero size");
        continue;
      }
      const UiObject* hidden = nullptr;
      for (const UiObject* p = &go; p && !hidden; p = p->parent())
        if (!p->activeSelf() && !canShow(*p)) hidden = p;
      if (hidden) {
        warn(path, "this button can never be hit: " + hidden->path() +
                       " starts hidden and no window action, game query or pool shows it");
        continue;
      }
      const Rect box = worldBox(go.rect());
      for (std::size_t u = t + 1; u < touches_.size(); ++u) {
        const UiObject& b = *touches_[u].go;
        if (!touches_[u].blocker || !covers(worldBox(b.rect()), box) || !alwaysWith(b, go))
          continue;
        warn(path, "this button can never be hit: the blocker " + b.path() +
                       ", registered later, covers its rectangle");
        break;
      }
    }
  }

  SceneCheck& c_;
  NameMap<QavAi::Method> builtIns_;
  NameMap<int> builtInArgs_;
  std::map<std::string, std::size_t> keyIndex_;
  std::unordered_map<const UiObject*, std::vector<std::string>> keysOf_;
  std::set<std::string> components_, actions_, shownKeys_, gameShown_;
  std::unordered_set<const UiObject*> poolContainers_;
  std::vector<Touch> touches_;
  std::vector<std::pair<std::string, std::string>> windowUses_, sceneUses_;
};

}  // namespace

SceneCheck checkScene(const Scene& scene, const std::string& file) {
  SceneCheck c;
  c.scene = scene.name();
  c.file = file;
  Checker(c).run(scene);
  return c;
}

SceneCheck checkSceneFile(const std::filesystem::path& file, const std::string& sceneName,
                          int buildIndex) {
  std::string text;
  SceneFileResult r = readSceneFile(file, sceneName, buildIndex, text);
  SceneCheck c;
  if (!r.scene) {
    c.scene = sceneName;
    c.file = file.string();
    c.readError = r.error;
    c.readWhere = r.errorWhere;
    c.readWhat = r.errorWhat;
  } else {
    c = checkScene(*r.scene, file.string());
  }
  // The file's text, for the places of the messages.
  if (r.read) placeMessages(c, text);
  return c;
}

}  // namespace uc
