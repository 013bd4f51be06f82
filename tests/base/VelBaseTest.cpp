/*
 * Tests the owning object list template, the exception classes, the component class and the HTTP
 * header list declared in VelBase.h. Item counts its live instances in a static counter. The
 * ObjectListTest fixture zeroes that counter before each test and checks it is back at zero
 * afterwards, so every list test also checks how many items were freed. Tests that search a list
 * build it with fill, which adds the items and then calls Sort, because FindObject throws on a
 * list that has not been sorted since its last Add or Insert. HttpHeaderTest rebuilds the same
 * four header lines before each test, so tests that change the header do not affect each other.
 */
#include "VelBase.h"

#include <gtest/gtest.h>

#include <QPointer>

#include <memory>
#include <vector>

namespace {

// An item that counts how many of its kind are alive, so that a test sees
// every free (and a double free shows under the address sanitizer).
struct Item {
  explicit Item(int key, int tag = 0) : Key(key), Tag(tag) { ++Alive; }
  // The copy constructor also counts, so the copies that Assign makes for an owning list show up
  // in Alive.
  Item(const Item& other) : Key(other.Key), Tag(other.Tag) { ++Alive; }
  ~Item() { --Alive; }
  int Key;
  int Tag;
  // Shared by every Item, so it carries over between tests unless SetUp resets it.
  static int Alive;
};
int Item::Alive = 0;

// Three-way comparer of the form FindObject and Sort take: keys 1 and 3 give -1, 3 and 1 give 1,
// and equal keys give 0.
int byKey(const Item* left, const Item* right) {
  if (left->Key < right->Key)
    return -1;
  return left->Key > right->Key ? 1 : 0;
}

class ObjectListTest : public ::testing::Test {
protected:
  void SetUp() override { Item::Alive = 0; }
  // Runs after the test body has returned, so lists declared in the body have already been
  // destroyed and any items they own should be gone.
  void TearDown() override { EXPECT_EQ(Item::Alive, 0) << "an item leaked or was freed twice"; }

  // A sorted list holding items with the given keys, the tag of each being
  // its position in Keys.
  static void fill(TVelObjectList<Item>& list, const std::vector<int>& keys) {
    // The tag records the insertion position, which lets SortKeepsTheOrderOfEqualItems see where
    // each item came from.
    for (size_t i = 0; i < keys.size(); ++i)
      list.Add(new Item(keys[i], static_cast<int>(i)));
    list.Sort(byKey);
  }
};

TEST_F(ObjectListTest, FindObjectBinarySearch) {
  struct Case {
    std::vector<int> keys;
    int key;
    bool nearest;
    int expected;
  };
  // Without nearest, a miss gives -1. With nearest, it gives the index where the key would be
  // inserted: keys {1, 3, 5} and key 4 give 2, and an empty list gives 0. A key that is present
  // gives its own index in both modes.
  const std::vector<Case> cases = {
      {{}, 5, false, -1},
      {{}, 5, true, 0},
      {{1, 2, 2, 2, 3}, 2, false, 1},  // the first of the equal items
      {{2, 2, 2, 2, 2, 2, 2}, 2, false, 0},
      {{1, 1, 2, 3, 3, 3, 3, 3}, 3, false, 3},
      {{1, 3, 5}, 9, true, 3},  // beyond all: the count
      {{1, 3, 5}, 0, true, 0},  // below all
      {{1, 3, 5}, 4, true, 2},
      {{1, 3, 5}, 4, false, -1},
      {{1, 3, 5}, 5, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "keys " << ::testing::PrintToString(c.keys) << " key "
                                      << c.key << " nearest " << c.nearest);
    TVelObjectList<Item> list;
    fill(list, c.keys);
    // The probe is a local Item, so it counts in Alive only until the end of the loop pass.
    const Item probe(c.key);
    EXPECT_EQ(list.FindObject(&probe, byKey, c.nearest), c.expected);
  }
}

// A comparer that answers something other than -1, 0 or 1 counts as "equal".
TEST_F(ObjectListTest, FindObjectTakesOtherComparerResultsAsEqual) {
  TVelObjectList<Item> list;
  fill(list, {10, 20, 30});
  const Item probe(99);
  // Each comparison of 99 against 10, 20 or 30 answers 2 here, so FindObject takes the first item
  // it compares as a match; with three items that is the middle one, index 1.
  const auto scaled = [](const Item* left, const Item* right) { return 2 * byKey(left, right); };
  EXPECT_EQ(list.FindObject(&probe, scaled, false), 1);
}

TEST_F(ObjectListTest, SortedFlagFollowsChanges) {
  TVelObjectList<Item> list;
  const Item probe(2);
  // A new, empty list has never been sorted, so even searching it throws.
  EXPECT_THROW(list.FindObject(&probe, byKey, false), Exception);

  // After Sort the keys are {1, 2, 3}, so the probe's key 2 is at index 1.
  fill(list, {3, 1, 2});
  EXPECT_EQ(list[0]->Key, 1);
  EXPECT_EQ(list.FindObject(&probe, byKey, false), 1);

  // Add clears the sorted flag, so the next FindObject throws until Sort runs again.
  list.Add(new Item(0));
  try {
    list.FindObject(&probe, byKey, false);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Lista de Objetos não foi ordenada por chamada ao método \"Sort\""));
  }
  list.Sort(byKey);
  // The list is now {0, 1, 2, 3}, so key 2 is at index 2.
  EXPECT_EQ(list.FindObject(&probe, byKey, false), 2);

  list.Insert(0, new Item(7));
  EXPECT_FALSE(list.IsSorted());
  list.Sort(byKey);

  // Writing an item in place does not clear the flag, nor does Clear.
  list.SetItem(0, new Item(-1));
  EXPECT_TRUE(list.IsSorted());
  list.Clear();
  EXPECT_TRUE(list.IsSorted());
  // The list is empty but still marked sorted, so FindObject answers instead of throwing.
  EXPECT_EQ(list.FindObject(&probe, byKey, false), -1);
  EXPECT_EQ(list.FindObject(&probe, byKey, true), 0);
}

