// Opens real editor windows with the 3D model views on a display (xvfb-run in the tests) and checks what
// a person sees: examples/notes/Model.md shows its model, shaded, in the page; a drag made with xdotool
// orbits it; a note whose model is broken, or whose buffer file is a link out of its folder, shows
// "Can't show …: …" in its place. Screenshots are saved beside the given path.
// Usage: model-window NOTES_FOLDER SCREENSHOT.png
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "app/model_views.h"
#include "base/checks.h"
#include "base/fs.h"
#include "base/hang_guard.h"
#include "base/temp_dir.h"
#include "kit/theme.h"
#include "pennet_editor/tokens.h"
#include "pennet_editor/view.h"
#include "pennet_editor/view/services.h"
#include "ui/text.h"
#include "ui/window.h"

namespace {

using pennet_editor::view::Editor;
using pennet_editor::view::PlacedRow;

using base::checks::check;
using base::checks::failures;

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

// Opens a note in a window of its own, with the caret at its start, and draws a first frame.
ui::Window& open_note(ui::App& app, const std::string& path) {
  auto text = base::fs::read_file(path, 1 << 20);
  check(bool(text), "read " + path);
  ui::Window& w = ui::Window::open<Editor>(app, pennet_editor::view::fixed_window_options(path),
                                           [&](ui::Window&, ui::Context<Editor>& cx) {
                                             Editor e(text ? *text : std::string(), path, cx);
                                             e.doc.place_caret(0);
                                             return e;
                                           });
  app.run_until([&] { return w.frame_count() > 0; }, base::kHangGuardMs);
  return w;
}

// The frames the window's model views have shown so far.
uint64_t frames_shown(ui::Window& w) {
  uint64_t fresh = 0;
  for (auto& [src, view] : w.root<Editor>()->read().views.all()) fresh += view->take_stats().fresh;
  return fresh;
}

// Lets the window draw the frames it asks for until `ready` holds, a model view has shown a frame since the
// last call, and the last frame is on the screen.
void settle(
    ui::App& app, ui::Window& w, const std::function<bool()>& ready = [] { return true; }) {
  static std::map<const ui::Window*, uint64_t> seen;
  uint64_t& last = seen[&w];
  app.run_until(
      [&] {
        if (!ready()) return false;
        const uint64_t now = frames_shown(w);
        if (now <= last || !w.settled()) return false;
        last = now;
        return true;
      },
      base::kHangGuardMs);
}

std::optional<ui::Bounds> model_box(ui::Window& w) {
  const Editor& e = w.root<Editor>()->read();
  if (!e.page.rows()) return std::nullopt;
  for (const PlacedRow& g : *e.page.rows()) {
    if (g.model) return g.model_box;
  }
  return std::nullopt;
}

// The colours the screen shows inside a box (in window points), sampled every other pixel.
std::set<uint32_t> colours_in(const ui::Image& shot, ui::Window& w, ui::Bounds box) {
  const float s = w.scale_factor();
  std::set<uint32_t> out;
  for (float y = box.top() + 2; y < box.bottom() - 2; y += 2) {
    for (float x = box.left() + 2; x < box.right() - 2; x += 2) {
      const ui::Rgba8 p = shot.pixel(int(x * s), int(y * s));
      out.insert((uint32_t(p.r) << 16) | (uint32_t(p.g) << 8) | p.b);
    }
  }
  return out;
}

int changed_pixels(const ui::Image& a, const ui::Image& b, ui::Window& w, ui::Bounds box) {
  const float s = w.scale_factor();
  int changed = 0;
  for (float y = box.top(); y < box.bottom(); y += 1) {
    for (float x = box.left(); x < box.right(); x += 1) {
      changed += a.pixel(int(x * s), int(y * s)) != b.pixel(int(x * s), int(y * s));
    }
  }
  return changed;
}

void save(const ui::Image& shot, const std::string& path) {
  if (auto saved = shot.save_png(path); !saved) std::fprintf(stderr, "%s\n", saved.error().to_string().c_str());
}

// The texts the window's last frame drew.
std::string drawn_text(const ui::Window& w) {
  std::string out;
  for (const ui::Command& c : w.scene().commands()) {
    if (const auto* t = std::get_if<ui::TextCmd>(&c); t && !t->backgrounds) out += t->line->text() + "\n";
  }
  return out;
}

// The text the page draws once the window's model view holds its error and that frame is on the screen:
// the model is read in the background, and the page shows the message only then.
std::string page_once_refused(ui::App& app, ui::Window& w) {
  app.run_until(
      [&] {
        const auto& views = w.root<Editor>()->read().views.all();
        return !views.empty() && views.begin()->second->error() && w.settled();
      },
      base::kHangGuardMs);
  w.request_frame();
  w.draw_if_needed();
  return drawn_text(w);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: model-window NOTES_FOLDER SCREENSHOT.png\n");
    return 2;
  }
  const std::string folder = argv[1];
  const std::string shot_path = argv[2];
  const std::string stem = shot_path.substr(0, shot_path.rfind(".png"));
  ::unsetenv("PENNET_THEME");
  ::unsetenv("PENNET_3D");
  ui::App app;
  kit::init(app);
  pennet_editor::tokens::init(app);
  pennet_editor::view::Services services;
  services.models = pennet::model_views();
  app.set_global(std::move(services));

