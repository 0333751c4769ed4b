// Scene files: a good file builds the tree; every fault names the file, the element
// and the fault, and builds nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "engine/registry.h"
#include "engine/scene.h"

namespace uc {
namespace {

// A script with one field for each form of value the scene tests read: whole number, float, text,
// one element reference, a list of references and a list of whole numbers. fields() ties the JSON
// keys to the members, and the registration below lets a scene name the type as "Probe", so the
// good scene can fill it and the faulty ones can break single fields.
struct Probe final : ScriptOf<Probe> {
  std::string_view typeName() const override { return "Probe"; }
  void fields(FieldVisitor& v) override {
    v.field("count", count);
    v.field("speed", speed);
    v.field("label", label);
    v.field("target", target);
    v.field("targets", targets);
    v.field("ids", ids);
  }
  int count = 0;
  float speed = 0;
  std::string label;
  // Written in the scene as an element path and resolved to the address of that element's rect. It
  // is a plain pointer and owns nothing.
  UiRect* target = nullptr;
  std::vector<UiRect*> targets;
  std::vector<int> ids;
};
UC_REGISTER_COMPONENT(Probe);

TEST(SceneFile, BuildsTheTreeWithRectsComponentsAndReferences) {
  // One scene that uses much of the format at once. The logic element names paths such as
  // Canvas/panel/ok, and the second root refers back to the first, so references reach across the
  // whole tree and not only below the element that holds them.
  const char* text = R"({
    "// note": "comments are keys starting with //",
    "roots": [
      {"name": "Main Camera"},
      {"name": "Canvas", "components": [{"type": "Canvas", "sortingOrder": 3}],
       "children": [
         {"name": "panel", "active": false,
          "rect": {"anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 0],
                   "sizeDelta": [0, 300], "anchoredPos": [0, 40], "rotation": -30,
                   "scale": [2, 3]},
          "components": [{"type": "Image", "color": "#ff000080", "sprite": "ui/panel"},
                         {"type": "Text", "text": "你好", "fontSize": 50, "alignH": "left"}],
          "children": [{"name": "ok"}]},
         {"name": "logic", "components": [{"type": "Probe", "count": 3, "speed": 1.5,
            "label": "卧底", "target": "Canvas/panel/ok", "targets": ["Canvas/panel", "Main Camera"],
            "ids": [1, 2]}]}
       ]}
    ]})";
  auto r = readSceneText(text, "t.json", "t", 4);
  // The reader returns either a scene or an error text. The ASSERT prints that text and stops
  // before the empty scene would be dereferenced.
  ASSERT_TRUE(r.scene) << r.error;
  Scene& s = *r.scene;
  EXPECT_EQ(s.buildIndex(), 4);
  ASSERT_EQ(s.roots().size(), 2u);
  EXPECT_EQ(s.roots()[1]->get<Canvas>()->sortingOrder, 3);
  // A root canvas covers the screen.
  EXPECT_EQ(s.roots()[1]->rect().position(), (Vec3{540, 960, 0}));

  UiObject* panel = s.findPath("Canvas/panel");
  ASSERT_NE(panel, nullptr);
  // The panel is inactive, yet findPath returned it: lookup by path does not skip inactive
  // elements.
  EXPECT_FALSE(panel->activeSelf());
  // The anchors span the parent's full width, so x is 1080 * (1 - 0) + 0 = 1080. Both y anchors
  // are 0, so the height is the sizeDelta alone, 300.
  EXPECT_EQ(panel->rect().size(), (Vec2{1080, 300}));
  // The pivot sits at the bottom edge (y = 0) and the anchor at the parent's bottom, so the
  // position is 0 + 40.
  EXPECT_NEAR(panel->rect().position().y, 40, 1e-3f);
  // The file says -30; the angle is read back within a full turn, as 360 - 30 = 330.
  EXPECT_NEAR(panel->rect().localEulerZ(), 330, 1e-3f);
  // The file gives only x and y for the scale, and z stays at 1.
  EXPECT_EQ(panel->rect().localScale(), (Vec3{2, 3, 1}));
  ASSERT_NE(panel->get<UiImage>(), nullptr);
  // The last two digits of the colour are its alpha: 0x80 is 128, and 128 / 255 is about 0.502.
  EXPECT_NEAR(panel->get<UiImage>()->color().a, 128 / 255.0f, 1e-6f);
  EXPECT_EQ(panel->get<UiImage>()->sprite(), "ui/panel");
  EXPECT_EQ(panel->get<UiText>()->text(), "你好");
  EXPECT_EQ(panel->get<UiText>()->alignH, AlignH::Left);

