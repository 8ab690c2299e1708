// Our reader of glTF accessors: tinygltf parses only their description (sparse ones included), so every
// offset, stride and count is checked here against the buffer view and buffer it names.
#include <algorithm>
#include <cstring>
#include <limits>

#include "pennet_embeds/model.h"
#include "pennet_embeds/model/reader.h"

namespace pennet_embeds::model::detail {

namespace {

// Elements without any backing data (an accessor without a buffer view is all zeros) are capped so that a
// count alone cannot ask for more memory than a whole model may take.
constexpr uint64_t kMaxElements = kMaxModelBytes / sizeof(glm::vec3);

size_t component_size(int type) {
  switch (type) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return 2;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT: return 4;
    default: return 0;
  }
}

// Elements `count` long, `stride` apart, starting at `data`.
struct Strided {
  const unsigned char* data = nullptr;
  size_t stride = 0;
};

// The bytes of `count` elements of `element` bytes at `offset` in a buffer view, checked to lie inside the
// view and the view inside its buffer. `view_stride` says whether the view's byteStride applies (it does
// not to sparse indices and values, which are tightly packed).
tl::expected<Strided, Fault> locate(const tinygltf::Model& gltf, int view_index, uint64_t offset, uint64_t count,
                                    size_t element, bool view_stride) {
  if (view_index < 0 || static_cast<size_t>(view_index) >= gltf.bufferViews.size()) {
    return tl::unexpected(Fault::OutOfRange);
  }
  const auto& view = gltf.bufferViews[static_cast<size_t>(view_index)];
  if (view.buffer < 0 || static_cast<size_t>(view.buffer) >= gltf.buffers.size()) {
    return tl::unexpected(Fault::OutOfRange);
  }
  const auto& buffer = gltf.buffers[static_cast<size_t>(view.buffer)].data;
  const uint64_t view_offset = view.byteOffset;
  const uint64_t view_length = view.byteLength;
  if (view_offset > buffer.size() || view_length > buffer.size() - view_offset) {
    return tl::unexpected(Fault::OutOfRange);
  }
  const uint64_t stride = view_stride && view.byteStride != 0 ? view.byteStride : element;
  if (stride < element) return tl::unexpected(Fault::OutOfRange);
  if (count > 0) {
    // offset + stride × (count − 1) + element ≤ view length, without overflow: every term is below 2^64 and
    // the view is at most a buffer long, so the checks can go one at a time.
    if (offset > view_length || element > view_length - offset) return tl::unexpected(Fault::OutOfRange);
    const uint64_t room = view_length - offset - element;
    if ((count - 1) > room / stride) return tl::unexpected(Fault::OutOfRange);
  }
  return Strided{buffer.data() + view_offset + offset, static_cast<size_t>(stride)};
}

template <class T>
T load(const unsigned char* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// One component of type T as a float: normalised integers are scaled as glTF 2.0 says (c / max, and at
// least −1 for signed types), others converted as they are.
template <class T>
float scaled(const unsigned char* at, bool normalized) {
  const auto v = static_cast<float>(load<T>(at));
  return normalized ? std::max(v / static_cast<float>(std::numeric_limits<T>::max()), -1.0f) : v;
}

float component(const unsigned char* at, int type, bool normalized) {
  switch (type) {
    case TINYGLTF_COMPONENT_TYPE_BYTE: return scaled<int8_t>(at, normalized);
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return scaled<uint8_t>(at, normalized);
    case TINYGLTF_COMPONENT_TYPE_SHORT: return scaled<int16_t>(at, normalized);
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return scaled<uint16_t>(at, normalized);
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: return scaled<uint32_t>(at, normalized);
    default: return load<float>(at);
  }
}

uint32_t index_value(const unsigned char* at, int type) {
  switch (type) {
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return load<uint8_t>(at);
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return load<uint16_t>(at);
    default: return load<uint32_t>(at);
  }
}

bool is_index_type(int type) {
  return type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE || type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT ||
         type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
}

// Reads an accessor of `components` components per element into T through `decode(bytes, accessor, out)`,
// then applies its sparse substitution.
template <class T, class Decode>
Read<T> read(const tinygltf::Model& gltf, int index, int type, int components, Decode decode) {
  if (index < 0 || static_cast<size_t>(index) >= gltf.accessors.size()) return tl::unexpected(Fault::Unreadable);
  const auto& accessor = gltf.accessors[static_cast<size_t>(index)];
  if (accessor.type != type) return tl::unexpected(Fault::Unreadable);
  const size_t size = component_size(accessor.componentType);
  if (size == 0) return tl::unexpected(Fault::Unreadable);
  const size_t element = size * static_cast<size_t>(components);
  const uint64_t count = accessor.count;

  std::vector<T> out;
  if (accessor.bufferView < 0) {
    // No data: every element is zero until the sparse substitution.
    if (accessor.bufferView != -1 || count > kMaxElements) return tl::unexpected(Fault::OutOfRange);
    out.assign(static_cast<size_t>(count), T{});
  } else {
    auto at = locate(gltf, accessor.bufferView, accessor.byteOffset, count, element, true);
    if (!at) return tl::unexpected(at.error());
    out.resize(static_cast<size_t>(count));
    for (size_t i = 0; i < out.size(); ++i) decode(at->data + i * at->stride, accessor, out[i]);
  }

  const auto& sparse = accessor.sparse;
  if (!sparse.isSparse) return out;
  if (sparse.count < 0 || static_cast<uint64_t>(sparse.count) > count) return tl::unexpected(Fault::OutOfRange);
  const auto n = static_cast<uint64_t>(sparse.count);
  const int index_type = sparse.indices.componentType;
  if (!is_index_type(index_type)) return tl::unexpected(Fault::Unreadable);
  if (sparse.indices.byteOffset < 0 || sparse.values.byteOffset < 0) return tl::unexpected(Fault::OutOfRange);
  auto indices = locate(gltf, sparse.indices.bufferView, static_cast<uint64_t>(sparse.indices.byteOffset), n,
                        component_size(index_type), false);
  if (!indices) return tl::unexpected(indices.error());
  auto values =
      locate(gltf, sparse.values.bufferView, static_cast<uint64_t>(sparse.values.byteOffset), n, element, false);
  if (!values) return tl::unexpected(values.error());
  for (uint64_t i = 0; i < n; ++i) {
    const uint32_t target = index_value(indices->data + i * indices->stride, index_type);
    if (target >= count) return tl::unexpected(Fault::OutOfRange);
    decode(values->data + i * values->stride, accessor, out[target]);
  }
  return out;
}

}  // namespace

Read<glm::vec3> read_vec3(const tinygltf::Model& gltf, int accessor) {
  return read<glm::vec3>(
      gltf, accessor, TINYGLTF_TYPE_VEC3, 3, [](const unsigned char* at, const tinygltf::Accessor& a, glm::vec3& v) {
        const size_t size = component_size(a.componentType);
        v = {component(at, a.componentType, a.normalized), component(at + size, a.componentType, a.normalized),
             component(at + 2 * size, a.componentType, a.normalized)};
      });
}

Read<uint32_t> read_indices(const tinygltf::Model& gltf, int accessor) {
  if (accessor >= 0 && static_cast<size_t>(accessor) < gltf.accessors.size() &&
      !is_index_type(gltf.accessors[static_cast<size_t>(accessor)].componentType)) {
    return tl::unexpected(Fault::Unreadable);
  }
  return read<uint32_t>(
      gltf, accessor, TINYGLTF_TYPE_SCALAR, 1,
      [](const unsigned char* at, const tinygltf::Accessor& a, uint32_t& v) { v = index_value(at, a.componentType); });
}

}  // namespace pennet_embeds::model::detail
