/*
 * Checks how objects get registry indices, how members are added, inherited, cloned and queried,
 * and what freeing an object does to its pool, its map and its weak references. Most tests use the
 * collector fixture: they build structs, change them through the member functions and then read
 * the raw cells, slots and map fields. The two registry tests stand outside the fixture because
 * they need an empty registry. They install the name hooks themselves and skip when earlier tests
 * still occupy it.
 */
#include "core/object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "core/weak_ref.h"
#include "gc_fixture.h"

namespace {

using gctest::GCTest;
using gctest::Member;
using gctest::NewStruct;

TEST(ObjectRegistryTest, FirstObjectsAfterStartGetIndicesFromZero) {
  // Indices count from zero only if nothing has used the registry in this process, so the test
  // gives way when run after others.
  if (ObjectRegistry.objects != nullptr) GTEST_SKIP() << "the registry was used before this test";
  gctest::InstallNameHooks();
  std::vector<VXObjectBase*> objs;
  for (int i = 0; i < 4; ++i) objs.push_back(NewStruct());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(objs[i]->registryIndex, i);
  EXPECT_EQ(ObjectRegistry.capacity, 128);
  for (VXObjectBase* o : objs) VXObjectBase::FreeNow(o, false);
  GC_CollectAll();
  VXObjectBase::FreeAllPools();
}

using ObjectTest = GCTest;

TEST_F(ObjectTest, RegistryReusesFreedIndicesAndGrowsByHalf) {
  VXObjectBase* a = NewStruct();
  VXObjectBase* b = NewStruct();
  const int freed = a->registryIndex;
  VXObjectBase::FreeNow(a, false);
  EXPECT_EQ(ObjectRegistry.objects[freed], nullptr);
  VXObjectBase* c = NewStruct();
  EXPECT_EQ(c->registryIndex, freed);

  const int32_t capacity = ObjectRegistry.capacity;
  std::set<int> indices{b->registryIndex, c->registryIndex, root->registryIndex};
  std::vector<VXObjectBase*> many;
  // The loop ends one object past the old capacity, which forces a single growth by half, for
  // example from 128 to 192.
  while (ObjectRegistry.count <= capacity) {
    many.push_back(NewStruct());
    EXPECT_TRUE(indices.insert(many.back()->registryIndex).second) << "index handed out twice";
  }
  EXPECT_EQ(ObjectRegistry.capacity, capacity * 3 / 2);
  // Growing must keep each object in the slot its registryIndex names.
  for (VXObjectBase* o : many) EXPECT_EQ(ObjectRegistry.objects[o->registryIndex], o);
}

TEST_F(ObjectTest, PrototypeMembersAreReadThroughButCopiedForOwnWrites) {
  VXObjectBase* proto = NewStruct();
  VXObjectBase* obj = NewStruct();
  obj->SetPrototype(proto);
  proto->AddString("greeting", "hello", 7);
  const int32_t id = gctest::FindSlot(nullptr, "greeting");

  // The result is the prototype's own cell, not a copy, so writing through it would change the
  // value for everything that shares the prototype.
  RValue* shared = obj->FindOrCreateMember(id);
  EXPECT_EQ(shared, Member(proto, "greeting"));
  EXPECT_EQ(obj->FindMemberById(id), nullptr) << "no own member for a read";

  // Asking for an own member first copies the inherited value into a new cell on obj, so a later
  // write stays off the prototype.
  RValue* own = obj->FindOrCreateOwnMember(id);
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, shared);
  EXPECT_EQ(obj->FindMemberById(id), own);
  EXPECT_STREQ(RValue_StringText(own), "hello");
  EXPECT_EQ(own->str, shared->str) << "the copy shares the string record";
  // The two holders are the prototype's cell and the copy in obj.
  EXPECT_EQ(RValue_StringHolders(own->str), 2);

  // The immediate prototype only.
  VXObjectBase* child = NewStruct();
  child->SetPrototype(obj);
  proto->AddReal("deep", 1.0, 0);
  // The member sits two steps up, from child to obj to proto, so it is not found and child gets a
  // fresh unset cell.
  RValue* fresh = child->FindOrCreateMember(gctest::FindSlot(nullptr, "deep"));
  EXPECT_NE(fresh, Member(proto, "deep"));
  EXPECT_EQ(fresh->Kind(), VALUE_UNSET);
}