  auto* probe = s.find("logic")->get<Probe>();
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->count, 3);
  EXPECT_FLOAT_EQ(probe->speed, 1.5f);
  EXPECT_EQ(probe->label, "卧底");
  EXPECT_EQ(probe->target, &s.findPath("Canvas/panel/ok")->rect());
  // The order of the list in the file is kept, though Main Camera comes before the panel in the
  // tree.
  EXPECT_EQ(probe->targets, (std::vector<UiRect*>{&panel->rect(), &s.find("Main Camera")->rect()}));
  EXPECT_EQ(probe->ids, (std::vector<int>{1, 2}));
}

TEST(SceneFile, FaultsNameTheFileTheElementAndTheFault) {
  struct Case {
    const char* text;
    // How the place is written depends on how much is known: "(file)" for faults of the text or
    // its top level, "roots[0]" while the element has no usable name, a path such as "a/b" once it
    // has, and the component's type in brackets, or its index when the type itself is missing.
    const char* where;
    const char* fault;
  } cases[] = {
      {R"({"roots": [)", "(file)", "not valid JSON"},
      {R"({"roots": [], "//": 1e999999})", "(file)", "not valid JSON"},
      {R"([])", "(file)", "must hold an object"},
      {R"({"scenes": []})", "(file)", "unknown field \"scenes\""},
      {R"({})", "(file)", "missing field \"roots\""},
      {R"({"roots": [{"name": "a", "name": "b"}]})", "(file)", "duplicate field \"name\""},
      {R"({"roots": [{"active": true}]})", "roots[0]", "missing field \"name\""},
      {R"({"roots": [{"name": 5}]})", "roots[0]", "\"name\" must be a string"},
      {R"({"roots": [{"name": "a", "colour": 1}]})", "a:", "unknown field \"colour\""},
      {R"({"roots": [{"name": "a", "children": [{"name": "b", "active": "yes"}]}]})",
       "a/b:", "\"active\" must be true or false"},
      {R"({"roots": [{"name": "a", "rect": {"pivot": [1]}}]})",
       "a:", "\"rect.pivot\" must be a list of 2"},
      {R"({"roots": [{"name": "a", "rect": {"pos": [0, 0], "anchoredPos": [0, 0]}}]})",
       "a:", "both"},
      {R"({"roots": [{"name": "a", "rect": {"size": [0, 0]}}]})",
       "a:", "unknown field \"rect.size\""},
      {R"({"roots": [{"name": "a", "components": [{"type": "Nope"}]}]})",
       "a:", "unknown component or script \"Nope\""},
      {R"({"roots": [{"name": "a", "components": [{"sortingOrder": 1}]}]})", "a (component 0)",
       "missing field \"type\""},
      {R"({"roots": [{"name": "a", "components": [{"type": "Canvas", "sortingOrder": 1.5}]}]})",
       "a (Canvas)", "\"sortingOrder\" must be a whole number"},
      {R"({"roots": [{"name": "a", "components": [{"type": "Canvas", "sortingOrder": 99999999999}]}]})",
       "a (Canvas)", "out of range"},
      {R"({"roots": [{"name": "a", "components": [{"type": "Text", "font": "x"}]}]})", "a (Text)",
       "unknown field \"font\""},
      {R"({"roots": [{"name": "a", "components": [{"type": "Text", "alignH": "middle"}]}]})",
       "a (Text)", "\"alignH\""},
      {R"({"roots": [{"name": "a", "components": [{"type": "Image", "color": [2, 0, 0]}]}]})",
       "a (Image)", "from 0 to 1"},
      {R"({"roots": [{"name": "a", "components": [{"type": "Image", "color": "red"}]}]})",
       "a (Image)", "#rrggbb"},
      {R"({"roots": [{"name": "a", "components": [{"type": "Probe", "target": "a/missing"}]}]})",
       "a (Probe)", "no element at path \"a/missing\""},
      {R"({"roots": [{"name": "a", "components": [{"type": "Probe", "targets": "a"}]}]})",
       "a (Probe)", "list of element paths"},
      {R"({"roots": [{"name": "a", "components": [{"type": "Probe", "ids": [1, "2"]}]}]})",
       "a (Probe)", "\"ids\" must be a whole number"},
  };
  for (const auto& c : cases) {
    auto r = readSceneText(c.text, "bad.json", "bad", 0);
    EXPECT_FALSE(r.scene) << c.text;
    // rfind with position 0 can match only at the start, so this tests that the message begins
    // with the file's name.
    EXPECT_EQ(r.error.rfind("bad.json: ", 0), 0u) << r.error;
    EXPECT_NE(r.error.find(c.where), std::string::npos)
        << "where " << c.where << " in: " << r.error;
    EXPECT_NE(r.error.find(c.fault), std::string::npos)
        << "fault " << c.fault << " in: " << r.error;
  }
}

// Content quoted in a fault (names, keys, types, paths, the parser's last token) has
// its control bytes escaped: a scene file cannot write to the terminal through an error.
TEST(SceneFile, FaultsQuoteTheFilesContentWithControlBytesEscaped) {
  struct Case {
    std::string text;
    const char* shows;
  } cases[] = {
      {R"({"roots": [{"name": "a\u001b[31m", "colour": 1}]})", R"(a\x1b[31m: unknown field)"},
      {R"({"roots": [{"name": "a", "\u0000x": 1}]})", R"(unknown field "\x00x")"},
      {R"({"roots": [{"name": "a", "components": [{"type": "\u001b]0;t\u0007"}]}]})",
       R"(unknown component or script "\x1b]0;t\x07")"},
      {R"({"roots": [{"name": "a", "components": [{"type": "Probe", "target": "a/\n\u009b"}]}]})",
       R"(no element at path "a/\n\u009b")"},
      {R"({"roots": [{"name": "a", "\u001b": 1, "\u001b": 2}]})", R"(duplicate field "\x1b")"},
      {"{\"roots\": [\x9b]}", R"(\x9b)"},
  };
  for (const Case& c : cases) {
    auto r = readSceneText(c.text, "bad.json", "bad", 0);
    EXPECT_FALSE(r.scene) << c.text;
    EXPECT_NE(r.error.find(c.shows), std::string::npos) << r.error;
    for (const char ch : r.error) {
      const auto b = static_cast<unsigned char>(ch);
      // 0xc2 is the UTF-8 lead byte for U+0080 to U+00BF, the range that holds the second set of
      // control characters. The cases contain no printable character from that range, so the byte
      // can be forbidden outright.
      EXPECT_TRUE(b >= 0x20 && b != 0x7f && b != 0x9b && b != 0xc2) << "raw byte " << int(b);
    }
  }
}

