/*
 * Walks the members of one object as a small state machine: phase says which group is being read
 * and counter is the position in it. NextKey pulls raw pairs from NextRaw, drops the filtered ones
 * and, when walking prototypes, hands over to a child iterator for the next object of the chain.
 * InitWithMask must run first, and walkPrototypes, showInternal and origin are set after it
 * because it resets them.
 */
#include "jslib/js_enum.h"

#include <cstdio>
#include <cstring>

#include "core/object.h"
#include "core/property_map.h"
#include "core/value_ops.h"
#include "jslib/js_object.h"
#include "script/variable_names.h"

void PropertyIterator::InitWithMask(VXObjectBase* o, int32_t m) {
  object = o;
  mask = m;
  phase = 0;
  counter = 0;
  walkPrototypes = false;
  showInternal = false;
  origin = nullptr;
  child.reset();
  if (o == nullptr || o->propertyMap == nullptr) phase = JS_ElementStore(o) != nullptr ? 1 : 2;
}

void PropertyIterator::NextRaw(RValue* name, RValue* member) {
  *name = RValue_Unset();
  if (phase == 0) {
    PropertyMap* map = object->propertyMap;
    // counter is the map index to look at next.
    while (map != nullptr && counter < map->capacity) {
      const PropertyMap::Entry& e = map->entries[counter++];
      if (e.hash <= 0) continue;
      RValue_InitCString(name, VarName_NameOf(nullptr, -1, e.key));
      *member = *e.cell;
      return;
    }
    phase = JS_ElementStore(object) != nullptr ? 1 : 2;
    counter = 0;
  }
  if (phase == 1) {
    VXObjectBase* store = JS_ElementStore(object);
    if (store != nullptr && counter < store->slotCount) {
      char digits[16];
      std::snprintf(digits, sizeof digits, "%d", counter);
      RValue_InitCString(name, digits);
      *member = store->slots[counter++];
      // Finishing with the last element avoids an extra empty round: with 3 slots, index 2 raises
      // counter to 3 and ends the walk.
      if (counter >= store->slotCount) phase = 2;
      return;
    }
    // member stays as the caller set it; NextKey passes an unset one, so this empty name is
    // filtered out.
    RValue_InitCString(name, "");
    phase = 2;
  }
}

bool PropertyIterator::NextKey(RValue* out) {
  while (phase != 2) {
    RValue name, member = RValue_Unset();
    NextRaw(&name, &member);
    // NextRaw gives an unset name when the named members run out and no elements follow.
    if (name.Kind() != VALUE_STRING) continue;
    const char* text = RValue_StringText(&name);
    const bool skip = (!showInternal && std::strlen(text) > 2 && text[0] == '[' && text[1] == '[') ||
                      (mask != 0 && (member.flags & uint32_t(mask)) == 0) || member.Kind() == VALUE_UNSET;
    if (skip) {
      RValue_Release(&name);
      continue;
    }
    if (origin == nullptr) {
      *out = name;
      return true;
    }
    // Reported only when no nearer object of the chain has the name: the first object from the
    // origin that answers for it must be this one (equal values on two levels do not count).
    VXObjectBase* owner = nullptr;
    int depth = 0;
    // The depth bound ends the search on a cyclic prototype chain.
    for (VXObjectBase* o = origin; o != nullptr && depth < 4096; o = o->prototype, ++depth) {
      RValue own;
      JS_GetOwn(o, &own, text);
      if (own.Kind() != VALUE_UNSET) {
        owner = o;
        break;
      }
    }
    if (owner == object) {
      *out = name;
      return true;
    }
    RValue_Release(&name);
  }
  if (!walkPrototypes) return false;
  if (!child) {
    if (object == nullptr || object->prototype == nullptr) return false;
    child = std::make_unique<PropertyIterator>();
    child->InitWithMask(object->prototype, mask);
    child->walkPrototypes = true;
    child->showInternal = showInternal;
    // The whole chain shares the first object as origin, so names are checked against all nearer
    // levels.
    child->origin = origin != nullptr ? origin : object;
  }
  if (child->NextKey(out)) return true;
  child.reset();
  return false;
}
