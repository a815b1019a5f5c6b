#include "shaders/surface_normal.h"

namespace vorn::shaders {

// A normal goes through the inverse transpose of the map that carries the surface, not the
// map itself: under a stretch along one axis the two differ, and a map that flattens an axis
// (a decal or a shadow plane scaled to nothing in height, a node that its animation grows
// from nothing) has no inverse at all. The cofactor matrix is that inverse transpose times
// the determinant, and is defined everywhere: a face lying in the flattened plane keeps its
// normal, a face folded into a line gets none (and covers no pixel). Turned by the
// determinant's sign, so that a mirroring map gives the inverse transpose's direction.
const char* const kSurfaceNormal = R"(
vec3 surfaceNormal(mat3 m, vec3 n) {
    mat3 cofactors = mat3(cross(m[1], m[2]), cross(m[2], m[0]), cross(m[0], m[1]));
    vec3 w = cofactors * n;
    if (dot(m[0], cofactors[0]) < 0.0) w = -w;
    float l = length(w);
    return l > 0.0 ? w / l : vec3(0.0);
}
)";

} // namespace vorn::shaders