TEST_F(ObjectTest, AddFamilyStoresKindsAndAttributes) {
  VXObjectBase* obj = NewStruct();
  VXObjectBase* other = NewStruct();
  int marker = 0;
  obj->AddString("s", "text", 1);
  obj->AddInt("i", 42, 2);
  obj->AddReal("r", 2.5, 4);
  obj->AddBool("b", true, 3);
  obj->AddPtr("p", &marker, 5);
  obj->AddObject("o", other, 6);
  obj->AddRValue("v", RValue_Int64(-7), 7);
  struct Expect {
    const char* name;
    uint32_t kind;
    uint32_t flags;
  };
  // Every member has a different flags value, so attributes that got mixed up would show. AddInt
  // stores a real, not an integer; the int64 kind comes in only through AddRValue.
  const Expect expected[] = {{"s", VALUE_STRING, 1}, {"i", VALUE_REAL, 2}, {"r", VALUE_REAL, 4},
                             {"b", VALUE_BOOL, 3},   {"p", VALUE_PTR, 5},  {"o", VALUE_OBJECT, 6},
                             {"v", VALUE_INT64, 7}};
  for (const Expect& e : expected) {
    RValue* cell = Member(obj, e.name);
    ASSERT_NE(cell, nullptr) << e.name;
    EXPECT_EQ(cell->Kind(), e.kind) << e.name;
    EXPECT_EQ(cell->flags, e.flags) << e.name;
  }
  EXPECT_EQ(Member(obj, "i")->real, 42.0);
  // A bool keeps its value in the real field, as 1.0 for true.
  EXPECT_EQ(Member(obj, "b")->real, 1.0);
  EXPECT_EQ(Member(obj, "p")->ptr, &marker);
  EXPECT_EQ(Member(obj, "o")->obj, other);
  EXPECT_EQ(Member(obj, "v")->i64, -7);

  // Overwriting releases the old value; re-adding a member's own value keeps it alive.
  obj->AddRValue("s", *Member(obj, "s"), 1);
  EXPECT_STREQ(RValue_StringText(Member(obj, "s")), "text");
  // The cell was the string's only holder, so letting go of the old value before holding the new
  // one would have freed the text being stored.
  EXPECT_EQ(RValue_StringHolders(Member(obj, "s")->str), 1);
}

TEST_F(ObjectTest, NonExtensibleObjectsIgnoreTheAddFamily) {
  VXObjectBase* obj = NewStruct();
  obj->flags &= ~static_cast<uint32_t>(OBJ_EXTENSIBLE);
  obj->AddReal("x", 1.0, 0);
  obj->AddString("y", "t", 0);
  // The adds are dropped without an error, and not even an empty map is made.
  EXPECT_EQ(obj->propertyMap, nullptr);
}

TEST_F(ObjectTest, MemberQueriesByName) {
  VXObjectBase* proto = NewStruct();
  VXObjectBase* obj = NewStruct();
  obj->SetPrototype(proto);
  proto->AddReal("inherited", 1.0, 0);
  obj->AddReal("own", 2.0, 0);
  EXPECT_FALSE(obj->HasMember("never-named-anywhere"));
  EXPECT_FALSE(obj->MemberExists("never-named-anywhere"));
  // The name has no id yet, so FindMember gives null instead of creating a member. For a name
  // already known it does create one, as shown below.
  EXPECT_EQ(obj->FindMember("never-named-anywhere"), nullptr);
  EXPECT_TRUE(gctest::Names().count("never-named-anywhere") == 0) << "lookups must not add names";

  EXPECT_TRUE(obj->HasMember("own"));
  EXPECT_FALSE(obj->HasMember("inherited"));
  EXPECT_TRUE(obj->MemberExists("own"));
  // MemberExists also looks at the prototype, while HasMember counts only the object's own set
  // members.
  EXPECT_TRUE(obj->MemberExists("inherited"));

  // A known name creates an unset own member, which HasMember does not count.
  RValue* cell = obj->FindMember("inherited");
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->Kind(), VALUE_UNSET);
  EXPECT_FALSE(obj->HasMember("inherited"));
}

TEST_F(ObjectTest, PooledStructComesBackClean) {
  VXObjectBase* obj = NewStruct();
  obj->className = "Thing";
  obj->SetPrototype(NewStruct());
  obj->AddString("a", "x", 0);
  obj->flags |= OBJ_CLASS_NAME_SET;
  VXObjectBase::FreeNow(obj, false);
  // A freed struct goes back to its pool and its memory stays, which is why obj can still be read
  // here. It becomes the pool head, so the next NewStruct returns the same address.
  EXPECT_EQ(obj->registryIndex, -1);
  EXPECT_EQ(ObjectPool_Head(OBJECT_KIND_STRUCT), obj);

  VXObjectBase* again = NewStruct();
  EXPECT_EQ(again, obj);
  EXPECT_EQ(again->className, nullptr);
  EXPECT_EQ(again->prototype, nullptr);
  // Only the extensible flag is left, so the class name flag set above does not leak into the next
  // user of the struct.
  EXPECT_EQ(again->flags, static_cast<uint32_t>(OBJ_EXTENSIBLE));
  EXPECT_EQ(again->propertyMap, nullptr);
  EXPECT_TRUE(gctest::IsRegistered(again));
  again->AddReal("b", 1.0, 0);
  ASSERT_NE(again->propertyMap, nullptr);
  EXPECT_EQ(again->propertyMap->capacity, 8);
}