TEST_F(ObjectListTest, SortKeepsTheOrderOfEqualItems) {
  TVelObjectList<Item> list;
  fill(list, {2, 1, 2, 1, 2});
  std::vector<int> tags;
  for (const Item* item : list)
    tags.push_back(item->Tag);
  // fill tagged keys {2, 1, 2, 1, 2} as 0 to 4. A stable sort puts the 1s (tags 1 and 3) first,
  // then the 2s in their old order (tags 0, 2, 4).
  EXPECT_EQ(tags, (std::vector<int>{1, 3, 0, 2, 4}));
}

TEST_F(ObjectListTest, OwningListFreesRemovedItemsButNotExtractedOnes) {
  // Passing true makes the list own its items and free them.
  auto list = std::make_unique<TVelObjectList<Item>>(true);
  Item* a = new Item(1);
  Item* b = new Item(2);
  Item* c = new Item(3);
  list->Add(a);
  list->Add(b);
  list->Add(c);
  list->Add(new Item(4));

  // Deleting index 0 frees a, so four live items become three.
  list->Delete(0);
  EXPECT_EQ(Item::Alive, 3);
  // With a gone, b is now at index 0. Remove returns that index and frees b.
  EXPECT_EQ(list->Remove(b), 0);
  EXPECT_EQ(Item::Alive, 2);
  // b is no longer in the list, so Remove gives -1 and frees nothing.
  EXPECT_EQ(list->Remove(b), -1);

  // Extract takes c out without freeing it, and the unique_ptr becomes its owner. Only item 4
  // stays in the list.
  std::unique_ptr<Item> extracted(list->Extract(c));
  EXPECT_EQ(extracted.get(), c);
  EXPECT_EQ(list->Count(), 1);
  EXPECT_EQ(list->Extract(c), nullptr);

  list->SetItem(0, new Item(5));  // frees the item it replaces
  EXPECT_EQ(Item::Alive, 2);
  // Destroying the list frees item 5. Only c, held by extracted, is still alive, and it is freed
  // when the test body ends, before TearDown checks the counter.
  list.reset();
  EXPECT_EQ(Item::Alive, 1);
}