// Nesting the recursive reader cannot survive: about 900 levels (a 25 KB file)
// overflowed its stack under the sanitizers, 10,000 in the release build.
TEST(SceneFile, DeepNestingAndTrailingBytesAreRefused) {
  std::string deepElements;
  for (int i = 0; i < 10000; ++i) deepElements += R"({"name": "n", "children": [)";
  for (int i = 0; i < 10000; ++i) deepElements += "]}";
  // The first two texts nest too deeply, one through elements and one inside a comment value, so
  // ignored content counts as well. The last two follow a complete scene with more bytes; the NUL
  // is added as a char, because a literal would end there.
  const std::string cases[] = {
      R"({"roots": [)" + deepElements + "]}",
      R"({"roots": [], "//": )" + std::string(900, '[') + std::string(900, ']') + "}",
      std::string(R"({"roots": []})") + '\0' + "\xff garbage after a NUL",
      R"({"roots": []} trailing)",
  };
  for (const std::string& text : cases) {
    auto r = readSceneText(text, "deep.json", "deep", 0);
    EXPECT_FALSE(r.scene);
    EXPECT_EQ(r.error.rfind("deep.json: ", 0), 0u) << r.error;
    // The message stays on one line even when the text it refuses is very large.
    EXPECT_EQ(r.error.find('\n'), std::string::npos) << "one line";
  }
  // Just inside the limits still loads.
  std::string ok;
  // 47 nested elements and the leaf make 48. In JSON levels that is the outer object and the roots
  // list, two for each of the 47, and one for the leaf: 2 + 94 + 1 = 97, below the limit of 128.
  for (int i = 0; i < 47; ++i) ok += R"({"name": "n", "children": [)";
  ok += R"({"name": "leaf"})";
  for (int i = 0; i < 47; ++i) ok += "]}";
  auto r = readSceneText(R"({"roots": [)" + ok + "]}", "ok.json", "ok", 0);
  EXPECT_TRUE(r.scene) << r.error;
}

