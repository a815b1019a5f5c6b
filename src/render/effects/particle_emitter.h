#pragma once
// Sparks and blood: point particles thrown out in a cone, falling under gravity and
// fading between two colours, optionally hitting a floor, drawn as additive quads that
// face the camera. Every emitter draws from one shared pseudo-random sequence, which the
// stage seeds when it loads, so that a replay makes the same particles.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/core/math.h"
#include "render/world/classic_material.h"
#include "render/world/render_world.h"

namespace vorn::gl {
class Texture;
}

namespace vorn::render {

// Sets the shared sequence's seed (1 when the process starts).
void seedParticles(int seed);
// The next value of the shared sequence, 0 to 32767.
int nextParticleRandom();

struct Particle {
    bool fading = false; // in its fade rather than its lifetime
    Vec3 position;
    Vec3 velocity;
    Vec3 origin;  // where it was born
    Vec3 colourA; // the colours it blends between, A at life 1
    Vec3 colourB;
    Vec3 colour;    // current
    float life = 1; // 1 falling to 0 within each phase
    uint32_t serial = 0;
    bool fadeRequested = false;
    bool continuous = false; // born by continuous emission rather than a burst
};

class ParticleEmitter {
public:
    static constexpr int kSpark = 0;
    static constexpr int kBlood = 1;
    static constexpr int kNoCollision = 0;
    static constexpr int kElastic = 1;
    static constexpr int kInelastic = 2;
    static constexpr int kMaxParticles = 800; // for spawning; splashes may go beyond
    // The floor height under a particle moving from `from` to `to`, or -infinity where
    // there is none (it falls past an edge).
    using FloorCallback = std::function<float(const Vec3& origin, const Vec3& from, const Vec3& to, float floor)>;

    ParticleEmitter();
    static std::unique_ptr<ParticleEmitter> create();

    void configure(int type, float size, const Vec3& position, const Vec3& velocity, float cone, float rate);
    void setVelocity(const Vec3& v);
    void setPosition(const Vec3& p) { position = p; }
    void setFloor(float y) { floor = y; }
    void setMode(int m) { mode = m; }
    void setCallback(FloorCallback callback) { floorCallback = std::move(callback); }
    void setLifetime(float seconds);
    void setFadeTime(float seconds);
    void setStartColour(uint32_t rgb);
    void setEndColour(uint32_t rgb);
    // textures[0] draws sparks, textures[1] blood; missing entries are null.
    void setTextures(gl::Texture* const* list, int count);
    void start() { emitting = true; }
    void stop() { emitting = false; }
    void burst(int n);
    int count() const { return int(particles.size()); }
    uint32_t nextSerial() const { return serial; }
    // Marks every particle from that serial on (a blow's blood, made after reading
    // nextSerial) to fade.
    void fadeFrom(uint32_t s);
    void update(float dt);
    void draw(RenderWorld& world);

    int type = kSpark;
    float floor = 0;
    Vec3 position;
    Vec3 direction;
    Mat4 basis; // takes local +Z to direction
    float speed = 5;
    float cone = 0.5235987f; // the angle from direction is a uniform share of pi x cone
    float rate = 20;         // particles a second while emitting
    float lifetime = 0.5f, inverseLifetime = 2;
    float fadeTime = 0.2f, inverseFadeTime = 5;
    int mode = kNoCollision;
    Vec3 startColour{1, 1, 0.1f};
    Vec3 endColour{1, 0, 0};
    bool emitting = false;
    float size = 0.05f;  // half the side of a quad
    float carry = 0;     // the particle fraction left from the last update
    uint32_t serial = 1; // of the next particle
    std::vector<Particle> particles;
    std::array<gl::Texture*, 3> textures{};
    FloorCallback floorCallback;
    ClassicMaterial sparkMaterial = ClassicMaterial::particlesAdditive();
    ClassicMaterial bloodMaterial = ClassicMaterial::particlesAdditive();
    std::vector<DynamicVertex> vertices; // of the last draw
    std::vector<uint16_t> quadIndices;   // 800 quads

private:
    void spawn(bool continuous);
    bool stepParticle(Particle& p, float dt);
    void splash(const Particle& p, float s, bool vertical);
    void addQuad(const Vec3& centre, uint32_t colour, const Vec3& right, const Vec3& up);
};

} // namespace vorn::render
