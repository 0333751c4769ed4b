// The scene checker (`<game>-scene check`): what every element name of a scene does
// (keys, buttons and their action chains, live texts, pools, touch blockers) and every
// authoring mistake, read with the engine's scene reader and the registry's own name
// reading. Apart from main() so tests run it in-process.
#pragma once

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace CLI {
class App;
}

namespace uc {

class Scene;

struct SceneCheck {
  enum class Level { Warning, Error };
  struct Message {
    Level level;
    std::string path;  // the element it is about; empty for the whole scene
    std::string text;
    int line = 0, column = 0;  // where the element starts in the file; 0 when unknown
  };
  struct Key {
    std::string key;
    std::vector<std::string> paths;  // registration order
  };
  struct Action {
    std::string name;
    std::vector<std::string> args;
    std::string source;  // "built-in", "game", "unknown"
  };
  struct Button {
    std::string path;
    std::vector<std::string> tokens;  // the "btn" group, keyword first
    std::vector<Action> actions;
  };
  struct Getter {
    std::string kind;  // "saved", "global", "literal"
    std::string text;
    bool known = true;  // saved: the save table has it; global: the game sets it
  };
  struct Text {
    std::string path;
    std::vector<Getter> getters;
  };
  struct Pool {
    std::string name;
    std::string path;
    std::string templatePath;  // empty: no template
    std::vector<std::string> groups;
  };

  std::string scene;
  std::string file;
  std::string readError;            // the scene reader refused the file
  std::string readWhere, readWhat;  // its parts: element path ("(file)") and what is wrong
  int readLine = 0, readColumn = 0;
  std::vector<Key> keys;  // first registration order
  std::vector<Button> buttons;
  std::vector<Text> texts;
  std::vector<Pool> pools;
  std::vector<std::string> blockers;
  std::vector<Message> messages;

  bool hasError() const;
};

// Checks a scene already read (it is not started).
SceneCheck checkScene(const Scene& scene, const std::string& file);
// Reads the file with the engine's reader, then checks it.
SceneCheck checkSceneFile(const std::filesystem::path& file, const std::string& sceneName,
                          int buildIndex);

// Gives each message (and a read error) the line and column in `text`, the scene
// file's bytes, of the element it names.
void placeMessages(SceneCheck& c, std::string_view text);

// Messages print as editors read them: FILE:LINE:COLUMN: error: PATH: TEXT.
void printSceneCheck(const SceneCheck& c, std::ostream& out);
nlohmann::json sceneCheckJson(const SceneCheck& c);

// `check FILE...`, `check --all`, with `--json`. 0: clean or warnings only; 1: an
// error in some scene; 2: bad arguments. `tool` names the program in its help and
// messages: each game has a checker of its own (cmake/SceneChecker.cmake), knowing the
// scripts and actions it links and what its code asks of a scene.
// What the command line asks of the checker, and its declarations that fill it in.
struct SceneCheckArgs {
  bool json = false, all = false;
  std::vector<std::string> files;
};
std::unique_ptr<CLI::App> sceneApp(SceneCheckArgs& a, const std::string& tool);

int runSceneCheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  const std::string& tool);

}  // namespace uc
