// Chains that stop shapes from either side. The library's chain segments are one-sided: a shape
// meets one only from its right-hand side, so a chain whose points run the other way lets
// bodies fall through. Chain contacts are evaluated here against each segment as a two-sided
// edge, as separate edge fixtures would be.
#include <box2d/b2_block_allocator.h>
#include <box2d/box2d.h>

#include <new>

#include "physics/physics.h"

namespace {

template <bool Circle>
class TwoSidedChainContact : public b2Contact {
 public:
  TwoSidedChainContact(b2Fixture* a, int32 ia, b2Fixture* b, int32 ib) : b2Contact(a, ia, b, ib) {}

  static b2Contact* Create(b2Fixture* a, int32 ia, b2Fixture* b, int32 ib, b2BlockAllocator* allocator) {
    void* mem = allocator->Allocate(sizeof(TwoSidedChainContact));
    return new (mem) TwoSidedChainContact(a, ia, b, ib);
  }
  static void Destroy(b2Contact* contact, b2BlockAllocator* allocator) {
    static_cast<TwoSidedChainContact*>(contact)->~TwoSidedChainContact();
    allocator->Free(contact, sizeof(TwoSidedChainContact));
  }

  void Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB) override {
    b2EdgeShape edge;
    static_cast<const b2ChainShape*>(m_fixtureA->GetShape())->GetChildEdge(&edge, m_indexA);
    edge.m_oneSided = false;
    if constexpr (Circle)
      b2CollideEdgeAndCircle(manifold, &edge, xfA, static_cast<const b2CircleShape*>(m_fixtureB->GetShape()), xfB);
    else
      b2CollideEdgeAndPolygon(manifold, &edge, xfA, static_cast<const b2PolygonShape*>(m_fixtureB->GetShape()), xfB);
  }

  static void Register() {
    // The library fills its table on the first contact; filling it first keeps ours in place.
    if (!s_initialized) {
      InitializeRegisters();
      s_initialized = true;
    }
    AddType(Create, Destroy, b2Shape::e_chain, Circle ? b2Shape::e_circle : b2Shape::e_polygon);
  }
};

}  // namespace

void Physics_InstallChainContacts() {
  // Once, before any contact exists: a contact is destroyed by the kind that made it.
  static const bool installed = [] {
    TwoSidedChainContact<true>::Register();
    TwoSidedChainContact<false>::Register();
    return true;
  }();
  (void)installed;
}