TEST_F(ObjectListTest, NonOwningListFreesNothing) {
  std::vector<std::unique_ptr<Item>> items;
  {
    // Passing false makes the list borrow the pointers. The unique_ptrs in items keep ownership,
    // so Delete, SetItem and Clear must free nothing.
    TVelObjectList<Item> list(false);
    for (int key = 0; key < 3; ++key) {
      items.push_back(std::make_unique<Item>(key));
      list.Add(items.back().get());
    }
    list.Delete(0);
    list.SetItem(0, items[0].get());
    list.Clear();
    list.Add(items[2].get());
  }
  EXPECT_EQ(Item::Alive, 3);
}

TEST_F(ObjectListTest, IndexErrors) {
  TVelObjectList<Item> list;
  list.Add(new Item(1));
  struct Case {
    const char* name;
    std::function<void()> call;
    QString message;
  };
  // Items, Delete and SetItem accept indexes 0 to Count-1, while Insert accepts up to Count. With
  // one item, Insert(2) is out of bounds but Insert(1) is allowed.
  const std::vector<Case> cases = {
      {"Items(1)", [&] { list.Items(1); }, QStringLiteral("List index out of bounds (1)")},
      {"Items(-1)", [&] { list.Items(-1); }, QStringLiteral("List index out of bounds (-1)")},
      {"Insert(2)", [&] { list.Insert(2, nullptr); }, QStringLiteral("List index out of bounds (2)")},
      {"Delete(1)", [&] { list.Delete(1); }, QStringLiteral("List index out of bounds (1)")},
      {"SetItem(3)", [&] { list.SetItem(3, nullptr); }, QStringLiteral("List index out of bounds (3)")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      // Each call throws before it changes the list, so the list still holds one item when Insert
      // runs below.
      c.call();
      ADD_FAILURE() << "no exception";
    } catch (const EListError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
  list.Insert(1, new Item(2));  // Count itself is a valid insert position
  EXPECT_EQ(list.Count(), 2);
}

TEST_F(ObjectListTest, AssignToOwningListCopiesTheItems) {
  TVelObjectList<Item> source;
  fill(source, {1, 2});
  // A list built without an argument owns its items, as the Alive count below shows.
  TVelObjectList<Item> target;
  target.Add(new Item(9));
  target.Sort(byKey);

  // Assign frees the item with key 9, copies each source item through Item's copy constructor, and
  // clears the sorted flag. That leaves 2 source items plus 2 copies: 4 alive.
  target.Assign(source);
  EXPECT_FALSE(target.IsSorted());
  ASSERT_EQ(target.Count(), 2);
  EXPECT_EQ(Item::Alive, 4);
  for (int i = 0; i < 2; ++i) {
    EXPECT_NE(target[i], source[i]);
    EXPECT_EQ(target[i]->Key, source[i]->Key);
  }
  // Both lists free their own objects at the end: no double free.
}

TEST_F(ObjectListTest, AssignToNonOwningListSharesTheItems) {
  TVelObjectList<Item> source;
  fill(source, {1, 2});
  TVelObjectList<Item> view(false);
  // A non-owning list copies the pointers, not the items, so Alive stays at 2.
  view.Assign(source);
  ASSERT_EQ(view.Count(), 2);
  EXPECT_EQ(view[0], source[0]);
  EXPECT_EQ(view[1], source[1]);
  EXPECT_EQ(Item::Alive, 2);
}

TEST_F(ObjectListTest, AssignFromAViewOfItsOwnItems) {
  TVelObjectList<Item> owner;
  fill(owner, {1, 2, 3});
  TVelObjectList<Item> view(false);
  view.Assign(owner);

  owner.Assign(view);  // copies are made before the old items are freed
  ASSERT_EQ(owner.Count(), 3);
  EXPECT_EQ(owner[2]->Key, 3);
  // Three live items means the originals were freed and only the copies remain. Reading owner[2]
  // would touch freed memory if the order were the other way round.
  EXPECT_EQ(Item::Alive, 3);
}

TEST_F(ObjectListTest, AssignToItselfChangesNothing) {
  TVelObjectList<Item> list;
  fill(list, {1, 2});
  Item* first = list[0];
  // Assigning a list to itself keeps the same pointers and keeps the sorted flag.
  list.Assign(list);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list[0], first);
  EXPECT_TRUE(list.IsSorted());
}

// Clear is virtual: Assign empties a derived list through its own Clear.
TEST_F(ObjectListTest, AssignClearsThroughTheVirtualClear) {
  struct CountingList : TVelObjectList<Item> {
    int clears = 0;
    void Clear() override {
      ++clears;
      // The base Clear still does the freeing. The override only counts, and Assign must call it
      // exactly once.
      TVelObjectList<Item>::Clear();
    }
  };
  TVelObjectList<Item> source;
  fill(source, {1});
  CountingList list;
  list.Assign(source);
  EXPECT_EQ(list.clears, 1);
}

TEST(ExceptionTest, CarriesItsMessage) {
  const QString message = QStringLiteral("Arquivo não encontrado");
  try {
    // EConvertError is caught as std::exception: what() must give the message as UTF-8, and the
    // object must also be an Exception whose Message() returns the same text.
    throw EConvertError(message);
  } catch (const std::exception& e) {
    EXPECT_EQ(QString::fromUtf8(e.what()), message);
    const auto* plain = dynamic_cast<const Exception*>(&e);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->Message(), message);
  }
}

