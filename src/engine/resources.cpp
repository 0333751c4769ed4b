// Logical resource paths under the assets folder.
#include "engine/resources.h"

#include <cstdlib>
#include <vector>

#include "engine/log.h"

namespace uc {

namespace fs = std::filesystem;

Resources::Resources(fs::path assetsRoot, fs::path generatedRoot)
    : root_(std::move(assetsRoot)), generated_(std::move(generatedRoot)) {}

namespace {

// The parts of a logical path, or nothing (logged when `report`) when it would leave
// its root.
std::optional<std::vector<std::string>> logicalParts(std::string_view logical, bool report = true) {
  const std::string shown(logical);
  // A NUL inside the view would cut the name short once it reaches the system as a C string.
  if (logical.empty() || logical.find('\0') != std::string_view::npos) {
    if (report) EngineLog::error("resource path refused (empty or not text): \"" + shown + "\"");
    return std::nullopt;
  }
  // The second test catches drive prefixes such as "C:", on every platform.
  const bool absolute = logical.front() == '/' || logical.front() == '\\' ||
                        (logical.size() >= 2 && logical[1] == ':');
  std::vector<std::string> parts;
  std::string part;
  bool escapes = absolute;
  // Ends the current part. Empty parts, from doubled or trailing separators, and "." are dropped.
  auto flush = [&] {
    if (part.empty() || part == ".") {
    } else if (part == "..") {
      // Once set, `escapes` stays set: "a/../b" gives {b}, but "a/../../b" is refused, although a
      // later part goes down again.
      if (parts.empty())
        escapes = true;
      else
        parts.pop_back();
    } else {
      parts.push_back(part);
    }
    part.clear();
  };
  for (char c : logical) {
    if (c == '/' || c == '\\')
      flush();
    else
      part += c;
  }
  // The last part has no separator after it to end it.
  flush();
  // No parts left, as for "." or "a/..", means the root itself, which is refused too.
  if (escapes || parts.empty()) {
    if (report)
      EngineLog::error("resource path refused (it leaves the assets folder): \"" + shown + "\"");
    return std::nullopt;
  }
  return parts;
}

// The parts hold no separators, so each append goes one level down and cannot replace the root.
fs::path under(const fs::path& root, const std::vector<std::string>& parts) {
  fs::path p = root;
  for (const auto& s : parts) p /= s;
  return p;
}

}  // namespace

std::optional<fs::path> Resources::resolve(std::string_view logical) const {
  auto parts = logicalParts(logical);
  if (!parts) return std::nullopt;
  return under(root_, *parts);
}

namespace {

// The first file, in the order a lookup tries them, that `take` accepts.
template <typename Take>
std::optional<fs::path> firstCandidate(const std::vector<std::string>& parts,
                                       std::initializer_list<const fs::path*> roots,
                                       std::initializer_list<const char*> exts, Take take) {
  // Every extension is tried in one root before the next root, so "x.png" under assets wins over a
  // generated "x".
  for (const fs::path* root : roots) {
    // An empty root means there is none; joined anyway, the parts would be looked up in the
    // working folder.
    if (root->empty()) continue;
    const fs::path base = under(*root, parts);
    if (take(base)) return base;
    for (const char* ext : exts) {
      fs::path p = base;
      // Appends without replacing what follows a dot: "v1.2" becomes "v1.2.png".
      p += ext;
      if (take(p)) return p;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> Resources::find(std::string_view logical,
                                        std::initializer_list<const char*> exts) const {
  auto parts = logicalParts(logical);
  if (!parts) return std::nullopt;
  std::error_code ec;
  // With `ec` a failed check does not throw; it counts as no file, and the search goes on.
  return firstCandidate(*parts, {&root_, &generated_}, exts,
                        [&ec](const fs::path& p) { return fs::is_regular_file(p, ec); });
}

namespace {
// What a clip's or a sprite's name may leave out, for finding it and for waiting for it.
const std::initializer_list<const char*> kClipExts = {".wav", ".ogg", ".mp3"};
const std::initializer_list<const char*> kSpriteExts = {".png"};
}  // namespace

bool Resources::arriving(std::string_view logical, std::initializer_list<const char*> exts) const {
  if (!arriving_) return false;
  // Quietly: a refused path is named by the lookup, which comes first.
  auto parts = logicalParts(logical, false);
  // Tries the same candidates in the same order as `find`, but asks the host's callback instead of
  // the disk.
  return parts && firstCandidate(*parts, {&root_, &generated_}, exts, arriving_).has_value();
}

std::shared_ptr<const AudioClip> Resources::loadClip(std::string_view logical) const {
  auto file = find(logical, kClipExts);
  if (!file) return nullptr;
  return std::make_shared<const AudioClip>(AudioClip{std::string(logical), *file});
}

std::optional<fs::path> Resources::findSprite(std::string_view logical) const {
  return find(logical, kSpriteExts);
}

bool Resources::clipArriving(std::string_view logical) const {
  return arriving(logical, kClipExts);
}

bool Resources::spriteArriving(std::string_view logical) const {
  return arriving(logical, kSpriteExts);
}

fs::path defaultAssetsRoot() {
  // Taken as given, without the check for a scenes folder that the guesses below must pass.
  if (const char* env = std::getenv("UC_ASSETS"); env && *env) return env;
  std::error_code ec;
  auto holdsScenes = [&ec](const fs::path& p) { return fs::is_directory(p / "scenes", ec); };
  // Made absolute, so a later change of working folder does not move the root.
  if (holdsScenes("assets")) return fs::absolute("assets", ec);
  // An installed game keeps its assets beside the executable or in share/.
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  // Where /proc is absent the link cannot be read, and this step is skipped.
  if (!ec) {
    const fs::path dir = exe.parent_path();
    // For /opt/g/bin/game these are /opt/g/bin/assets, then /opt/g/share/undercover/assets.
    for (const fs::path& p : {dir / "assets", dir.parent_path() / "share/undercover/assets"})
      if (holdsScenes(p)) return p;
  }
#ifdef UC_SOURCE_ASSETS
  return UC_SOURCE_ASSETS;
#else
  return "assets";
#endif
}

fs::path defaultGeneratedRoot() {
  if (const char* env = std::getenv("UC_GENERATED_ASSETS"); env && *env) return env;
#ifdef UC_GENERATED_ASSETS_ROOT
  return UC_GENERATED_ASSETS_ROOT;
#else
  // An empty path turns the second root off in `firstCandidate`.
  return {};
#endif
}

}  // namespace uc
