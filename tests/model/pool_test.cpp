// Object pools: the template handed out first, copies of its current state, list
// order after clear, initialisers, and the binding of names to groups.
#include <gtest/gtest.h>

#include "engine/log.h"
#include "model/pool.h"

namespace uc {
namespace {

// A container whose template has a text "num_bg", an element "hand" and one "_d".
struct Fixture {
  // The pool's declaration appears twice, whole in this name and split at the plus sign in strs.
  // createPool is handed the parts and files the pool under the second one, "cells".
  UiObject container{"pool+cells"};
  UiObject& cell = container.createChild("cell");
  UiObject& num = cell.createChild("num_bg");
  UiObject& hand = cell.createChild("hand");
  UiObject& d = cell.createChild("_d");
  std::vector<std::string> strs{"pool", "cells"};
  Pool* pool = nullptr;
  Fixture() {
    num.add<UiText>().setText("0");
    pool = Pool::createPool(container, strs);
  }
  // poolMap is static and outlives each test, so the entry is removed here. This body runs before
  // the members are destroyed, so the entry goes while the container still exists. Erasing a key
  // that is already gone does nothing.
  ~Fixture() { Pool::poolMap.erase("cells"); }
};

// Follows the next links from the head, so the result is in list order, and a null head gives an
// empty vector. The pre links are not looked at.
std::vector<Data*> walk(Data* head) {
  std::vector<Data*> out;
  for (Data* d = head; d; d = d->next) out.push_back(d);
  return out;
}

TEST(Pool, TemplateIsHandedOutFirstThenCopies) {
  Fixture f;
  ASSERT_NE(f.pool, nullptr);
  EXPECT_EQ(Pool::poolMap.at("cells").get(), f.pool);
  EXPECT_FALSE(f.cell.activeSelf());  // the template starts hidden, on the free list
  int added = 0;
  // The counter sits on the template's own add chain, so it would go up if handing out the
  // template counted as making a new entity.
  f.pool->oridata->addFun.push_back([&](Data&) { ++added; });

  Data* first = f.pool->add();
  EXPECT_EQ(first, f.pool->oridata);
  EXPECT_EQ(added, 0);  // reused, not new
  EXPECT_TRUE(f.cell.activeSelf());

  // addinit also calls this at once on first, which is alive. For second it runs while the copy is
  // being made.
  f.pool->addinit([&](Data& e) { e._int("made", 1); });
  Data* second = f.pool->add();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(second->_int("made"), 1);  // its add() ran the pool's initialisers
  // The template is one of the pool's entities and stays in the container, so two entities mean
  // two children: the template and one copy.
  EXPECT_EQ(f.container.rect().childCount(), 2);
  EXPECT_TRUE(second->tran->object().activeSelf());
  EXPECT_EQ(walk(f.pool->aliveData), (std::vector<Data*>{second, first}));
}

TEST(Pool, CopiesStartFromTheTemplatesCurrentLook) {
  Fixture f;
  // This is the template itself, so what is changed through it changes the element that later
  // copies are made from.
  Data* t = f.pool->add();
  t->_string("num", "7");  // bound group "num" holds the text
  // false arrives as 0, and 0 on a bound group hides its elements. The copy must start with its
  // "hand" hidden too.
  t->_int("hand", false);
  Data* c = f.pool->add();
  UiObject& copy = c->tran->object();
  EXPECT_EQ(copy.findChild("num_bg")->get<UiText>()->text(), "7");
  EXPECT_FALSE(copy.findChild("hand")->activeSelf());
  // The copy's groups are its own children.
  ASSERT_NE(c->_node("num"), nullptr);
  EXPECT_EQ(c->_node("num")->gameObjects[0], copy.findChild("num_bg"));
}

TEST(Pool, ReturnedEntitiesComeBackFirstAsTheyWereLeft) {
  Fixture f;
  Data* a = f.pool->add();
  Data* b = f.pool->add();
  // A stored value that must survive the trip through the free list, since a returned entity is
  // not reset.
  a->_int("hp", 3);
  int addRuns = 0;
  // Added after a was handed out, so the count can rise only if being handed out again runs the
  // add chain.
  a->addFun.push_back([&](Data&) { ++addRuns; });
  int poolDel = 0;
  f.pool->delFun = [&](Data&) { ++poolDel; };
  a->del();  // through the entity's own delete chain
  EXPECT_FALSE(a->isPoolAlive);
  EXPECT_FALSE(a->tran->object().activeSelf());
  EXPECT_EQ(poolDel, 1);
  EXPECT_EQ(f.pool->add(), a);
  EXPECT_TRUE(a->tran->object().activeSelf());
  EXPECT_EQ(a->_int("hp"), 3);
  EXPECT_EQ(addRuns, 0);
  // Being handed out again puts a at the head, in front of b, although b was made later.
  EXPECT_EQ(walk(f.pool->aliveData), (std::vector<Data*>{a, b}));
}

TEST(Pool, ReturningTwiceWarnsAndChangesNothing) {
  Fixture f;
  Data* a = f.pool->add();
  // The first return happens before the log is captured, so the warning checked below can come
  // only from the second.
  f.pool->del(*a);
  LogCapture log;
  f.pool->del(*a);
  EXPECT_TRUE(log.contains(LogLevel::Warning, "不能删除已经删除的data name->cell"));
  // Walking the free list also checks its links: pushing a at the head a second time would make it
  // its own successor, and the walk would not end.
  EXPECT_EQ(walk(f.pool->delData), (std::vector<Data*>{a}));
  EXPECT_EQ(f.pool->aliveData, nullptr);
}

TEST(Pool, ReturningWhatIsNotAliveWarnsWhateverBoundIt) {
  Fixture f;
  UiObject lone("lone");
  Pool other;
  Data& bag = other.tranToData(lone.rect());  // bound elsewhere, on no list
  LogCapture log;
  f.pool->del(bag);
  EXPECT_TRUE(log.contains(LogLevel::Warning, "不能删除已经删除的data name->lone"));
  EXPECT_FALSE(bag.isPoolAlive);
}

TEST(Pool, AnEntityBoundToAnotherElementStaysWithItsPool) {
  Fixture f;
  Data* a = f.pool->add();
  Data* b = f.pool->add();
  Pool other;
  UiObject extra("extra");
  // Binds the existing Data of a to a second element through a second pool. From here a's tran
  // names "extra", while a is still on the alive list of the first pool, and a->del() reaches both
  // pools.
  other.tranToData(extra.rect(), Pool::dataMap.at(&a->tran->object()));
  LogCapture log;
  a->del();  // its pool takes it back; the other has nothing to take
  EXPECT_EQ(walk(f.pool->aliveData), (std::vector<Data*>{b}));
  EXPECT_EQ(walk(f.pool->delData), (std::vector<Data*>{a}));
  EXPECT_EQ(other.aliveData, nullptr);
  EXPECT_EQ(other.delData, nullptr);
  // The other pool does the warning. It prints "extra" because that is the element a was bound to
  // last.
  EXPECT_TRUE(log.contains(LogLevel::Warning, "不能删除已经删除的data name->extra"));
  // Only b is still alive, so clear puts it in front of a, which was already free.
  f.pool->clear();
  EXPECT_EQ(walk(f.pool->delData), (std::vector<Data*>{b, a}));
}

TEST(Pool, EntitiesAlreadyInAPoolAreNotBoundAgain) {
  Fixture f;
  Data* t = f.pool->add();
  Data* c = f.pool->add();
  f.pool->del(*t);  // free: t; alive: c
  LogCapture log;
  // One entity from each list, t free and c alive, so both ways of already belonging to the pool
  // are covered. Each one is refused with its own warning, hence the two counted below.
  std::vector<std::shared_ptr<Data>> given{Pool::dataMap.at(&t->tran->object()),
                                           Pool::dataMap.at(&c->tran->object())};
  f.pool->add(given);
  EXPECT_EQ(walk(f.pool->delData), (std::vector<Data*>{t}));
  EXPECT_EQ(walk(f.pool->aliveData), (std::vector<Data*>{c}));
  EXPECT_EQ(f.container.rect().childCount(), 2);
  EXPECT_EQ(log.count(LogLevel::Warning), 2u);
}

TEST(Pool, ClearReturnsNewestFirst) {
  Fixture f;
  Data* a = f.pool->add();
  Data* b = f.pool->add();
  Data* c = f.pool->add();
  std::vector<Data*> order;
  f.pool->delFun = [&](Data& d) { order.push_back(&d); };
  f.pool->clear();
  EXPECT_EQ(order, (std::vector<Data*>{c, b, a}));
  // Every return pushes at the head of the free list. With c, b and a returned in that order, a
  // ends up in front, so the free list is the reverse of the alive list.
  EXPECT_EQ(walk(f.pool->delData), (std::vector<Data*>{a, b, c}));
  // Checks the back links of the list a, b, c: a has none, b points to entry 0, which is a, and c
  // points to entry 1, which is b.
  for (Data* d : walk(f.pool->delData))
    EXPECT_EQ(d->pre, d == a ? nullptr : walk(f.pool->delData)[d == b ? 0 : 1]);
}

TEST(Pool, InitialisersReachFreeThenAliveAtOnceAndLaterCopies) {
  Fixture f;
  Data* a = f.pool->add();
  Data* b = f.pool->add();
  Data* c = f.pool->add();
  f.pool->del(*a);  // free: a; alive: c, b
  std::vector<Data*> seen;
  f.pool->addinit([&](Data& d) { seen.push_back(&d); });
  EXPECT_EQ(seen, (std::vector<Data*>{a, c, b}));
  f.pool->add();  // a again: not new, nothing runs
  // The free list is empty again after a was taken, so this has to be a new copy and the
  // initialiser runs for it.
  Data* d = f.pool->add();
  // Three calls came from addinit itself and one from making d. Handing out a again added none.
  EXPECT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen.back(), d);
}

TEST(Pool, FindWalksAliveNewestFirst) {
  Fixture f;
  Data* a = f.pool->add();
  Data* b = f.pool->add();
  Data* c = f.pool->add();
  b->_int("k", 1);
  EXPECT_EQ(f.pool->find([](Data&) { return true; }), (std::vector<Data*>{c, b, a}));
  EXPECT_EQ(f.pool->find([](Data& d) { return d._int("k") == 1; }), (std::vector<Data*>{b}));
  std::vector<Data*> visited;
  // This callback returns nothing, so find serves purely as a walk here. Returning d moves it to
  // the free list and relinks it, so find must not take the next entity from d's links after the
  // callback.
  f.pool->find([&](Data& d) {
    visited.push_back(&d);
    d.del();  // returning the entity being visited is safe
  });
  EXPECT_EQ(visited, (std::vector<Data*>{c, b, a}));
  EXPECT_EQ(f.pool->aliveData, nullptr);
}

TEST(Pool, TopDrawsAboveSiblings) {
  Fixture f;
  Data* a = f.pool->add();
  f.pool->add();
  // a is the template at index 0 and the copy sits at index 1. Moving a to the end gives it index
  // 1, the last place, which is drawn on top.
  f.pool->top(a);
  EXPECT_EQ(a->tran->siblingIndex(), 1);
  // A null entity is accepted. There is nothing to compare afterwards, so the check is that the
  // call returns.
  f.pool->top(nullptr);
}

TEST(Pool, BindingNamesChildGroups) {
  UiObject root("root");
  // A name is split at its underscores and every part becomes a group, with empty parts left out.
  // "a_b" goes into a and b, "_d" into d. Group a therefore holds "a_b" and "a".
  for (const char* n : {"a_b", "c", "_d", "a"}) root.createChild(n);
  // A second "c" joins the first one's group. Its child "deep" gets no group, because binding
  // looks at direct children only.
  root.createChild("c").createChild("deep");
  Pool pool;
  Data& d = pool.tranToData(root.rect());
  for (const char* g : {"a", "b", "c", "d"}) EXPECT_NE(d._node(g), nullptr) << g;
  EXPECT_EQ(d._node("a")->gameObjects.size(), 2u);
  EXPECT_EQ(d._node("c")->gameObjects.size(), 2u);
  EXPECT_EQ(d._node("deep"), nullptr);
  EXPECT_EQ(Pool::dataMap.at(&root).get(), &d);
  EXPECT_EQ(d.node.gameObjects, (std::vector<UiObject*>{&root}));
}

TEST(Pool, GivenEntitiesAreBoundToNewCopies) {
  Fixture f;
  // These entities were not made by the pool, so they have no element until add binds each one to
  // a fresh copy.
  auto e1 = std::make_shared<Data>(), e2 = std::make_shared<Data>();
  int ran = 0;
  e1->addFun.push_back([&](Data&) { ++ran; });
  std::vector<std::shared_ptr<Data>> given{e1, e2};
  f.pool->add(given);
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(walk(f.pool->aliveData), (std::vector<Data*>{e2.get(), e1.get()}));
  EXPECT_TRUE(e1->isPoolAlive);
  // The template stays hidden on the free list and is not used for given entities, so the
  // container holds it and two copies.
  EXPECT_EQ(f.container.rect().childCount(), 3);
  EXPECT_NE(e1->_node("hand"), nullptr);
}

TEST(Pool, BadDeclarationsMakeNoPool) {
  LogCapture log;
  UiObject noName("pool");
  noName.createChild("t");
  // Two of the declarations lack a usable name: one has no second part, the other an empty one.
  // The third is well formed and fails because its container has no child to act as template.
  std::vector<std::string> alone{"pool"}, empty{"pool", ""}, named{"pool", "x"};
  EXPECT_EQ(Pool::createPool(noName, alone), nullptr);
  EXPECT_EQ(Pool::createPool(noName, empty), nullptr);
  UiObject noTemplate("pool+x");
  EXPECT_EQ(Pool::createPool(noTemplate, named), nullptr);
  EXPECT_EQ(Pool::poolMap.count("x"), 0u);
  EXPECT_GE(log.count(LogLevel::Error), 3u);
}

TEST(Pool, EntriesLeaveTheTablesWithTheirElements) {
  // Kept only as a table key. After the inner block the element is gone and the pointer is
  // compared but not followed.
  const UiObject* key = nullptr;
  {
    Fixture f;
    f.pool->add();
    key = &f.cell;
    EXPECT_EQ(Pool::dataMap.count(key), 1u);
    // Sharing ownership here keeps the first pool alive when the next createPool call replaces its
    // entry under the same name.
    const auto keep = Pool::poolMap.at("cells");  // as a grid holds its pool
    auto other = std::make_unique<UiObject>("pool+cells");
    other->createChild("t");
    Pool* replaced = Pool::createPool(*other, f.strs);
    EXPECT_EQ(Pool::poolMap.at("cells").get(), replaced);
    other.reset();  // its container goes: so does its entry
    EXPECT_EQ(Pool::poolMap.count("cells"), 0u);
    Data* kept = f.pool->add();
    EXPECT_NE(kept, nullptr);  // the first pool still serves whoever holds it
  }
  // The template's Data entry was removed when its element was destroyed, so the table holds no
  // key to a dead element.
  EXPECT_EQ(Pool::dataMap.count(key), 0u);
}

TEST(Pool, ShowDataNeedsABinding) {
  LogCapture log;
  UiObject lone("lone");
  // No Data was ever bound to this element, so the lookup finds nothing and the call ends in a
  // warning.
  Pool::showData(lone);
  EXPECT_TRUE(log.contains(LogLevel::Warning, "这个节点没有绑定Data"));
}

}  // namespace
}  // namespace uc