TEST(VelComponentTest, OwnerFreesTheComponent) {
  auto owner = std::make_unique<QObject>();
  // QPointer becomes null when its object is destroyed, which is how the test sees the owner free
  // the component.
  QPointer<TVelComponent> component = new TVelComponent(owner.get());
  component->setObjectName(QStringLiteral("ETQ"));
  EXPECT_EQ(component->parent(), owner.get());
  EXPECT_EQ(component->AboutVel(), TVelAboutInfo::VelAbout);
  owner.reset();
  EXPECT_TRUE(component.isNull());
}

class HttpHeaderTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Four lines: the third has extra spaces around its value, and the fourth has no colon.
    header << QStringLiteral("Host: example") << QStringLiteral("Content-Type: text/xml")
           << QStringLiteral("X-Blank:  b ") << QStringLiteral("NoColon");
  }
  THttpHeader header;
};

// Matching is a case-sensitive prefix test, so "Content" finds "Content-Type" at index 1. An empty
// name still gives -1, even though every line starts with the empty string.
TEST_F(HttpHeaderTest, GetHeaderIndexIsACaseSensitivePrefixTest) {
  EXPECT_EQ(header.GetHeaderIndex(QStringLiteral("Content")), 1);
  EXPECT_EQ(header.GetHeaderIndex(QStringLiteral("content")), -1);
  EXPECT_EQ(header.GetHeaderIndex(QStringLiteral("Host")), 0);
  EXPECT_EQ(header.GetHeaderIndex(QStringLiteral("Accept")), -1);
  EXPECT_EQ(header.GetHeaderIndex(QString()), -1);
}

TEST_F(HttpHeaderTest, GetHeaderValue) {
  EXPECT_EQ(header.GetHeaderValue(QStringLiteral("Content-Type")), QStringLiteral("text/xml"));
  // The value after the colon is trimmed, so "  b " becomes "b".
  EXPECT_EQ(header.GetHeaderValue(QStringLiteral("X-Blank")), QStringLiteral("b"));
  EXPECT_EQ(header.GetHeaderValue(QStringLiteral("Accept")), QString());
  // The index overload returns an empty string, and does not throw, for a line without a colon and
  // for indexes outside 0 to size-1.
  EXPECT_EQ(header.GetHeaderValue(3), QString());  // no colon
  EXPECT_EQ(header.GetHeaderValue(-1), QString());
  EXPECT_EQ(header.GetHeaderValue(4), QString());
}

TEST_F(HttpHeaderTest, AddHeaderReplacesInPlaceOrAppends) {
  // An existing header is rewritten as "Name: value" at its own index, so the size stays at 4.
  EXPECT_EQ(header.AddHeader(QStringLiteral("Content-Type"), QStringLiteral("text/plain")), 1);
  EXPECT_EQ(header.at(1), QStringLiteral("Content-Type: text/plain"));
  EXPECT_EQ(header.size(), 4);

  // A new header goes at the end, and AddHeader returns its index, which is the old size.
  EXPECT_EQ(header.AddHeader(QStringLiteral("Accept"), QStringLiteral("*/*")), 4);
  EXPECT_EQ(header.at(4), QStringLiteral("Accept: */*"));
  EXPECT_EQ(header.GetHeaderValue(QStringLiteral("Accept")), QStringLiteral("*/*"));
}

}  // namespace
