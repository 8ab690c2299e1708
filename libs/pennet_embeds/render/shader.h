// The PBR-lite shader program, compiled once per device.
#pragma once

#include <string>

#include "gpu/gpu.h"

namespace pennet_embeds::render::detail {

// The device's program (0 when it could not be built; that is logged once). Its `Globals` block reads
// uniform buffer binding 0 and its `Draw` block binding 1; attributes: position at 0, normal at 1.
GLuint pbr_lite_program(gpu::Gpu& gpu);

// The program's GLSL 3.30 sources, for a bare GL program that must do the same work (the benchmark).
std::string vertex_source();
std::string fragment_source();

}  // namespace pennet_embeds::render::detail