  // The model in the page, shaded: more than the clear colour, in several tones.
  ui::Window& w = open_note(app, folder + "/Model.md");
  settle(app, w);
  const auto box = model_box(w);
  check(bool(box), "Model.md lays out a model embed");
  if (!box) return 1;
  const ui::Image before = w.grab_screen();
  check(!before.empty(), "the screen shows the window");
  if (before.empty()) return 1;
  save(before, shot_path);
  const uint32_t clear = (240u << 16) | (240u << 8) | 233u;
  const auto colours = colours_in(before, w, *box);
  check(colours.count(clear) == 1, "the viewport shows the frame's clear colour around the model");
  check(colours.size() >= 8,
        "the model is drawn and shaded: " + std::to_string(colours.size()) + " colours in the viewport");

  // A drag across the model, made by the pointer on the display, orbits it.
  const std::string id = "$(xdotool search --sync --name '^Model.md$' | head -1)";
  const int x = int(box->origin.x + box->size.width / 2), y = int(box->origin.y + box->size.height / 2);
  std::string drag =
      "xdotool mousemove --window " + id + " " + std::to_string(x) + " " + std::to_string(y) + " mousedown 1";
  for (int i = 1; i <= 8; ++i) {
    drag += " mousemove --window " + id + " " + std::to_string(x + 12 * i) + " " + std::to_string(y + 4 * i) +
            " sleep 0.05";
  }
  drag += " mouseup 1";
  check(run(drag), "xdotool drags across the model");
  // The drag has been taken in once the camera stands where it leads; a frame from there is then shown.
  const auto orbit_now = [&] { return w.root<Editor>()->read().views.all().begin()->second->orbit(); };
  const auto turned = [](pennet_editor::view::Orbit o) {
    return std::abs(o.yaw - (0.6f - 0.96f)) < 0.05f && std::abs(o.pitch - (0.45f + 0.32f)) < 0.05f;
  };
  settle(app, w, [&] { return turned(orbit_now()); });
  const pennet_editor::view::Orbit orbit = orbit_now();
  check(turned(orbit),
        "the drag turned the camera to yaw " + std::to_string(orbit.yaw) + ", pitch " + std::to_string(orbit.pitch));
  const ui::Image after = w.grab_screen();
  save(after, stem + "-orbited.png");
  const int changed = changed_pixels(before, after, w, *box);
  check(changed > 200, "the orbit changes " + std::to_string(changed) + " pixels of the viewport");
  const size_t open = app.windows().size();
  w.close();
  app.run_until([&] { return app.windows().size() < open; }, base::kHangGuardMs);

  // A broken model: its message in its place.
  base::TempDir dir;
  dir.write("broken.glb", "glTF not really");
  const std::string note = dir.write("Broken.md", "# Broken model\n\n![Broken](broken.glb)\n\nText after it.\n");
  ui::Window& b = open_note(app, note);
  const std::string texts = page_once_refused(app, b);
  const size_t at = texts.find("Can't show broken.glb: ");
  check(at != std::string::npos, "the page says why the model cannot be shown: " +
                                     (at != std::string::npos ? texts.substr(at, texts.find('\n', at) - at) : texts));
  const ui::Image broken = b.grab_screen();
  if (!broken.empty()) save(broken, stem + "-broken.png");
  const size_t before_close = app.windows().size();
  b.close();
  app.run_until([&] { return app.windows().size() < before_close; }, base::kHangGuardMs);

  // A model whose buffer file is a link out of its folder: refused, and the page says so.
  dir.write("elsewhere/outside.bin", std::string(36, '\0'));
  dir.write("model/linked.gltf",
            R"({"asset":{"version":"2.0"},"buffers":[{"uri":"buf.bin","byteLength":36}],)"
            R"("bufferViews":[{"buffer":0,"byteLength":36}],"accessors":[{"bufferView":0,"componentType":5126,)"
            R"("count":3,"type":"VEC3","min":[0,0,0],"max":[0,0,0]}],"meshes":[{"primitives":[{"attributes":)"
            R"({"POSITION":0}}]}],"nodes":[{"mesh":0}],"scenes":[{"nodes":[0]}]})");
  check(symlink("../elsewhere/outside.bin", dir.file("model/buf.bin").c_str()) == 0, "the link is made");
  const std::string linked_note =
      dir.write("model/Linked.md", "# Linked model\n\n![Linked](linked.gltf)\n\nText after it.\n");
  ui::Window& l = open_note(app, linked_note);
  const std::string linked_texts = page_once_refused(app, l);
  const std::string refused = "Can't show linked.gltf: the buffer \"buf.bin\" is refused: the file lies outside";
  const size_t shown = linked_texts.find(refused);
  check(shown != std::string::npos,
        "the page says the linked buffer is refused: " +
            (shown != std::string::npos ? linked_texts.substr(shown, linked_texts.find('\n', shown) - shown)
                                        : linked_texts));
  const ui::Image linked = l.grab_screen();
  if (!linked.empty()) save(linked, stem + "-linked.png");

  std::printf("%s; screenshots %s*\n", failures ? "FAILED" : "ok", stem.c_str());
  return failures ? 1 : 0;
}
