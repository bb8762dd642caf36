/*
 * Draws physics worlds and single bodies with the 2D drawing functions. PhysicsWorld::DrawDebug
 * sets the renderer's flags and lets the library walk the world, calling back the Draw methods,
 * which pick a colour and convert metres to pixels. PhysicsBody::DrawDebug goes its own way: it
 * walks one body's fixtures and joints, takes the conversion factor from its caller and leaves the
 * draw colour as it is.
 */
#include "draw/colour.h"
#include "draw/draw2d.h"
#include "draw/draw_state.h"
#include "physics/physics.h"

namespace {

// The world's scale is metres per pixel, so its reciprocal turns metres into pixels: 0.1 gives 10
// pixels per metre.
float invScale(const PhysicsWorld* w) {
  return 1.0f / w->scale;
}

}  // namespace

int32_t CPhysicsDebugRender::PackColour(const b2Color& c) {
  auto byte = [](float v) { return static_cast<int32_t>(v * 256.0f) & 0xFF; };
  return Colour_PackRGB(byte(c.r), byte(c.g), byte(c.b));
}

void CPhysicsDebugRender::DrawPolygon(const b2Vec2* v, int32 n, const b2Color& colour) {
  DrawState_SetColour(PackColour(colour));
  const float k = invScale(world_);
  for (int32 i = 0; i < n; ++i) {
    const b2Vec2& a = v[i];
    // The modulo closes the outline: with n = 4, the last pass joins vertex 3 to vertex 0.
    const b2Vec2& b = v[(i + 1) % n];
    Draw2D_Line(a.x * k, a.y * k, b.x * k, b.y * k);
  }
}

void CPhysicsDebugRender::DrawSolidPolygon(const b2Vec2* v, int32 n, const b2Color& colour) {
  DrawState_SetColour(PackColour(colour));
  const float k = invScale(world_);
  // A fan around vertex 0, which is enough because the library's polygons are convex. Four
  // vertices give triangles 0-1-2 and 0-2-3; fewer than three give none.
  for (int32 i = 1; i + 1 < n; ++i)
    Draw2D_Triangle(v[0].x * k, v[0].y * k, v[i].x * k, v[i].y * k, v[i + 1].x * k, v[i + 1].y * k, false);
}

void CPhysicsDebugRender::DrawCircle(const b2Vec2& c, float r, const b2Color& colour) {
  DrawState_SetColour(PackColour(colour));
  const float k = invScale(world_);
  Draw2D_Ellipse((c.x - r) * k, (c.y - r) * k, (c.x + r) * k, (c.y + r) * k, true);
}

// The axis argument is ignored, so a filled circle does not show its rotation.
void CPhysicsDebugRender::DrawSolidCircle(const b2Vec2& c, float r, const b2Vec2&, const b2Color& colour) {
  DrawState_SetColour(PackColour(colour));
  const float k = invScale(world_);
  Draw2D_Ellipse((c.x - r) * k, (c.y - r) * k, (c.x + r) * k, (c.y + r) * k, false);
}

void CPhysicsDebugRender::DrawParticles(const b2Vec2* centres, float r, const ParticleColour* colours, int32_t n) {
  const float k = invScale(world_);
  for (int32_t i = 0; i < n; ++i) {
    // Without a colour array the particles take whatever draw colour is already set.
    if (colours) DrawState_SetColour(Colour_PackRGB(colours[i].r, colours[i].g, colours[i].b));
    const b2Vec2& c = centres[i];
    Draw2D_Ellipse((c.x - r) * k, (c.y - r) * k, (c.x + r) * k, (c.y + r) * k, true);
  }
}

void CPhysicsDebugRender::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) {
  DrawState_SetColour(PackColour(colour));
  const float k = invScale(world_);
  Draw2D_Line(p1.x * k, p1.y * k, p2.x * k, p2.y * k);
}

