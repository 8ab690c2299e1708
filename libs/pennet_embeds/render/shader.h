// The PBR-lite shader program, compiled once per device.
#pragma once

#include "gpu/gpu.h"

namespace pennet_embeds::render::detail {

// The device's program (0 when it could not be built; that is logged once). Its `Globals` block reads
// uniform buffer binding 0 and its `Draw` block binding 1; attributes: position at 0, normal at 1.
GLuint pbr_lite_program(gpu::Gpu& gpu);

}  // namespace pennet_embeds::render::detail
