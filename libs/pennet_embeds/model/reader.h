// The glTF reader (tinygltf) behind our own file-system rules, and our reader of its accessors.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include <tiny_gltf.h>
#include <glm/vec3.hpp>
#include <tl/expected.hpp>

#include "base/error.h"

namespace pennet_embeds::model::detail {

// Parses a GLB container (recognised by its header) or a JSON glTF document and loads its buffers. Buffer
// files are read only from inside `base_folder`, each read bounded by the buffer's declared length and all
// of them together by `budget` bytes. Errors are the reader's own text.
base::Result<void> parse(std::string_view bytes, std::string_view base_folder, uint64_t budget, tinygltf::Model& out);

// Why an accessor could not be read: it is unusable for the purpose (wrong type, no such accessor), or it
// names data outside its buffer view or buffer.
enum class Fault { Unreadable, OutOfRange };

template <class T>
using Read = tl::expected<std::vector<T>, Fault>;

// Three floats per element (POSITION, NORMAL): any component type, normalised integers scaled as glTF says,
// byteStride honoured, sparse substitution applied.
Read<glm::vec3> read_vec3(const tinygltf::Model& gltf, int accessor);

// Unsigned 8-, 16- or 32-bit scalars widened to 32 bits, sparse substitution applied.
Read<uint32_t> read_indices(const tinygltf::Model& gltf, int accessor);

}  // namespace pennet_embeds::model::detail
