/*
 * Exercises the pointer collections: ordered and linked lists, hash tables, sets, and hash and
 * tree dictionaries, along with the items they hold. The collections store pointers, and lookups
 * go through the virtual comparison of the items, so a stack object with an equal value can serve
 * as a probe for a stored one. Plain RWCollectable objects compare by identity and
 * RWCollectableInt by value, and many tests play one against the other. Ownership is checked with
 * classes that count their deletions: clearAndDestroy deletes the items, while clear, remove and
 * the destructor leave them to the caller.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "rw/RWBTreeDictionary.h"
#include "rw/RWCollectableInt.h"
#include "rw/RWDlist.h"
#include "rw/RWHashDictionary.h"
#include "rw/RWOrdered.h"
#include "rw/RWSlistCollectables.h"

namespace {

// Counts its deletions, so ownership rules show.
struct Tracked : RWCollectable {
  // The counter is static so that it outlives the objects it counts. Tests share it, so each one
  // that reads it sets it to zero first.
  static int deleted;
  ~Tracked() override { ++deleted; }
};
int Tracked::deleted = 0;

// Serves as a key with a value and has its own counter, so that deleted keys and deleted values
// can be told apart when one call destroys both.
struct TrackedInt : RWCollectableInt {
  static int deleted;
  explicit TrackedInt(int v) : RWCollectableInt(v) {}
  ~TrackedInt() override { ++deleted; }
};
int TrackedInt::deleted = 0;

// Collects items until the iterator answers null, so a stored null would end the walk early. The
// iterator is taken by reference and is left at its end.
std::vector<RWCollectable*> Walk(RWIterator& it) {
  std::vector<RWCollectable*> v;
  while (RWCollectable* p = it()) v.push_back(p);
  return v;
}

TEST(RWOrdered, KeepsInsertionOrderAndInsertsAtPositions) {
  RWCollectable a, b, c, d;
  RWOrdered o;
  o.insert(&a);
  o.insert(&c);
  // Inserting at 1 moves c from position 1 to 2, which makes 3 equal to entries() for the next
  // call.
  EXPECT_EQ(o.insertAt(1, &b), &b);
  EXPECT_EQ(o.insertAt(3, &d), &d);  // at entries(): appends
  RWCollectable e;
  EXPECT_EQ(o.insertAt(9, &e), nullptr);  // past the end: refused, unchanged
  ASSERT_EQ(o.entries(), 4u);
  EXPECT_EQ(o[0], &a);
  EXPECT_EQ(o[1], &b);
  EXPECT_EQ(o(2), &c);
  EXPECT_EQ(o.at(3), &d);
  // at() answers null for a position past the end, here 4 with four entries.
  EXPECT_EQ(o.at(4), nullptr);
  EXPECT_EQ(o.first(), &a);
  EXPECT_EQ(o.last(), &d);
}

TEST(RWOrdered, IndexAndRemoveCompareByIsEqual) {
  // Plain collectables are equal only to themselves; integers by value.
  RWCollectable a, b;
  RWCollectableInt one(1), otherOne(1), two(2);
  RWOrdered o;
  o.insert(&a);
  o.insert(&two);
  o.insert(&one);
  o.insert(&b);
  o.insert(&otherOne);
  EXPECT_EQ(o.index(&b), 3u);
  RWCollectable stranger;
  EXPECT_EQ(o.index(&stranger), RW_NPOS);
  EXPECT_FALSE(o.contains(&stranger));
  RWCollectableInt probe(1);
  EXPECT_EQ(o.index(&probe), 2u);
  EXPECT_EQ(o.remove(&probe), &one);  // first match only
  // With the first match gone the list is a, two, b, otherOne, so the equal integer that was at 4
  // is now found at 3.
  EXPECT_EQ(o.index(&probe), 3u);
  EXPECT_EQ(o.entries(), 4u);
  EXPECT_EQ(o.remove(&stranger), nullptr);
  EXPECT_EQ(o.removeAt(7), nullptr);
}

TEST(RWOrdered, StackAndCopyAndAddAll) {
  RWCollectable a, b, c;
  RWOrdered stack;
  stack.push(&a);
  stack.push(&b);
  EXPECT_EQ(stack.top(), &b);
  RWOrdered copy(stack);  // a walk over the copy is not disturbed by changes to the original
  EXPECT_EQ(stack.pop(), &b);
  EXPECT_EQ(stack.pop(), &a);
  EXPECT_EQ(stack.pop(), nullptr);
  EXPECT_EQ(copy.entries(), 2u);
  RWOrdered all;
  all.insert(&c);
  // Appends the pointers in their order after c, giving c, a, b. The items themselves are shared,
  // not cloned.
  all += copy;
  ASSERT_EQ(all.entries(), 3u);
  EXPECT_EQ(all[1], &a);
  EXPECT_EQ(all[2], &b);
}

TEST(RWOrdered, IteratesForwardAndByIndexBackward) {
  RWCollectable a, b, c;
  RWOrdered o;
  o.insert(&a);
  o.insert(&b);
  o.insert(&c);
  RWOrderedIterator it(o);
  EXPECT_EQ(Walk(it), (std::vector<RWCollectable*>{&a, &b, &c}));
  // A finished iterator keeps answering null until reset() puts it before the first item again.
  EXPECT_EQ(it(), nullptr);
  it.reset();
  EXPECT_EQ(it(), &a);
  EXPECT_EQ(it.key(), &a);
  std::vector<RWCollectable*> back;
  // The index is unsigned, so it is tested before it is decremented: from 3 the body sees 2, 1, 0.
  // A condition such as i >= 0 would never become false.
  for (std::size_t i = o.entries(); i-- > 0;) back.push_back(o[i]);
  EXPECT_EQ(back, (std::vector<RWCollectable*>{&c, &b, &a}));
}

TEST(RWOrdered, ClearAndDestroyDeletesEachItemOnce) {
  Tracked::deleted = 0;
  auto* shared = new Tracked;
  {
    RWOrdered o;
    o.insert(new Tracked);
    o.insert(shared);
    o.insert(shared);
    o.insert(nullptr);
    // The four entries hold two distinct objects and a null. The shared pointer must be deleted
    // once although it is stored twice, and the null is skipped, so the count is 2.
    o.clearAndDestroy();
    EXPECT_TRUE(o.isEmpty());
  }
  EXPECT_EQ(Tracked::deleted, 2);
  // Clearing and destroying the collection leaves the items alone.
  auto* kept = new Tracked;
  {
    RWOrdered o;
    o.insert(kept);
    o.clear();
    // The item goes back in so that the destructor runs on a list that is not empty. The count
    // stays at 2 after both the clear and the destructor.
    o.insert(kept);
  }
  EXPECT_EQ(Tracked::deleted, 2);
  delete kept;
}

TEST(RWSlistCollectables, RemoveReferenceIsByIdentityRemoveByValue) {
  RWCollectableInt first(5), second(5);
  RWSlistCollectables l;
  l.insert(&first);
  l.insert(&second);
  EXPECT_EQ(l.removeReference(&second), &second);  // not the equal one before it
  EXPECT_EQ(l.entries(), 1u);
  EXPECT_EQ(l.first(), &first);
  // The probe equals the remaining item by value but is not in the list itself, so the calls that
  // work by reference miss it, while contains and remove find the stored object.
  RWCollectableInt probe(5);
  EXPECT_EQ(l.removeReference(&probe), nullptr);
  EXPECT_TRUE(l.contains(&probe));
  EXPECT_FALSE(l.containsReference(&probe));
  EXPECT_EQ(l.remove(&probe), &first);
  EXPECT_TRUE(l.isEmpty());
  EXPECT_EQ(l.get(), nullptr);
}

TEST(RWSlistCollectables, CopyIsIndependentAndGetTakesTheFirst) {
  RWCollectable a, b;
  RWSlistCollectables l;
  l.append(&a);
  l.append(&b);
  // The copy has its own links to the same items, so taking both from the original leaves the copy
  // with two entries.
  RWSlistCollectables copy(l);
  EXPECT_EQ(l.get(), &a);
  EXPECT_EQ(l.get(), &b);
  EXPECT_EQ(copy.entries(), 2u);
  RWSlistCollectablesIterator it(copy);
  EXPECT_EQ(Walk(it), (std::vector<RWCollectable*>{&a, &b}));
}

TEST(RWDlistCollectables, WalksBothWays) {
  RWCollectable a, b, c;
  RWDlistCollectables l;
  l.append(&b);
  l.append(&c);
  l.prepend(&a);
  RWDlistCollectablesIterator it(l);
  it.toLast();
  // key() reads the current item without moving, so the last item is stored before the first
  // backward step. Stepping back past the first item makes --it false, which ends the loop.
  std::vector<RWCollectable*> back{it.key()};
  while (--it) back.push_back(it.key());
  EXPECT_EQ(back, (std::vector<RWCollectable*>{&c, &b, &a}));
  EXPECT_EQ(it.key(), nullptr);
  EXPECT_EQ(it(), &a);  // before the start: the next step gives the first
  it.toFirst();
  EXPECT_EQ(it.key(), &a);
  EXPECT_TRUE(++it);
  EXPECT_EQ(it.key(), &b);
  RWDlistCollectables empty;
  RWDlistCollectablesIterator none(empty);
  none.toLast();
  // In an empty list toLast() has nothing to stand on, so both key() and a step answer null.
  EXPECT_EQ(none.key(), nullptr);
  EXPECT_EQ(none(), nullptr);
}

// Has no collectable base, which shows that the template list takes any class. The destructor
// counts deletions.
struct Entry {
  static int deleted;
  int v;
  explicit Entry(int x) : v(x) {}
  ~Entry() { ++deleted; }
};
int Entry::deleted = 0;

TEST(RWDlist, InsertRemoveWalkAndDestroy) {
  Entry::deleted = 0;
  RWDlist<Entry> l;
  auto* e1 = new Entry(1);
  auto* e2 = new Entry(2);
  auto* e3 = new Entry(3);
  l.append(e1);
  l.append(e3);
  EXPECT_TRUE(l.insertAt(1, e2));
  // Position 5 lies beyond the three entries, so the call is refused and e2 is not stored a second
  // time.
  EXPECT_FALSE(l.insertAt(5, e2));
  EXPECT_EQ(l.index(e3), 2u);
  RWDlistIterator<Entry> it(l);
  std::vector<int> fwd;
  while (Entry* e = it()) fwd.push_back(e->v);
  EXPECT_EQ(fwd, (std::vector<int>{1, 2, 3}));
  it.toLast();
  std::vector<int> back{it.key()->v};
  while (--it) back.push_back(it.key()->v);
  EXPECT_EQ(back, (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(l.remove(e2), e2);
  EXPECT_EQ(l.remove(e2), nullptr);
  EXPECT_EQ(l.entries(), 2u);
  // remove() hands the item back without deleting it, so that falls to the caller. This is the
  // first deletion, and clearAndDestroy adds e1 and e3 to reach 3.
  delete e2;
  l.clearAndDestroy();
  EXPECT_EQ(Entry::deleted, 3);
  EXPECT_TRUE(l.isEmpty());
}

TEST(RWHashDictionary, FindsByKeyValueAndRemoveAnswersTheStoredKey) {
  RWHashDictionary d;
  auto* k1 = new RWCollectableInt(1);
  auto* k2 = new RWCollectableInt(2);
  RWCollectable v1, v2;
  EXPECT_EQ(d.insertKeyAndValue(k1, &v1), k1);
  EXPECT_EQ(d.insertKeyAndValue(k2, &v2), k2);
  RWCollectableInt dup(1);
  EXPECT_EQ(d.insertKeyAndValue(&dup, &v2), nullptr);  // equal key present: refused
  // A null key is refused in the same way as a duplicate, and neither changes the number of
  // entries.
  EXPECT_EQ(d.insertKeyAndValue(nullptr, &v2), nullptr);
  EXPECT_EQ(d.entries(), 2u);

  RWCollectableInt probe(2);
  EXPECT_EQ(d.findValue(&probe), &v2);
  RWCollectable* value = nullptr;
  EXPECT_EQ(d.findKeyAndValue(&probe, value), k2);
  EXPECT_EQ(value, &v2);
  RWCollectableInt missing(3);
  EXPECT_EQ(d.findValue(&missing), nullptr);
  // The form with two arguments answers the old value and stores the new one, so the next lookup
  // gives v1.
  EXPECT_EQ(d.findValue(&probe, &v1), &v2);  // replaces
  EXPECT_EQ(d.findValue(&probe), &v1);

  // The result is the stored key k2, not the probe. The caller needs that pointer, because
  // removing an entry does not delete its key.
  RWCollectable* removed = d.remove(&probe);
  EXPECT_EQ(removed, k2);
  delete removed;
  EXPECT_EQ(d.remove(&probe), nullptr);
  EXPECT_EQ(d.entries(), 1u);
  delete d.remove(k1);
}

TEST(RWHashDictionary, ClearAndDestroyDeletesKeysAndValuesOnce) {
  TrackedInt::deleted = 0;
  Tracked::deleted = 0;
  auto* shared = new Tracked;
  RWHashDictionary d;
  d.insertKeyAndValue(new TrackedInt(1), shared);
  d.insertKeyAndValue(new TrackedInt(2), shared);
  d.insertKeyAndValue(new TrackedInt(3), nullptr);
  // One value sits under two keys and the third value is null, so three keys but only one value
  // are deleted. Deleting per entry would free the shared value twice.
  d.clearAndDestroy();
  EXPECT_EQ(TrackedInt::deleted, 3);
  EXPECT_EQ(Tracked::deleted, 1);
  EXPECT_EQ(d.entries(), 0u);
}

TEST(RWHashDictionary, SortedCollectionAscendsByKey) {
  RWHashDictionary d;
  std::vector<RWCollectableInt> keys{RWCollectableInt(30), RWCollectableInt(-4), RWCollectableInt(7),
                                     RWCollectableInt(12)};
  std::vector<RWCollectableInt> values{RWCollectableInt(300), RWCollectableInt(-40), RWCollectableInt(70),
                                       RWCollectableInt(120)};
  // Both vectors are complete before addresses of their elements are taken, since growing them
  // later would leave the dictionary with dangling pointers.
  for (std::size_t i = 0; i < keys.size(); ++i) d.insertKeyAndValue(&keys[i], &values[i]);
  // The caller owns the sorted vector, whose elements pair a key with its value. Deleting it
  // leaves the keys and values intact, and the walk further down still reads them.
  RWSortedVector* sorted = d.asSortedCollection();
  RWSortedVectorIterator it(*sorted);
  std::vector<int> ks, vs;
  while (RWCollectable* p = it()) {
    auto* a = static_cast<RWCollectableAssociation*>(p);
    ks.push_back(static_cast<RWCollectableInt*>(a->key())->value());
    vs.push_back(static_cast<RWCollectableInt*>(a->value())->value());
  }
  delete sorted;
  EXPECT_EQ(ks, (std::vector<int>{-4, 7, 12, 30}));
  EXPECT_EQ(vs, (std::vector<int>{-40, 70, 120, 300}));

  // Hash order is not fixed, so the keys go into a set before comparison. value() belongs to the
  // key the last step returned, for instance 70 for key 7.
  RWHashDictionaryIterator walk(d);
  std::set<int> seen;
  while (RWCollectable* k = walk()) {
    seen.insert(static_cast<RWCollectableInt*>(k)->value());
    EXPECT_EQ(static_cast<RWCollectableInt*>(walk.value())->value(), static_cast<RWCollectableInt*>(k)->value() * 10);
  }
  EXPECT_EQ(seen, (std::set<int>{-4, 7, 12, 30}));
}

TEST(RWHashDictionary, DerivedIntegerKeysMatchPlainProbes) {
  // Adds no members of its own, so hashing and comparison come from the integer base. Equality
  // must therefore not demand the same exact class, or the plain probe 4 would miss this key.
  struct RowKey : RWCollectableInt {
    explicit RowKey(int v) : RWCollectableInt(v) {}
  };
  RowKey row(4);
  RWCollectable v;
  RWHashDictionary d;
  d.insertKeyAndValue(&row, &v);
  RWCollectableInt probe(4);
  EXPECT_EQ(d.findValue(&probe), &v);
  // A plain collectable never equals an integer.
  RWCollectable other;
  EXPECT_EQ(d.findValue(&other), nullptr);
  EXPECT_FALSE(probe.isEqual(&other));
}

TEST(RWHashTable, AllowsDuplicatesSetDoesNot) {
  RWCollectableInt a(1), b(1), c(2);
  RWHashTable t;
  t.insert(&a);
  t.insert(&b);
  t.insert(&c);
  EXPECT_EQ(t.entries(), 3u);
  // a and b are different objects with the value 1, so both count as occurrences of a.
  EXPECT_EQ(t.occurrencesOf(&a), 2u);
  EXPECT_EQ(t.insert(nullptr), nullptr);
  RWSet s;
  // A set answers the object it holds: the argument itself if it was added, otherwise the equal
  // one already there. Comparing the two pointers tells a caller whether its object was taken,
  // whereas the dictionaries answer null for a duplicate.
  EXPECT_EQ(s.insert(&a), &a);
  EXPECT_EQ(s.insert(&b), &a);  // the one already present
  EXPECT_EQ(s.entries(), 1u);
  RWCollectableInt probe(1);
  EXPECT_NE(s.find(&probe), nullptr);
  EXPECT_EQ(s.remove(&probe), &a);
  EXPECT_TRUE(s.isEmpty());
}

TEST(RWHashTable, OwnsThroughClearAndDestroyAndIterates) {
  Tracked::deleted = 0;
  RWHashTable t;
  // Plain collectables equal only themselves, so these five are distinct items and five deletions
  // are expected.
  for (int i = 0; i < 5; ++i) t.insert(new Tracked);
  RWHashTableIterator it(t);
  EXPECT_EQ(Walk(it).size(), 5u);
  t.clearAndDestroy();
  EXPECT_EQ(Tracked::deleted, 5);
}

TEST(RWBTreeDictionary, KeepsKeyOrderByValueAndByIdentity) {
  RWBTreeDictionary d;
  RWCollectableInt k5(5), k1(1), k3(3);
  d.insertKeyAndValue(&k5, nullptr);
  d.insertKeyAndValue(&k1, nullptr);
  // The keys arrive as 5, 1, 3 and must be walked as 1, 3, 5. The refused duplicate below must not
  // overwrite this value, which the later lookup with dup confirms.
  d.insertKeyAndValue(&k3, &k1);
  RWCollectableInt dup(3);
  EXPECT_EQ(d.insertKeyAndValue(&dup, nullptr), nullptr);
  RWBTreeDictionaryIterator it(d);
  std::vector<int> order;
  while (RWCollectable* k = it()) order.push_back(static_cast<RWCollectableInt*>(k)->value());
  EXPECT_EQ(order, (std::vector<int>{1, 3, 5}));
  EXPECT_EQ(d.findValue(&dup), &k1);
  EXPECT_EQ(d.remove(&dup), &k3);
  EXPECT_EQ(d.entries(), 2u);

  // Plain collectables (views, for instance) are keys by identity: one entry per object.
  RWCollectable viewA, viewB;
  RWCollectable groupA, groupB;
  RWBTreeDictionary groups;
  EXPECT_EQ(groups.insertKeyAndValue(&viewA, &groupA), &viewA);
  EXPECT_EQ(groups.insertKeyAndValue(&viewB, &groupB), &viewB);
  EXPECT_EQ(groups.insertKeyAndValue(&viewA, &groupB), nullptr);
  EXPECT_EQ(groups.findValue(&viewA), &groupA);
  EXPECT_EQ(groups.findValue(&viewB), &groupB);
  // removeKeyAndValue answers the stored key and passes the value back through this reference, so
  // a caller can release both.
  RWCollectable* v = nullptr;
  EXPECT_EQ(groups.removeKeyAndValue(&viewA, v), &viewA);
  EXPECT_EQ(v, &groupA);
  EXPECT_EQ(groups.findValue(&viewA), nullptr);
}

TEST(RWBTreeDictionary, KeysOfUnrelatedClassesStaySafe) {
  // Integers order by value, plain collectables by address: no consistent order between them.
  std::vector<RWCollectableInt> ints;
  // As 97 is prime and does not divide 7919, the 40 values are all different but arrive out of
  // order: 0, 62, 27 and so on.
  for (int i = 0; i < 40; ++i) ints.emplace_back((i * 7919) % 97);
  std::vector<RWCollectable> plain(40);
  RWBTreeDictionary d;
  for (int i = 0; i < 40; ++i) {
    d.insertKeyAndValue(&ints[static_cast<std::size_t>(i)], nullptr);
    d.insertKeyAndValue(&plain[static_cast<std::size_t>(i)], nullptr);
  }
  std::size_t n = d.entries();
  // Which inserts succeed may depend on the addresses of the plain objects, so only a lower bound
  // is checked. What must hold exactly is that a walk visits as many entries as entries() reports.
  EXPECT_GE(n, 40u);
  RWBTreeDictionaryIterator it(d);
  std::size_t walked = 0;
  while (it()) ++walked;
  EXPECT_EQ(walked, n);
  d.clear();
  EXPECT_EQ(d.entries(), 0u);
}

TEST(RWCollectableInt, ComparesHashesAndCopiesByValue) {
  RWCollectableInt a(-7), b(-7), c(INT32_MAX), d(INT32_MIN);
  EXPECT_TRUE(a.isEqual(&b));
  EXPECT_EQ(a.hash(), b.hash());
  EXPECT_EQ(a.compareTo(&b), 0);
  // A comparison by subtraction would need 4294967295 here, which does not fit in 32 bits and
  // could give the wrong sign.
  EXPECT_GT(c.compareTo(&d), 0);  // no overflow at the extremes
  EXPECT_LT(d.compareTo(&c), 0);
  // copy() makes a new object that the caller deletes, and it keeps both the value and the class
  // id.
  RWCollectable* copy = c.copy();
  EXPECT_TRUE(copy->isEqual(&c));
  EXPECT_EQ(copy->isA(), RW_COLLECTABLEINT_ID);
  delete copy;
  // Passing an argument sets the new value and answers the previous one, so this gives -7 and the
  // next read gives 3.
  EXPECT_EQ(a.value(3), -7);
  EXPECT_EQ(a.value(), 3);
}

TEST(RWCollectable, DefaultsCompareByIdentity) {
  RWCollectable a, b;
  EXPECT_TRUE(a.isEqual(&a));
  EXPECT_FALSE(a.isEqual(&b));
  EXPECT_EQ(a.compareTo(&a), 0);
  // Swapping the operands must flip the sign, and different objects never compare as 0. The tree
  // dictionary relies on this to keep one entry per object.
  EXPECT_EQ(a.compareTo(&b), -b.compareTo(&a));
  EXPECT_NE(a.compareTo(&b), 0);
}

}  // namespace
