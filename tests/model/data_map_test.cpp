// The entity grid: filling from the pool, stores at the edges, swaps and the
// shuffle, point lookups, and the search family.
#include <gtest/gtest.h>

#include "engine/log.h"
#include "model/data_map.h"
#include "support.h"

namespace uc {
namespace {

using test::Geometry;
using test::list;

// The board's pool "pool" with a template cell, and the geometry of one test.
struct Board {
  // Members are built in this order and lean on it: the geometry sets the board's size, the
  // container and its template cell follow, and the constructor then registers the pool. A DataMap
  // looks its pool up by name when it is built, so a test declares its Board first.
  Geometry g;
  UiObject container{"pool+pool"};
  UiObject& cell = container.createChild("cell");
  std::vector<std::string> strs{"pool", "pool"};
  Pool* pool;
  explicit Board(int n = 3) : g(n, n) {
    cell.createChild("num").add<UiText>();
    cell.rect().setLocalPosition({0, 0, 7});
    pool = Pool::createPool(container, strs);
  }
  // The pool map is static, so the entry goes before the container does, and the next Board can
  // register the same name.
  ~Board() { Pool::poolMap.erase("pool"); }
};

TEST(DataMap, FillTakesEntitiesRunsCallbacksAndPlaces) {
  Board b;
  DataMap m;
  std::vector<int> stored, called;
  // This callback hears of each entity stored in a cell; the one given to _fill runs for each
  // cell, whether filled now or before.
  m._set([&](Data* e, int v) {
    EXPECT_NE(e, nullptr);
    stored.push_back(v);
  });
  m._fill([&](Data& e, int v) {
    e._int("v", v);
    called.push_back(v);
  });
  EXPECT_EQ(stored, Setting::k_m_runArr);
  EXPECT_EQ(called, Setting::k_m_runArr);
  EXPECT_EQ(b.container.rect().childCount(), 9);
  for (int v : Setting::k_m_runArr) {
    Data* e = m._get(v);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->_int("v"), v);
    const Vec3 at = e->tran->localPosition();
    EXPECT_EQ(Vec3(at.x, at.y, 0), m._getPos(v));
    EXPECT_EQ(at.z, 7);  // z kept
  }
  // A full grid takes nothing more: only the callback and the placement run.
  stored.clear();
  called.clear();
  // Moves cell 0's element away, so that the second fill has to bring it back. Cells are 200 wide
  // around the centre, which puts column 0 of 3 at (0 - 1) * 200 = -200.
  m._get(0)->tran->setLocalPosition({1, 1, 0});
  m._fill([&](Data*, int v) { called.push_back(v); });
  EXPECT_TRUE(stored.empty());
  EXPECT_EQ(called.size(), 9u);
  EXPECT_EQ(b.container.rect().childCount(), 9);
  EXPECT_EQ(m._get(0)->tran->localPosition(), Vec3(-200, -200, 0));
}

TEST(DataMap, StoresAndReadsAtTheEdges) {
  Board b;
  DataMap m;
  Data e;
  int stores = 0;
  m._set([&](Data*, int) { ++stores; });
  // Cells are coded x + y * 32768, so 3 is x = 3 in row 0, one past a board 3 wide. Reads there
  // return not_data, and writes neither store nor run their callback.
  for (int v : {-1, 3, Setting::k_m_max}) {
    EXPECT_EQ(m._get(v), &Setting::not_data) << v;
    m._set(v, &e);
    m._set(v, [](Data&, int) { ADD_FAILURE(); });
  }
  m._set(3, 0, &e);
  m._set(-1, 0, [](Data&, int) { ADD_FAILURE(); });
  EXPECT_EQ(stores, 0);
  EXPECT_EQ(m._get(0), nullptr);
  m._set(&e, 32769);
  EXPECT_EQ(m._get(1, 1), &e);
  m._setPos(0, 0, &e);
  EXPECT_EQ(e.node.transforms.size(), 0u);  // a bag without element: nothing to move
  EXPECT_EQ(stores, 2);
  m._set(nullptr);  // empties the grid, keeps the callback
  EXPECT_EQ(m.find(&e), 0);
  m._set(Act_Data_int());  // an empty callback empties too
  m._set(0, &e);
  // The third store shows that emptying the grid twice neither called the callback nor dropped it.
  EXPECT_EQ(stores, 3);
}

TEST(DataMap, SwapsAndTheShuffle) {
  Board b(2);
  DataMap m;
  m._fill([](Data&, int) {});
  Data* a = m._get(0);
  m._swap(0, 0);
  m._swap(0, 5);  // refused
  EXPECT_EQ(m._get(0), a);
  m._set(1, static_cast<Data*>(nullptr));
  m._swap(0, 1);  // full and empty
  EXPECT_EQ(m._get(0), nullptr);
  EXPECT_EQ(m._get(1), a);
  // The element travels with its entity: column 1 of 2 sits at (1 - 0.5) * 200 = 100.
  EXPECT_EQ(a->tran->localPosition().x, 100);

  m._fill([](Data&, int) {});
  std::vector<Data*> before;
  for (int v : Setting::k_m_runArr) before.push_back(m._get(v));
  int stores = 0;
  m._set([&](Data*, int) { ++stores; });
  m._rand();
  EXPECT_EQ(stores, 6);  // 3 swaps
  for (std::size_t i = 0; i < before.size(); ++i)
    EXPECT_NE(m._get(Setting::k_m_runArr[i]), before[i]) << i;
}

TEST(DataMap, PointLookups) {
  Board b;
  b.container.rect().setLocalPosition({540, 960, 0});
  DataMap m;
  struct Case {
    Vec3 p;
    int want;
  };
  // Cells are half open, so a point on an edge belongs to the cell on its higher side: x = -100
  // gives (-100 + 300) / 200 = 1, column 1, while x = 300 gives 3 and is outside. A value like
  // 1e30, too large for an int, must also come back as not_v.
  const Case cases[] = {
      {{-299, 0, 0}, 32768},          {{300, 0, 0}, Setting::not_v},
      {{-100, 0, 0}, 32769},          {{0, -100, 0}, 32769},
      {{-300, -300, 0}, 0},           {{299, 299, 0}, 65538},
      {{0, -301, 0}, Setting::not_v}, {{1e30f, 0, 0}, Setting::not_v},
  };
  for (const Case& c : cases) EXPECT_EQ(m.find(c.p), c.want) << c.p.x << "," << c.p.y;
  EXPECT_EQ(m.find(-299.0f, 0.0f), 32768);
  // Find and GetPos_ include the container's own position, 540, 960: column 0 is at 540 - 200 =
  // 340.
  EXPECT_EQ(m.Find(540.0f - 299.0f, 960.0f), 32768);
  EXPECT_EQ(m.GetPos_(0), Vec3(340, 760, 0));
}

TEST(DataMap, PredicateSearches) {
  Board b;
  DataMap m;
  m._fill([](Data& e, int v) { e._int("odd", v % 2); });
  m._set(1, static_cast<Data*>(nullptr));
  const auto arr = Setting::m_arr;
  EXPECT_EQ(m.find(), 0);
  EXPECT_EQ(Setting::m_arr.data(), arr.data());

  auto full = [](Data* e, int) { return e != nullptr; };
  // This reads through the entity, so full has to run first and remove the empty cell 1. The
  // second filter walks from the end and fills each gap with the current last entry: 65537 moves
  // down as 65536, 32770, 32768 and finally 0 fail, and 32769 drops into the slot of 2.
  auto odd = [](Data* e, int) { return e->_int("odd") == 1; };
  // The filter's moves reorder: 65537 is moved down past 32769.
  EXPECT_EQ(list(m.find(full, odd)), (std::vector<int>{65537, 32769}));
  EXPECT_EQ(list(m.find(std::vector<int>{0, 2, 32768}, [](int) { return true; })),
            (std::vector<int>{32768, 2, 0}));
  EXPECT_EQ(
      list(m.find(std::vector<int>{-1, 0}, [](Data* e, int) { return e == &Setting::not_data; })),
      (std::vector<int>{-1}));
  int n = Setting::m_on(32769);  // 32770, 32768, 1, 65537
  n = m.find(n, full);
  EXPECT_EQ(list(n), (std::vector<int>{32770, 32768, 65537}));
  EXPECT_EQ(m.find(0, full), 0);
}

TEST(DataMap, IdentitySearches) {
  Board b;
  DataMap m;
  Data t;
  m._set(2, &t);
  m._set(65536, &t);
  EXPECT_EQ(list(m.find(&t)), (std::vector<int>{2, 65536}));
  // Identity searches keep the order of the cells they are given, while predicate searches over a
  // given list reverse it.
  EXPECT_EQ(list(m.find(&t, {65536, 0, 2})), (std::vector<int>{65536, 2}));
  EXPECT_EQ(m.find(nullptr), 7);  // the empty cells
  // After a list [a, b, c] where only b holds t, the len form drops b.
  const int n =
      m.find(std::vector<int>{65537, 65536, 1}, [](int) { return true; });  // 1, 65536, 65537
  // With a length the sense turns round: the forms above return the cells holding t, this one
  // returns those that do not.
  EXPECT_EQ(list(m.find(&t, n)), (std::vector<int>{1, 65537}));
}

TEST(DataMap, VisitsAndNesting) {
  Board b(2);
  DataMap m;
  m._fill([](Data&, int) {});
  std::vector<std::string> seen;
  m.find([&](int v) { seen.push_back("a" + std::to_string(v)); },
         [&](Data* e, int v) { seen.push_back(e ? "b" + std::to_string(v) : "?"); });
  EXPECT_EQ(seen, (std::vector<std::string>{"a0", "a1", "a32768", "a32769", "b0", "b1", "b32768",
                                            "b32769"}));
  seen.clear();
  const int n = Setting::m_on(0);
  m.find(n, [&](int v) {
    // A search from inside a visit leaves the list being read alone.
    EXPECT_EQ(m.find([](int) { return true; }), 4);
    seen.push_back(std::to_string(v));
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"1", "32768"}));
  EXPECT_EQ(list(n), (std::vector<int>{1, 32768}));
  std::vector<int> cells{32769};
  m.find(cells, [&](Data* e, int v) { EXPECT_EQ(e, m._get(v)); });
}

TEST(DataMap, WithoutItsPoolNothingIsCreated) {
  Geometry g(3, 3);
  LogCapture log;
  // No Board registers a pool here. The log capture must come before the map, whose constructor
  // reports the missing pool.
  DataMap m;
  EXPECT_TRUE(log.contains(LogLevel::Error, "no pool named"));
  int calls = 0;
  m._fill([&](Data&, int) { ++calls; });
  EXPECT_EQ(calls, 0);
}

TEST(DataMap, BoardsTallerThanFifteenRowsStayInTheirStorage) {
  Board b(2);
  // The height changes after the Board is built, so init() has to run again before the map is
  // made. The last row is then y = 19, and its column 1 is coded 1 + 19 * 32768 = 622593.
  Setting::m_h = 20;
  Setting::init();
  DataMap m;
  m._fill([](Data&, int) {});
  EXPECT_NE(m._get(1, 19), nullptr);
  EXPECT_EQ(m._get(1, 20), &Setting::not_data);
  std::vector<std::vector<Data*>> copy(2, std::vector<Data*>(20));
  m._copyTo(copy);
  EXPECT_EQ(copy[1][19], m._get(1, 19));
}

}  // namespace
}  // namespace uc