void CPhysicsDebugRender::DrawTransform(const b2Transform& xf) {
  const float k = invScale(world_);
  const b2Vec2 p = xf.p;
  // The axes are 0.4 metres long, so their length on screen follows the world's scale.
  const b2Vec2 px = p + 0.4f * xf.q.GetXAxis();
  const b2Vec2 py = p + 0.4f * xf.q.GetYAxis();
  DrawState_SetColour(255);
  Draw2D_Line(p.x * k, p.y * k, px.x * k, px.y * k);
  DrawState_SetColour(0xFF0000);
  Draw2D_Line(p.x * k, p.y * k, py.x * k, py.y * k);
}

// The library's point method has no use here.
void CPhysicsDebugRender::DrawPoint(const b2Vec2&, float, const b2Color&) {}

// The caller's bits are translated one by one because they differ from the library's. For example,
// 12 (4 + 8) asks for centres of mass and bounding boxes, which the library numbers 16 and 4. Bits
// not listed are ignored.
void PhysicsWorld::DrawDebug(uint32_t flags) {
  uint32 f = 0;
  if (flags & 1) f |= b2Draw::e_shapeBit;
  if (flags & 2) f |= b2Draw::e_jointBit;
  if (flags & 4) f |= b2Draw::e_centerOfMassBit;
  if (flags & 8) f |= b2Draw::e_aabbBit;
  if (flags & 64) f |= b2Draw::e_pairBit;
  debugRender->SetFlags(f);
  world->DebugDraw();
  // The renderer keeps its flags between calls; zero leaves it drawing nothing until the next
  // request.
  debugRender->SetFlags(0);
}

void PhysicsBody::DrawDebug(float k) const {
  if (!body) return;
  const b2Vec2 p = body->GetPosition();
  const b2Rot q(body->GetAngle());
  for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
    const b2Shape* s = f->GetShape();
    if (s->GetType() == b2Shape::e_circle) {
      const float r = s->m_radius;
      Draw2D_Ellipse((p.x - r) * k, (p.y - r) * k, (p.x + r) * k, (p.y + r) * k, true);
    } else if (s->GetType() == b2Shape::e_polygon) {
      const auto* poly = static_cast<const b2PolygonShape*>(s);
      for (int32 i = 0; i < poly->m_count; ++i) {
        // Vertices are stored relative to the body: rotate first, then move to its position.
        const b2Vec2 a = b2Mul(q, poly->m_vertices[i]) + p;
        const b2Vec2 b = b2Mul(q, poly->m_vertices[(i + 1) % poly->m_count]) + p;
        Draw2D_Line(a.x * k, a.y * k, b.x * k, b.y * k);
      }
    }
  }
  for (const b2JointEdge* e = body->GetJointList(); e; e = e->next) {
    b2Joint* j = e->joint;
    const PhysicsJoint* pj = PhysicsJoint_FindByLibraryJoint(j);
    // The record's kind comes first because it is finer than the library's type: a rope is a
    // distance joint underneath, yet must not be drawn as one.
    const int32_t kind = pj ? pj->kind : j->GetType();
    const b2Vec2 a = j->GetAnchorA(), b = j->GetAnchorB();
    switch (kind) {
      case kJointRevolute: {
        // The cross is sized in pixels after conversion, so it stays 4 pixels wide at any scale.
        const float ax = a.x * k, ay = a.y * k;
        Draw2D_Line(ax - 2, ay - 2, ax + 2, ay + 2);
        Draw2D_Line(ax - 2, ay + 2, ax + 2, ay - 2);
        break;
      }
      case kJointPrismatic: Draw2D_Line(a.x * k, a.y * k, p.x * k, p.y * k); break;
      case kJointDistance: Draw2D_Line(a.x * k, a.y * k, b.x * k, b.y * k); break;
      case kJointPulley: {
        auto* pu = static_cast<b2PulleyJoint*>(j);
        const b2Vec2 ga = pu->GetGroundAnchorA(), gb = pu->GetGroundAnchorB();
        // Just this body's side of the pulley is drawn, plus the line between the ground anchors;
        // the other side appears when the other body is drawn.
        const bool isA = j->GetBodyA() == body;
        const b2Vec2 own = isA ? a : b, ground = isA ? ga : gb;
        Draw2D_Line(own.x * k, own.y * k, ground.x * k, ground.y * k);
        Draw2D_Line(ga.x * k, ga.y * k, gb.x * k, gb.y * k);
        break;
      }
      default: break;
    }
  }
}
