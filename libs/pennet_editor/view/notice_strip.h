// The notice strip's state: the last outcome of a save, a check, a load or a file operation with the time it
// came, shown at the top of the page for a while (Merged 3 s, Recovered 6 s, a Problem until replaced), and
// the timer that asks for the frame in which a timed notice leaves. The strip is drawn by
// Editor::render_strip (view/notice_strip.cpp), which shows the conflict banner instead while there is one.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "base/clock.h"
#include "pennet_editor/sync.h"
#include "pennet_editor/view/services.h"
#include "ui/task.h"

namespace pennet_editor::view {

class NoticeStrip {
 public:
  // An outcome and when it came.
  using Shown = std::pair<sync::Outcome, base::Instant>;

  // The last outcome, kept while anything may show it; none after it was cleared.
  const std::optional<Shown>& shown() const { return shown_; }
  // Makes `outcome` the last one, from `at`.
  void show(sync::Outcome outcome, base::Instant at);
  // Forgets the last outcome: the conflicts were settled, or another note came.
  void clear() { shown_.reset(); }
  // What a save or a check reported, if anything, becomes the last outcome; `saved_since` (a save succeeded
  // since the one reported started) first ends a problem with saving that is still shown.
  void show_outcome(std::optional<sync::Outcome> outcome, bool saved_since, base::Instant now);
  // The notice's text at `now`: Merged under 3 s old, Recovered under 6 s, a Problem always.
  std::optional<std::string> text(base::Instant now) const;
  // Keeps one timer due when the notice shown now expires; none when nothing timed shows, as while the
  // conflict banner (`banner`) stands in the strip.
  void keep_timer(base::Instant now, bool banner, EditorContext& cx);

 private:
  std::optional<Shown> shown_;
  ui::Task timer_;
  std::optional<base::Instant> due_;
};

}  // namespace pennet_editor::view
