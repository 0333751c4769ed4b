// Resources under the assets folder, addressed by logical path. Files made at build time
// (rendered sprites) live in a second, generated root consulted after the assets root.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace uc {

struct AudioClip {
  std::string name;            // logical path as asked for
  std::filesystem::path file;  // the file found
};

class Resources {
 public:
  explicit Resources(std::filesystem::path assetsRoot, std::filesystem::path generatedRoot = {});
  const std::filesystem::path& root() const { return root_; }
  const std::filesystem::path& generatedRoot() const { return generated_; }
  // Maps a logical path ("\" and "/" both separate) to a file under the root. A path
  // that is absolute or climbs out of the root is refused with an error in the log.
  std::optional<std::filesystem::path> resolve(std::string_view logical) const;
  // Finds an existing file for a logical path, trying the given extensions when the
  // path has none that exists as written: under the assets root first, then under the
  // generated root.
  std::optional<std::filesystem::path> find(std::string_view logical,
                                            std::initializer_list<const char*> exts) const;
  // An audio clip (.wav, .ogg, .mp3), or null when there is none.
  std::shared_ptr<const AudioClip> loadClip(std::string_view logical) const;
  // A sprite image file (.png), or nothing.
  std::optional<std::filesystem::path> findSprite(std::string_view logical) const;

  // Files the host brings after the start (the web page loads what no first frame shows
  // once that frame is drawn). A name whose file is still on its way is not missing:
  // its users skip it quietly and ask again later.
  using Arriving = std::function<bool(const std::filesystem::path& file)>;
  void setArriving(Arriving arriving) { arriving_ = std::move(arriving); }
  // Whether the host brings files at all (never natively).
  bool bringsFiles() const { return static_cast<bool>(arriving_); }
  bool spriteArriving(std::string_view logical) const;
  bool clipArriving(std::string_view logical) const;
  bool fileArriving(const std::filesystem::path& file) const {
    return arriving_ && arriving_(file);
  }

 private:
  bool arriving(std::string_view logical, std::initializer_list<const char*> exts) const;

  std::filesystem::path root_;
  std::filesystem::path generated_;
  Arriving arriving_;
};

// The assets folder: $UC_ASSETS, else ./assets beside the executable's working
// folder, else the source tree's.
std::filesystem::path defaultAssetsRoot();
// The generated-assets folder: $UC_GENERATED_ASSETS, else the build tree's, else none.
std::filesystem::path defaultGeneratedRoot();

}  // namespace uc
