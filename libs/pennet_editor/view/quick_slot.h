// Where a window keeps its quick-open panel: none while quick open is closed. The panel's contents and
// behaviour are quick open's own (view/quick); the Editor only holds the panel and lets it go with the
// window.
#pragma once

#include <memory>
#include <utility>

namespace pennet_editor::view {

namespace quick {
struct Panel;
}

class QuickSlot {
 public:
  bool is_open() const { return panel_ != nullptr; }
  // The open panel; none while closed.
  quick::Panel* panel() const { return panel_.get(); }
  // Holds a panel that was opened, in place of any other.
  void open(std::shared_ptr<quick::Panel> panel) { panel_ = std::move(panel); }
  // Drops the panel with its input, subscription and heading read.
  void close() { panel_.reset(); }

 private:
  std::shared_ptr<quick::Panel> panel_;
};

}  // namespace pennet_editor::view
