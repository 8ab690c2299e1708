// Writes a generated note for the editor's frame benches (bench/editor_frames.sh): a mixed note of about
// BYTES bytes, and with MODEL a ~20k-triangle sphere as a GLB file whose image link is near the top. With
// --shape, a note around one long block of that shape (see bench_notes::Generator::shaped_note); the
// offsets where typing goes inside the block (start, middle, end) are printed on one line.
//   bench-note BYTES OUT.md [MODEL.glb]
//   bench-note --shape SHAPE BYTES OUT.md
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "edited_notes.h"
#include "pennet_embeds/testing/gltf_builder.h"

namespace {

// A UV sphere of radius 0.5: `rings` × `segments` quads of two triangles each.
std::string sphere_glb(uint32_t rings, uint32_t segments) {
  std::vector<float> xyz;
  for (uint32_t r = 0; r <= rings; ++r) {
    const double theta = M_PI * r / rings;
    for (uint32_t s = 0; s <= segments; ++s) {
      const double phi = 2 * M_PI * s / segments;
      xyz.push_back(static_cast<float>(0.5 * std::sin(theta) * std::cos(phi)));
      xyz.push_back(static_cast<float>(0.5 * std::cos(theta)));
      xyz.push_back(static_cast<float>(0.5 * std::sin(theta) * std::sin(phi)));
    }
  }
  std::vector<uint32_t> indices;
  for (uint32_t r = 0; r < rings; ++r) {
    for (uint32_t s = 0; s < segments; ++s) {
      const uint32_t a = r * (segments + 1) + s, b = a + segments + 1;
      indices.insert(indices.end(), {a, b, a + 1, a + 1, b, b + 1});
    }
  }
  pennet_embeds::testing::GltfBuilder builder;
  builder.triangles(xyz, indices);
  return builder.glb();
}

bool write(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
  return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--shape") {
    bench_notes::Generator generator(38);
    auto note = generator.shaped_note(argv[2], std::stoull(argv[3]));
    if (!note) {
      std::fprintf(stderr, "bench-note: no shape %s\n", argv[2]);
      return 2;
    }
    if (!write(argv[4], note->text)) {
      std::fprintf(stderr, "bench-note: cannot write %s\n", argv[4]);
      return 1;
    }
    std::printf("%llu %llu %llu\n", static_cast<unsigned long long>(note->places[0]),
                static_cast<unsigned long long>(note->places[1]), static_cast<unsigned long long>(note->places[2]));
    return 0;
  }
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: bench-note BYTES OUT.md [MODEL.glb] | bench-note --shape SHAPE BYTES OUT.md\n");
    return 2;
  }
  const size_t bytes = std::stoull(argv[1]);
  std::string top;
  if (argc == 4) {
    const std::string model = argv[3];
    if (!write(model, sphere_glb(100, 100))) {
      std::fprintf(stderr, "bench-note: cannot write %s\n", model.c_str());
      return 1;
    }
    top = "![Sphere](" + model.substr(model.rfind('/') + 1) + ")";
  }
  bench_notes::Generator generator(38);
  if (!write(argv[2], generator.mixed_note(bytes, top))) {
    std::fprintf(stderr, "bench-note: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
