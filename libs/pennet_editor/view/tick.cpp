// The editor's tick: the background work of the workspace, four times a second and without file-system
// notifications (rescans, naming an untitled note from its title, autosave, outside changes), and the two
// operations that leaving a note relies on: making the note's file and the forced save.
#include <algorithm>
#include <utility>

#include "base/fs.h"
#include "base/log.h"
#include "pennet_doc/draft.h"
#include "pennet_editor/session.h"
#include "pennet_editor/view.h"
#include "pennet_editor/view/nav.h"
#include "pennet_editor/view/store.h"

namespace pennet_editor::view {

namespace {

constexpr base::Nanos kNamingPause = 900 * base::kMillisecond;
constexpr uint64_t kRescanTicks = 20;  // every 5 seconds
constexpr uint64_t kCheckTicks = 4;    // once a second

uint64_t wall_ms(const base::Clock& clock) { return static_cast<uint64_t>(std::max<int64_t>(0, clock.wall_ms())); }

}  // namespace

void Editor::tick_once(ui::Context<Editor>& cx) {
  ui::App& app = cx.app();
  const base::Clock& clock = view::clock(app);
  ++ticks;

  // The folder is re-read every 5 seconds while the Files tab shows, and every tick until its first listing.
  const FolderView* listed = sidebar_.folder();
  if (sidebar_.shown() && !sidebar_.outline_tab() &&
      (ticks % kRescanTicks == 0 || (listed && !listed->tree && !listed->error)))
    rescan(cx);

  // Naming waits for a pause in typing; an outside change does not move the edit time.
  if (!edited_at || clock.now().saturating_since(*edited_at) >= kNamingPause) {
    if (!path) {
      if (make_note_file(app)) {
        remember_window(cx);
        rescan(cx);
        cx.notify();
      }
    } else if (auto_named && (!sync || doc.text_equals(sync->base))) {
      rename_after_title(cx);
    }
  }

  if (!sync) return;
  const uint64_t revision = doc.revision();
  const uint64_t saves = sync->saves;
  std::optional<sync::Outcome> outcome = sync->autosave(doc, false);
  if (ticks % kCheckTicks == 0) {
    if (auto checked = sync->check(doc, false)) outcome = std::move(checked);
  }
  show_outcome(std::move(outcome), saves, clock.now());
  // A check merged an outside change: the view follows the text, the edit time stays.
  if (doc.revision() != revision) after_outside_change(cx);
  if (notice_strip.shown() || !sync->conflicts.empty()) cx.notify();
}

void Editor::show_outcome(std::optional<sync::Outcome> outcome, uint64_t saves, base::Instant now) {
  notice_strip.show_outcome(std::move(outcome), sync && sync->saves != saves, now);
}

bool Editor::make_note_file(ui::App& app, const sync::BeforeRename& before_rename) {
  if (!new_in || path || nav::is_blank(doc.text())) return false;
  const base::Clock& clock = view::clock(app);
  const std::string title = session::title_of(doc.text()).value_or("");
  auto made = sync::make_note_file(*new_in, session::slug(title), doc.text(), before_rename);
  if (!made) {
    notice_strip.show(sync::Outcome::problem("Couldn't make the note's file: " + made.error().to_string()),
                      clock.now());
    return false;
  }
  std::string file = base::fs::canonical(*made).value_or(*made);
  sync = sync::FileSync::open(file, doc.text(), pennet_doc::draft::default_dir(), clock).sync;
  path = file;
  new_in.reset();
  store::Store& store = store::ensure(app);
  session::remember_recent(store.session.recent_files, file, session::kRecentFiles);
  store.session.places[file].seen = wall_ms(clock);
  store::save_session(store);
  return true;
}

void Editor::rename_after_title(ui::Context<Editor>& cx, const sync::BeforeRename& before_rename) {
  if (!path) return;
  const auto title = session::title_of(doc.text());
  if (!title) return;
  const std::string old = *path;
  auto renamed = sync::rename_after(old, session::slug(*title), before_rename);
  if (!renamed) {
    base::log::get("pennet_editor::view::nav")->warn("could not rename {}: {}", old, renamed.error().to_string());
    auto_named = false;
    return;
  }
  if (*renamed == old) return;
  moved_to(old, *renamed, cx);
}

void Editor::save_on_quit(ui::App& app) {
  if (!sync) return;
  sync->changed_at = view::clock(app).now();
  if (auto outcome = sync->autosave(doc, true))
    base::log::get("pennet_editor::view")->error("on quit: {}", sync::debug(*outcome));
}

}  // namespace pennet_editor::view
