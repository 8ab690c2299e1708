/*
 * Holds the GLSL 3.30 source of the 3D shader and builds the GL program from it. Both stages start
 * with the same uniform block text, so they agree on its layout. pbr_lite_program() builds through
 * the device's cache, ties the two blocks to fixed binding points, labels the program and returns
 * its bare id.
 */
#include "pennet_embeds/render/shader.h"

#include "base/log.h"

namespace pennet_embeds::render::detail {

namespace {

// Goes in front of both stages because #version must come first in a GLSL source. In std140 the
// Draw block takes 160 bytes: model at 0, normal at 64, color at 128 and pbr at 144.
constexpr const char* kBlocks = R"(#version 330 core
layout(std140) uniform Globals {
  mat4 view_proj;
  vec4 eye;
  vec4 light;
} globals;
layout(std140) uniform Draw {
  mat4 model;
  mat4 normal;
  vec4 color;
  vec4 pbr;
} draw;
)";

// A vertex on the near plane has clip.z 0, which becomes -w; one on the far plane has clip.z equal
// to w and keeps it. The normal goes in with w = 0, so translation does not move it, and it is
// normalized per fragment.
constexpr const char* kVertex = R"(
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
out vec3 v_world;
out vec3 v_normal;

void main() {
  vec4 world = draw.model * vec4(position, 1.0);
  vec4 clip = globals.view_proj * world;
  // The projection maps depth to 0..1; GL clips to -1..1. Remapping here keeps the matrix (and with it
  // the facing of triangles) as it is.
  clip.z = 2.0 * clip.z - clip.w;
  gl_Position = clip;
  v_world = world.xyz;
  v_normal = (draw.normal * vec4(normal, 0.0)).xyz;
}
)";

// Roughness is held at 0.04 or more so that the division by its fourth power stays finite.
// Roughness 0.5 gives shininess 2 / 0.0625 - 2 = 30; roughness 1 gives 0, which the exponent
// raises to 1. The highlight is multiplied by key, so it vanishes where the key light does not
// reach.
constexpr const char* kFragment = R"(
in vec3 v_world;
in vec3 v_normal;
out vec4 frag_color;

const vec3 sky = vec3(0.95, 0.96, 1.0);
const vec3 ground = vec3(0.45, 0.42, 0.38);

void main() {
  vec3 v = normalize(globals.eye.xyz - v_world);
  // Back faces are lit as if they faced the viewer. A normal squashed to nothing (a mesh scaled flat)
  // takes the view direction.
  vec3 n = gl_FrontFacing ? v_normal : -v_normal;
  n = dot(n, n) > 0.0 ? normalize(n) : v;
  vec3 l = globals.light.xyz;
  vec3 base = draw.color.rgb;
  float metallic = draw.pbr.x;
  float roughness = clamp(draw.pbr.y, 0.04, 1.0);

  vec3 ambient = mix(ground, sky, n.y * 0.5 + 0.5) * 0.45;
  float key = max(dot(n, l), 0.0) * 0.85;
  float fill = max(dot(n, v), 0.0) * 0.2;
  vec3 diffuse = base * (1.0 - metallic) * (ambient + key + fill);

  vec3 h = normalize(l + v);
  float shininess = 2.0 / pow(roughness, 4.0) - 2.0;
  vec3 f0 = mix(vec3(0.04), base, metallic);
  vec3 fresnel = f0 + (1.0 - f0) * pow(1.0 - max(dot(n, v), 0.0), 5.0);
  vec3 spec = fresnel * pow(max(dot(n, h), 0.0), max(shininess, 1.0)) * (shininess + 8.0) / 25.0 * key;

  vec3 color = diffuse + spec + base * metallic * ambient;
  // The target is plain 8-bit unorm, taken as it is by the window: the gamma is applied here.
  frag_color = vec4(pow(clamp(color, 0.0, 1.0), vec3(1.0 / 2.2)), 1.0);
}
)";

}  // namespace

std::string vertex_source() { return std::string(kBlocks) + kVertex; }
std::string fragment_source() { return std::string(kBlocks) + kFragment; }

namespace {

struct Pipeline {
  gpu::Program program;
};

// On failure the pipeline is empty and its program id is 0.
Pipeline build() {
  auto program = gpu::make_program(vertex_source(), fragment_source());
  if (!program) {
    base::log::get("pennet_embeds::render")->error("could not build the 3D shader: {}", program.error().to_string());
    return {};
  }
  const GLuint id = program->get();
  // GLSL 3.30 cannot name a block's binding in the source, so it is set here, once after linking.
  glUniformBlockBinding(id, glGetUniformBlockIndex(id, "Globals"), 0);
  glUniformBlockBinding(id, glGetUniformBlockIndex(id, "Draw"), 1);
  return {std::move(*program)};
}

}  // namespace

// The cached Pipeline keeps ownership: callers must not delete the id.
GLuint pbr_lite_program(gpu::Gpu& gpu) {
  return gpu
      .cached<Pipeline>("pennet_embeds::render::pbr_lite",
                        [&] {
                          Pipeline pipeline = build();
                          gpu::label(gpu, GL_PROGRAM, pipeline.program.get(), "pennet-3d");
                          return pipeline;
                        })
      .program.get();
}

}  // namespace pennet_embeds::render::detail
