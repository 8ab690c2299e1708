// The orbit camera: from the model's bounding sphere and the viewport's yaw, pitch and zoom to the view,
// projection and light of one frame.
#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include "pennet_embeds/render.h"

namespace pennet_embeds::render {

namespace {
constexpr float kSinHalfFov = 0.30070579f;  // sin 17.5°: half of the 35° vertical field of view
constexpr float kCotHalfFov = 3.1715948f;   // cot 17.5°

// max(a, b), taking the other operand when one of them is NaN.
float max_number(float a, float b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::max(a, b);
}
}  // namespace

Sphere bounding_sphere(glm::vec3 bounds_min, glm::vec3 bounds_max) {
  return {(bounds_min + bounds_max) * 0.5f, max_number(glm::length(bounds_max - bounds_min) * 0.5f, 0.001f)};
}

View view_for(const Sphere& sphere, float aspect, const Camera& camera) {
  View v;
  const glm::vec3 c = sphere.centre;
  const float r = sphere.radius;
  const glm::vec3 d(std::sin(camera.yaw) * std::cos(camera.pitch), std::sin(camera.pitch),
                    std::cos(camera.yaw) * std::cos(camera.pitch));
  v.distance = r / kSinHalfFov * camera.zoom;
  v.eye = c + d * v.distance;
  v.near = max_number(v.distance - 1.5f * r, 0.01f * v.distance);
  v.far = v.distance + 1.5f * r;

  // Right-handed, depth 0 at near and 1 at far (the vertex shader maps it to GL's −1..1).
  const float f = kCotHalfFov;
  v.projection =
      glm::mat4(glm::vec4(f / aspect, 0, 0, 0), glm::vec4(0, f, 0, 0), glm::vec4(0, 0, v.far / (v.near - v.far), -1),
                glm::vec4(0, 0, v.near * v.far / (v.near - v.far), 0));

  const glm::vec3 forward = glm::normalize(c - v.eye);
  const glm::vec3 side = glm::normalize(glm::cross(forward, glm::vec3(0, 1, 0)));
  const glm::vec3 up = glm::cross(side, forward);
  // Rows side, up and −forward; GLM is column-major, so each row is spread over the columns.
  v.view = glm::mat4(glm::vec4(side.x, up.x, -forward.x, 0), glm::vec4(side.y, up.y, -forward.y, 0),
                     glm::vec4(side.z, up.z, -forward.z, 0),
                     glm::vec4(-glm::dot(side, v.eye), -glm::dot(up, v.eye), glm::dot(forward, v.eye), 1));

  // The key light sits above and a little to the side of the camera and orbits with it.
  v.light = glm::normalize(d + glm::vec3(0.4f, 1.2f, 0.2f));
  return v;
}

Globals globals_for(const View& view) {
  return {view.projection * view.view, glm::vec4(view.eye, 1.0f), glm::vec4(view.light, 0.0f)};
}

glm::mat4 normal_matrix(const glm::mat4& world) {
  const float det = glm::determinant(world);
  if (det != 0.0f && std::isfinite(det)) {
    const glm::mat4 n = glm::transpose(glm::inverse(world));
    bool finite = true;
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) finite = finite && std::isfinite(n[i][j]);
    }
    if (finite) return n;
  }
  // The cofactor matrix: det × inverse-transpose wherever the inverse exists, and finite everywhere.
  glm::mat4 cofactor(0.0f);
  for (int col = 0; col < 4; ++col) {
    for (int row = 0; row < 4; ++row) {
      glm::mat3 minor;
      for (int c = 0, mc = 0; c < 4; ++c) {
        if (c == col) continue;
        for (int r = 0, mr = 0; r < 4; ++r) {
          if (r == row) continue;
          minor[mc][mr++] = world[c][r];
        }
        ++mc;
      }
      cofactor[col][row] = ((row + col) % 2 == 0 ? 1.0f : -1.0f) * glm::determinant(minor);
    }
  }
  return cofactor;
}

}  // namespace pennet_embeds::render