TEST_F(ObjectTest, KeepSmallMapLeavesAnEmptyMapOfEightOnly) {
  VXObjectBase* small = NewStruct();
  small->AddReal("a", 1.0, 0);
  PropertyMap* kept = small->propertyMap;
  // Passing true asks to keep the map with the pooled struct. It is kept only at its first
  // capacity of 8, and emptied so that no old member comes back.
  VXObjectBase::FreeNow(small, true);
  EXPECT_EQ(small->propertyMap, kept);
  EXPECT_EQ(kept->count, 0);

  VXObjectBase* big = NewStruct();
  // Ten members outgrow the first map, since the sixth insert already takes the capacity from 8 to
  // 16.
  for (int i = 0; i < 10; ++i) big->AddReal(("m" + std::to_string(i)).c_str(), i, 0);
  EXPECT_GT(big->propertyMap->capacity, 8);
  VXObjectBase::FreeNow(big, true);
  EXPECT_EQ(big->propertyMap, nullptr);
}

TEST_F(ObjectTest, ClonePropertyMapCopiesIntoNewCells) {
  VXObjectBase* src = NewStruct();
  VXObjectBase* dst = NewStruct();
  VXObjectBase* held = NewStruct();
  src->AddString("s", "shared", 0);
  src->AddObject("o", held, 0);
  dst->AddReal("old", 1.0, 0);
  // The clone replaces the target's map and does not merge into it: "old" is gone and the count is
  // 2, not 3.
  VXObjectBase::ClonePropertyMap(dst, src);
  EXPECT_EQ(dst->propertyMap->count, 2);
  EXPECT_EQ(dst->propertyMap->capacity, 8);
  // The cells are separate, so setting a member on one object leaves the other alone, while the
  // string record behind them is shared.
  EXPECT_NE(Member(dst, "s"), Member(src, "s"));
  EXPECT_EQ(Member(dst, "s")->str, Member(src, "s")->str);
  EXPECT_EQ(Member(dst, "o")->obj, held);
  EXPECT_EQ(Member(dst, "old"), nullptr);
}

TEST_F(ObjectTest, FreeingATargetClearsEveryWeakReference) {
  VXObjectBase* target = NewStruct();
  CWeakRef* a = WeakRef_Create(target);
  CWeakRef* b = WeakRef_Create(target);
  EXPECT_EQ(target->weakRefCount, 2u);
  EXPECT_STREQ(a->className, "WeakRef");
  VXObjectBase::FreeNow(target, false);
  EXPECT_EQ(a->target, nullptr);
  EXPECT_EQ(b->target, nullptr);

  RValue out = RValue_Unset();
  RValue noIndex = RValue_Int64(ARRAY_INDEX_NONE);
  // A reference whose target is gone still gives a result: a pointer value holding null, not an
  // unset one.
  CWeakRef_RefGetter(out, a, a, 1, &noIndex);
  EXPECT_EQ(out.Kind(), VALUE_PTR);
  EXPECT_EQ(out.ptr, nullptr);
}

TEST_F(ObjectTest, AWeakReferenceFreedFirstLeavesItsTargetsList) {
  VXObjectBase* target = NewStruct();
  gctest::Store(root, "target", target);
  CWeakRef* a = WeakRef_Create(target);
  CWeakRef* b = WeakRef_Create(target);
  VXObjectBase::FreeNow(a, false);
  ASSERT_EQ(target->weakRefCount, 1u);
  // The list closes the gap left at its front, so b is now the first entry.
  EXPECT_EQ(target->weakRefs[0], b);
  // Freeing the target now must not touch the freed weak reference (AddressSanitizer watches).
  VXObjectBase::FreeNow(target, false);
  EXPECT_EQ(b->target, nullptr);
  // root still holds the address of the freed target, so the member has to go before anything
  // walks root's members again.
  gctest::Drop(root, "target");
}

}  // namespace

namespace {

TEST(ObjectRegistryTest, AFreedRegistryStartsAgainFromIndexZero) {
  gctest::InstallNameHooks();
  GC_CollectAll();
  if (ObjectRegistry.count != 0) GTEST_SKIP() << "objects of earlier tests are still registered";
  GC_FreeProcessState();
  // Without a registry the next struct has to build a new one, which restarts the indices at 0 and
  // the capacity at 128.
  ObjectRegistry_Free();
  VXObjectBase* first = NewStruct();
  VXObjectBase* second = NewStruct();
  EXPECT_EQ(first->registryIndex, 0);
  EXPECT_EQ(second->registryIndex, 1);
  EXPECT_EQ(ObjectRegistry.capacity, 128);
  // Nothing refers to the two structs, so a full collection must empty the registry.
  GC_CollectAll();
  EXPECT_EQ(ObjectRegistry.count, 0);
  VXObjectBase::FreeAllPools();
  MemberCell_FreeAll();
}

}  // namespace