// Of several faults in a file, the one checked first is named wherever it lies: the
// text's bytes and nesting, then its syntax, then the first key repeated in an object
// (a duplicate before a syntax error does not hide it). A key repeats only within one
// object; comment values are checked too.
TEST(SceneFile, OfSeveralFaultsTheOneCheckedFirstIsNamed) {
  // One bracket more than the limit of 128, so the text is too deep even where no other level is
  // open.
  const std::string deep(129, '[');
  // 38 bytes long and still without its closing brace, so each case can add a second fault after
  // the duplicate. The byte numbers expected below count from 0. With ', "//": ' the text is 46
  // bytes and the object is one open level, so the 128th bracket, at byte 46 + 127 = 173, opens
  // level 129.
  const std::string dup = R"({"roots": [{"name": "a", "name": "b"}])";
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {dup + R"(, "x": )",
       "t.json: (file): not valid JSON: [json.exception.parse_error.101] parse error at line 1, "
       "column 46: syntax error while parsing value - unexpected end of input; expected '[', "
       "'{', or a literal"},
      {dup + R"(, "//": )" + deep, "t.json: (file): nested deeper than 128 levels at byte 173"},
      {R"({"roots": ] )" + deep, "t.json: (file): nested deeper than 128 levels at byte 140"},
      {dup + "} " + '\0', "t.json: (file): a NUL byte at byte 40"},
      {dup + R"(, "roots": []})", "t.json: (file): duplicate field \"name\""},
      {R"({"roots": [], "//": [[{"k": 1, "k": 2}]]})", "t.json: (file): duplicate field \"k\""},
      {R"({"roots": [{"name": "a", "children": [{"name": "b", "rect": )"
       R"({"pivot": [0, 0], "pivot": [1, 1]}}]}]})",
       "t.json: (file): duplicate field \"pivot\""},
  };
  for (const Case& c : cases) {
    auto r = readSceneText(c.text, "t.json", "t", 0);
    EXPECT_FALSE(r.scene) << c.text;
    // The whole message is compared, including the JSON library's own wording and column for the
    // syntax error, so a change of that wording shows up here.
    EXPECT_EQ(r.error, c.error);
  }
  // Here the names repeat only across objects: a parent, its child and the next root are all
  // called "a", and "//" occurs at three places. None of these is a duplicate, so the scene loads.
  auto r = readSceneText(
      R"({"roots": [{"name": "a", "children": [{"name": "a"}]}, {"name": "a", "//": 1}],)"
      R"( "//": {"//": 2}})",
      "t.json", "t", 0);
  ASSERT_TRUE(r.scene) << r.error;
  ASSERT_EQ(r.scene->roots().size(), 2u);
  EXPECT_EQ(r.scene->roots()[0]->children().size(), 1u);
}

// The reader takes regular files (or links to them) within the size bound, and
// nothing else: a device or pipe would be read without end.
TEST(SceneFile, OnlyRegularFilesWithinTheSizeBoundAreRead) {
  namespace fs = std::filesystem;
  // The process id in the name keeps test processes running at the same time out of each other's
  // folder. The removal that follows clears what an earlier run with the same id may have left.
  const fs::path dir =
      fs::path(testing::TempDir()) / ("uc_scene_files_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path good = dir / "good.json", link = dir / "link.json", big = dir / "big.json";
  std::ofstream(good) << R"({"roots": [{"name": "a"}]})";
  fs::create_symlink(good, link);
  // Sparse: past the bound without writing it.
  std::ofstream(big) << R"({"roots": []})";
  // One byte over the bound, the smallest size that must be refused. The stream above was a
  // temporary and closed at the end of its statement, so its text is written before the file is
  // resized.
  fs::resize_file(big, kMaxSceneFileBytes + 1);
  struct Case {
    fs::path file;
    const char* fault;
  } cases[] = {
      {dir, "not a regular file"},
      {"/dev/null", "not a regular file"},
      {"/dev/zero", "not a regular file"},
      {big, "more than a scene file may hold"},
      {dir / "absent.json", "cannot be read"},
  };
  for (const Case& c : cases) {
    auto r = readSceneFile(c.file, "bad", 0);
    EXPECT_FALSE(r.scene) << c.file;
    // These faults concern the file as a whole, so the message starts with the path and then
    // "(file)".
    EXPECT_EQ(r.error.rfind(c.file.string() + ": (file): ", 0), 0u) << r.error;
    EXPECT_NE(r.error.find(c.fault), std::string::npos) << r.error;
  }
  // A link is judged by what it points to, so this one loads just as the regular file would.
  EXPECT_TRUE(readSceneFile(link, "link", 0).scene);
  fs::remove_all(dir);
}

// The malformed-scene corpus: each file is refused with one line naming the file,
// the element and the fault; expected.txt lists what each must say.
TEST(SceneFile, EveryFileOfTheMalformedCorpusIsRefused) {
  const std::filesystem::path dir = std::filesystem::path(UC_TEST_DATA) / "scenes/malformed";
  // Maps a file name to the place and the fault its message must contain, as read from the
  // tab-separated lines of the list.
  std::map<std::string, std::pair<std::string, std::string>> expected;
  std::ifstream list(dir / "expected.txt");
  for (std::string line; std::getline(list, line);) {
    if (line.empty() || line[0] == '#') continue;
    const auto t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
    // This catches a line with one tab or none. Without a first tab, t1 + 1 wraps around to 0, the
    // second search starts at the beginning and finds nothing either.
    ASSERT_NE(t2, std::string::npos) << line;
    expected[line.substr(0, t1)] = {line.substr(t1 + 1, t2 - t1 - 1), line.substr(t2 + 1)};
  }
  // Sorted, so the files are tried in the same order on each run.
  std::set<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() == ".json") files.insert(e.path().filename().string());
  // A lower bound on the corpus: with few or no files found, the loop below would pass having
  // tested almost nothing.
  EXPECT_GE(files.size(), 50u);
  int refused = 0;
  for (const std::string& name : files) {
    SCOPED_TRACE(name);
    // Each scene file needs a line in the list. This also keeps the lookup by [] further down from
    // inserting an empty entry, whose empty texts would match any message.
    ASSERT_TRUE(expected.count(name)) << "not in expected.txt";
    const auto path = dir / name;
    auto r = readSceneFile(path, "bad", 0);
    EXPECT_FALSE(r.scene);
    EXPECT_EQ(r.error.rfind(path.string() + ": ", 0), 0u) << r.error;
    EXPECT_EQ(r.error.find('\n'), std::string::npos) << r.error;
    const auto& [where, fault] = expected[name];
    // The leading ": " ties the place to the start of a part of the message, so a short name such
    // as "a" is not found by chance inside another word.
    EXPECT_NE(r.error.find(": " + where), std::string::npos) << r.error;
    EXPECT_NE(r.error.find(fault), std::string::npos) << r.error;
    // Counts a file only when no scene was built and the message names the expected fault, so the
    // printed figure can fall below the number of files when checks fail.
    refused += !r.scene && r.error.find(fault) != std::string::npos;
  }
  std::printf("[figures] malformed scene files refused: %d of %zu\n", refused, files.size());
}

}  // namespace
}  // namespace uc
