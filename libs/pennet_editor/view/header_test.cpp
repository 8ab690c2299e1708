// The page header, the format bar and the popup menu in an offscreen window whose root draws the header,
// the page and the menu panel of one Editor: what they show (through the inspector), their colours (pixel
// probes inside the inspected bounds), and what clicks and presses on them do to the note, the window and
// the recorded ports.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QStyleHints>
#include <QWidget>

#include "base/temp_dir.h"
#include "kit/icon.h"
#include "kit/theme.h"
#include "pennet_doc/slash.h"
#include "pennet_editor/state/marked_text.h"
#include "pennet_editor/view/actions.h"
#include "pennet_editor/view/keys.h"
#include "pennet_editor/view/test_support.h"
#include "ui/div.h"
#include "ui/image.h"
#include "ui/window.h"

namespace pennet_editor::view {
namespace {

using state::format::BlockStyle;

// A window root of the header, the page under it and the popup menu over both.
struct PageRoot {
  ui::Entity<Editor> editor;
  ui::AnyElement render(ui::Window& window, ui::Context<PageRoot>&) {
    window.record_rendered(editor.id());
    return editor.update([&](Editor& e, EditorContext& cx) {
      const auto tokens = tokens::current(cx.app());
      ui::Div page = ui::div();
      page.key_context(std::string(kEditorContext))
          .track_focus(e.focus)
          .flex_1()
          .min_h(0)
          .relative()
          .child(std::make_unique<EditorElement>(cx.entity()));
      ui::Div root = ui::div();
      root.flex_col().size_full().bg(tokens->color.background);
      root.child(e.render_page(*tokens, window, cx))
          .child(std::move(page))
          .child(e.popup_menu.render(*tokens, cx.weak_entity(), cx.app()));
      return ui::into_element(std::move(root));
    });
  }
};

// How an editor is set up before its window opens.
struct NoteSetup {
  std::optional<std::string> path = std::nullopt;
  std::optional<std::string> folder = std::nullopt;
  bool notes_folder = false;
  std::optional<std::string> new_in = std::nullopt;
  bool auto_named = false;
  bool format_bar = false;
};

class HeaderTest : public ViewTest {
 protected:
  ~HeaderTest() override {
    if (home_) ::setenv("HOME", home_->c_str(), 1);
  }

  // A window on the text (caret and anchor written with the marks of marked_text.h), settled.
  ui::Window& open(std::string_view with_marks, const NoteSetup& setup = {}, ui::Size size = {1280, 400}) {
    const state::Document marked = state::testing::marked(with_marks);
    editor = make(marked.text(), setup.path);
    with(editor, [&](Editor& e) {
      e.doc.select(marked.selection());
      if (setup.folder) {
        e.folder.emplace();
        e.folder->path = *setup.folder;
        e.folder->notes_folder = setup.notes_folder;
      }
      e.new_in = setup.new_in;
      e.auto_named = setup.auto_named;
      e.format_bar.set_shown(setup.format_bar);
    });
    ui::WindowOptions options = window_options(setup.path);
    options.show = false;
    options.size = size;
    const ui::Entity<Editor> e = editor;
    window =
        &ui::Window::open<PageRoot>(app, options, [e](ui::Window&, ui::Context<PageRoot>&) { return PageRoot{e}; });
    settle();
    return *window;
  }
  void settle() {
    for (int i = 0; i < 4; ++i) window->draw_if_needed();
  }
  void set_home(const char* home) {
    if (!home_) home_ = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", home, 1);
  }

  ui::InspectedElement at(std::string_view id) {
    auto e = window->inspect_id(id);
    EXPECT_TRUE(e) << id;
    return e ? *e : ui::InspectedElement{};
  }
  static std::string item(uint64_t index) { return "menu-item:" + std::to_string(index); }
  bool shown(std::string_view id) { return window->inspect_id(id).has_value(); }
  // The texts of the crumbs, in order.
  std::vector<std::string> crumbs() {
    std::vector<std::string> out;
    for (const auto& e : window->inspector())
      if (e.id.starts_with("crumb:")) out.push_back(e.text);
    return out;
  }
  static ui::Point centre(const ui::Bounds& b) {
    return {b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
  }
  // A point inside the element's box, 3 px in from its left edge at half height: its background, clear of
  // rounded corners and centred content.
  static ui::Point inner_edge(const ui::Bounds& b) { return {b.origin.x + 3, b.origin.y + b.size.height / 2}; }

  ui::Rgba8 pixel(ui::Point p) {
    window->request_frame();
    window->draw_if_needed();
    return window->snapshot().pixel(int(std::floor(p.x)), int(std::floor(p.y)));
  }
  // A colour as drawn over the window's background.
  ui::Rgba8 drawn(ui::Hsla colour) {
    const ui::Rgba8 c = ui::to_rgba8(colour);
    const ui::Rgba8 bg = ui::to_rgba8(theme().color.background);
    const auto mix = [&](int top, int under) {
      return uint8_t(std::lround(top * c.a / 255.0 + under * (1 - c.a / 255.0)));
    };
    return {mix(c.r, bg.r), mix(c.g, bg.g), mix(c.b, bg.b), 255};
  }
  static bool near(ui::Rgba8 a, ui::Rgba8 b, int tolerance = 2) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
  }
  // Whether the pixel at p shows the colour as drawn over the background.
  bool shows(ui::Point p, ui::Hsla colour) {
    const ui::Rgba8 got = pixel(p);
    const bool ok = near(got, drawn(colour));
    if (!ok)
      ADD_FAILURE() << "pixel " << int(got.r) << "," << int(got.g) << "," << int(got.b) << " at " << p.x << "," << p.y;
    return ok;
  }
  // Pixels of the element's box showing a colour (within 6 per channel).
  int pixels_near(const ui::Bounds& b, ui::Hsla colour) {
    const ui::Image img = window->snapshot();
    const ui::Rgba8 want = drawn(colour);
    int n = 0;
    for (int y = int(b.origin.y); y < int(b.origin.y + b.size.height); ++y)
      for (int x = int(b.origin.x); x < int(b.origin.x + b.size.width); ++x)
        if (near(img.pixel(x, y), want, 6)) ++n;
    return n;
  }

  // A left click, with the modifiers at its release.
  void click(ui::Point p, ui::Modifiers released_with = {}) {
    window->dispatch_mouse_event(ui::MouseDownEvent{ui::MouseButton::Left, p, {}, 1});
    window->dispatch_mouse_event(ui::MouseUpEvent{ui::MouseButton::Left, p, released_with, 1});
    settle();
  }
  void click(std::string_view id) { click(centre(at(id).bounds)); }

  const Editor& ed() { return editor.read(); }
  // Text typed at the caret, as an edit ends, then the frames it asks for.
  void type(const std::string& typed) {
    editor.update([&](Editor& e, EditorContext& cx) {
      e.doc.insert(typed);
      e.after_edit(cx);
    });
    settle();
  }
  std::string text() { return ed().doc.text(); }
  std::vector<std::string> menu_labels() {
    std::vector<std::string> out;
    if (ed().popup_menu.shown())
      for (const auto& entry : ed().popup_menu.shown()->entries) out.push_back(entry.label);
    return out;
  }
  // The index of the open menu's entry with this label.
  uint64_t entry_index(std::string_view label) {
    const auto labels = menu_labels();
    for (uint64_t i = 0; i < labels.size(); ++i)
      if (labels[i] == label) return i;
    ADD_FAILURE() << label << " is not in the menu";
    return 0;
  }
  std::optional<uint64_t> selected_entry() {
    std::optional<uint64_t> out;
    for (uint64_t i = 0; ed().popup_menu.shown() && i < ed().popup_menu.shown()->entries.size(); ++i)
      if (ed().popup_menu.shown()->entries[i].selected) {
        EXPECT_FALSE(out) << "two selected entries";
        out = i;
      }
    return out;
  }

  ui::Window* window = nullptr;
  std::optional<std::string> home_;
};

// ---- Crumbs and the save state

struct CrumbCase {
  const char* name;
  const char* text;
  NoteSetup setup;
  const char* home;
  std::vector<std::string> crumbs;
  const char* state;
};

TEST_F(HeaderTest, CrumbsAndSaveStateByCase) {
  const std::vector<CrumbCase> cases = {
      {"untitled in the notes folder",
       "# ‸\n",
       {.folder = "/n", .notes_folder = true, .new_in = "/n"},
       nullptr,
       {"Notes", "›", "New note"},
       "Named from its title as you type"},
      {"untitled in another folder", "# Plan‸\n", {.folder = "/w/Work"}, nullptr, {"Work", "›", "Plan"}, "Not saved"},
      {"untitled without a folder", "‸", {}, nullptr, {"New note"}, "Not saved"},
      {"top of the folder", "# Alpha‸\n", {.path = "/n/a.md", .folder = "/n"}, nullptr, {"Alpha"}, "Saved"},
      {"two folders deep",
       "# Alpha‸\n",
       {.path = "/n/x/y/a.md", .folder = "/n"},
       nullptr,
       {"x", "›", "y", "›", "Alpha"},
       "Saved"},
      {"a folder named like the start of another",
       "‸",
       {.path = "/n/ab/c.md", .folder = "/n/a"},
       "/home/u",
       {"/n/ab / ", "c.md"},
       "Saved"},
      {"outside the folder under HOME",
       "# Alpha‸\n",
       {.path = "/home/u/x/a.md", .folder = "/n"},
       "/home/u",
       {"~/x / ", "a.md"},
       "Saved"},
      {"no folder, outside HOME", "‸", {.path = "/srv/b.md"}, "/home/u", {"/srv / ", "b.md"}, "Saved"},
      {"no parent folder", "‸", {.path = "a.md"}, "/home/u", {" / ", "a.md"}, "Saved"},
      {"empty first level-1 heading",
       "# \n\n# Later‸\n",
       {.path = "/n/stem.md", .folder = "/n"},
       nullptr,
       {"stem"},
       "Saved"},
      {"auto-named",
       "# Alpha‸\n",
       {.path = "/n/Alpha.md", .folder = "/n", .notes_folder = true, .auto_named = true},
       nullptr,
       {"Alpha"},
       "Saved · named from its title"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.home) set_home(c.home);
    open(c.text, c.setup);
    EXPECT_EQ(crumbs(), c.crumbs);
    EXPECT_EQ(at("save-state").text, c.state);
    window->close();
  }
}

TEST_F(HeaderTest, TitleTwoFoldersDownIsCutAt260Pixels) {
  open("# A title long enough to need far more than two hundred and sixty pixels of room‸\n",
       {.path = "/n/x/y/a.md", .folder = "/n"});
  const auto title = at("crumb:4");
  EXPECT_LE(title.bounds.size.width, 260.5f);
  EXPECT_GT(title.bounds.size.width, 200.0f);
  EXPECT_EQ(title.text, "A title long enough to need far more than two hundred and sixty pixels of room");
}

// The label follows the text: typing makes it "Editing"; undoing back to the file's text makes it "Saved"
// at the next frame, before any autosave.
TEST_F(HeaderTest, SaveStateFollowsTypingAndUndo) {
  open("# Alpha‸\n", {.path = "/n/a.md", .folder = "/n"});
  EXPECT_EQ(at("save-state").text, "Saved");
  type("!");
  EXPECT_EQ(at("save-state").text, "Editing");
  editor.update([](Editor& e, EditorContext& cx) {
    e.doc.undo();
    e.after_edit(cx);
  });
  settle();
  EXPECT_EQ(at("save-state").text, "Saved");
  EXPECT_TRUE(fakes.calls("workspace.autosave").empty());
}

// Saving the typed text makes the file's text equal to the note's without an edit: the label reads
// "Saved" again at the next frame.
TEST_F(HeaderTest, SaveStateFollowsASave) {
  base::TempDir dir;
  const std::string path = dir.write("a.md", "# Alpha\n");
  open("# Alpha‸\n", {.path = path, .folder = dir.path()});
  type("!");
  EXPECT_EQ(at("save-state").text, "Editing");
  editor.update([](Editor& e, EditorContext& cx) {
    ASSERT_TRUE(e.sync->write_file(e.doc.text()));
    cx.notify();
  });
  settle();
  EXPECT_EQ(at("save-state").text, "Saved");
}

// ---- Section pill, open-parent, the history arrows and "Aa"

TEST_F(HeaderTest, SectionPillByCase) {
  struct Case {
    const char* text;
    std::optional<std::string> pill;
  };
  const std::vector<Case> cases = {
      {"# Title‸\n\npara\n", std::nullopt},      // the title's own section
      {"## Title\n\n# Title‸\n", std::nullopt},  // a level-2 heading repeating the title
      {"para‸\n\n## Later\n", std::nullopt},     // no heading above the view
      {"## Section two‸\n\npara\n", "Section two"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    open(c.text);
    EXPECT_EQ(shown("section"), c.pill.has_value());
    if (c.pill) {
      EXPECT_EQ(at("section").text, *c.pill);
      EXPECT_EQ(crumbs().back(), "›");
    }
    window->close();
  }
}

TEST_F(HeaderTest, OpenParentOnlyForALoneNoteWithAParent) {
  struct Case {
    NoteSetup setup;
    std::optional<std::string> label;
  };
  const std::vector<Case> cases = {
      {{.path = "/x/Work/a.md"}, "Open Work as a folder"},
      {{.path = "/x/Work/a.md", .folder = "/x/Work"}, std::nullopt},
      {{}, std::nullopt},
      {{.path = "a.md"}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setup.path.value_or("untitled"));
    open("‸", c.setup);
    EXPECT_EQ(shown("open-parent"), c.label.has_value());
    if (c.label) {
      EXPECT_EQ(at("open-parent").text, *c.label);
      click("open-parent");
      EXPECT_EQ(fakes.calls("sidebar.open_chosen"), std::vector<std::string>{"sidebar.open_chosen /x/Work"});
    }
    window->close();
  }
}

// Arrows: disabled without history (no hover background, no pointer, the icon in color.line), enabled
// with it; both clicks reach the workspace.
TEST_F(HeaderTest, HistoryArrowsEnabledOnlyWithHistory) {
  const Tokens& t = theme();
  open("‸", {.path = "/n/a.md", .folder = "/n"});
  for (const char* id : {"back", "forward"}) {
    SCOPED_TRACE(id);
    const auto box = at(id).bounds;
    window->dispatch_mouse_move(centre(box));
    settle();
    EXPECT_TRUE(shows(inner_edge(box), t.color.background)) << "no hover background";
    EXPECT_NE(window->cursor(), ui::CursorStyle::PointingHand);
    EXPECT_GT(pixels_near(box, t.color.line), 0);
    EXPECT_EQ(pixels_near(box, t.color.text), 0);
  }
  with(editor, [](Editor& e) { e.back.push_back({"/n/b.md", 0}); });
  editor.update([](Editor&, EditorContext& cx) { cx.notify(); });
  settle();
  const auto box = at("back").bounds;
  window->dispatch_mouse_move(centre(box));
  settle();
  EXPECT_TRUE(shows(inner_edge(box), t.color.hover));
  EXPECT_EQ(window->cursor(), ui::CursorStyle::PointingHand);
  EXPECT_GT(pixels_near(box, t.color.text), 0);
  click("back");
  click("forward");
  EXPECT_EQ(fakes.calls("workspace.go_"), (std::vector<std::string>{"workspace.go_back", "workspace.go_forward"}));
}

// "Aa" is active (accent background) while the bar is shown or the session pins it, inactive otherwise;
// its click toggles the bar through the workspace.
TEST_F(HeaderTest, FormatToggleLooks) {
  const Tokens& t = theme();
  struct Case {
    bool shown;
    bool pinned;
    bool active;
  };
  for (const Case c : {Case{false, false, false}, Case{true, false, true}, Case{false, true, true}}) {
    SCOPED_TRACE(std::to_string(c.shown) + std::to_string(c.pinned));
    fakes.workspace->pinned = c.pinned;
    open("‸", {.format_bar = c.shown});
    const auto box = at("format-toggle").bounds;
    EXPECT_EQ(at("format-toggle").text, "Aa");
    EXPECT_TRUE(shows(inner_edge(box), c.active ? t.color.accent : t.color.background));
    EXPECT_EQ(shown("format-bar"), c.active);
    window->close();
  }
  fakes.workspace->pinned = false;
  open("‸");
  click("format-toggle");
  EXPECT_EQ(fakes.calls("workspace.toggle_format"), std::vector<std::string>{"workspace.toggle_format"});
}

// The agents row shows each agent with its dot and, with at least one agent, the count of new items; the
// header's left padding follows the sidebar.
TEST_F(HeaderTest, AgentsRowAndPadding) {
  const Tokens& t = theme();
  open("‸");
  EXPECT_FALSE(shown("agents"));
  // The inset for window buttons drawn over the header exists only where the title bar lies over the
  // content (macOS); on Linux the window manager draws it above, and the header starts at its padding.
#ifdef __APPLE__
  EXPECT_FLOAT_EQ(at("back").bounds.origin.x, t.header.inset_closed - 6);
#else
  EXPECT_FLOAT_EQ(at("back").bounds.origin.x, t.header.pad - 6) << "no gap left of the back button";
#endif
  with(editor, [](Editor& e) { e.agents.fresh = 2; });
  editor.update([](Editor&, EditorContext& cx) { cx.notify(); });
  settle();
  EXPECT_FALSE(shown("agents")) << "no row without agents";
  with(editor, [](Editor& e) {
    e.agents.agents = {{"Ada", ""}, {"Bo", ""}};
    e.sidebar = true;
  });
  editor.update([](Editor&, EditorContext& cx) { cx.notify(); });
  settle();
  EXPECT_EQ(at("agents").text, "AdaBo2 new");
  EXPECT_FLOAT_EQ(at("back").bounds.origin.x, t.header.pad - 6);
}

// A left press on the header that no control stops moves the window (once the pointer moved the drag
// distance) or, as a double click, does the title bar's double-click; a press on a control does neither,
// and the caret stays where it was.
TEST_F(HeaderTest, PressesOnTheHeader) {
  open("## Section‸ two\n\npara\n", {.path = "/x/Work/a.md", .format_bar = true});
  const Offset caret = ed().doc.head();
  const auto header = at("header").bounds;
  const auto gap_after = [&](std::string_view id) {
    const auto b = at(id).bounds;
    return ui::Point{b.origin.x + b.size.width + 1, centre(header).y};
  };
  struct Case {
    const char* name;
    ui::Point at;
    bool moves;
  };
  const std::vector<Case> cases = {
      {"empty header", gap_after("save-state"), true},
      {"a crumb", centre(at("crumb:0").bounds), true},
      {"the save-state label", centre(at("save-state").bounds), true},
      {"back arrow", centre(at("back").bounds), false},
      {"section pill", centre(at("section").bounds), false},
      {"open-parent", centre(at("open-parent").bounds), false},
      {"Aa", centre(at("format-toggle").bounds), false},
      {"the bar's gap", gap_after("format-style"), false},
  };
  const float d = float(QGuiApplication::styleHints()->startDragDistance());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t moves = window->system_moves();
    window->dispatch_mouse_down(c.at);
    window->dispatch_mouse_event(ui::MouseMoveEvent{{c.at.x + 2 * d, c.at.y}, ui::MouseButton::Left, {}});
    window->dispatch_mouse_up({c.at.x + 2 * d, c.at.y});
    EXPECT_EQ(window->system_moves(), moves + (c.moves ? 1 : 0));
    // A double click there.
    QWidget* top = window->qt_content()->window();
    const bool maximised = top->isMaximized();
    window->dispatch_mouse_event(ui::MouseDownEvent{ui::MouseButton::Left, c.at, {}, 2});
    window->dispatch_mouse_event(ui::MouseUpEvent{ui::MouseButton::Left, c.at, {}, 2});
    EXPECT_EQ(top->isMaximized(), c.moves ? !maximised : maximised);
    if (top->isMaximized()) top->showNormal();
    settle();
    EXPECT_EQ(ed().doc.head(), caret);
    EXPECT_EQ(ed().doc.anchor(), caret);
  }
  EXPECT_EQ(fakes.calls("sidebar.open_headings_menu").size(), 2u) << "the pill's two clicks";
}

// ---- The format bar

struct BarCase {
  const char* text;
  const char* label;
  std::vector<std::string> active;
};

TEST_F(HeaderTest, FormatBarShowsTheCaretsStyles) {
  const std::vector<BarCase> cases = {
      {"#‸# Title\n", "Text", {}},  // inside the heading's marker
      {"##### Deep‸\n", "Heading", {}},
      {"## Two‸\n", "Heading 2", {}},
      {"> - item‸\n", "Bulleted list", {"format-bullets"}},
      {"> quoted‸\n", "Quote", {}},
      {"1. one‸\n", "Numbered list", {"format-numbers"}},
      {"- [ ] task‸\n", "Task list", {"format-tasks"}},
      {"```\nco‸de\n```\n", "Code block", {}},
      {"a **bo◊ld** and‸ more\n", "Text", {"format-bold"}},
      {"*it‸*\n", "Text", {"format-italic"}},
      {"~~st‸~~\n", "Text", {"format-strike"}},
      {"`co‸`\n", "Text", {"format-code"}},
      {"[li‸nk](u)\n", "Text", {"format-link"}},
  };
  const Tokens& t = theme();
  const std::vector<std::string> toggles = {"format-bold",  "format-italic",  "format-strike",  "format-code",
                                            "format-link",  "format-bullets", "format-numbers", "format-tasks",
                                            "format-table", "format-more",    "format-pin"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    open(c.text, {.format_bar = true});
    EXPECT_EQ(at("format-style").text, c.label);
    for (const auto& id : toggles) {
      const bool active = std::find(c.active.begin(), c.active.end(), id) != c.active.end();
      EXPECT_TRUE(shows(inner_edge(at(id).bounds), active ? t.color.line : t.color.background)) << id;
    }
    window->close();
  }
}

// A control used on a note, and the note after it.
struct EditCase {
  const char* control;
  const char* before;
  const char* after;
};

TEST_F(HeaderTest, FormatBarClicks) {
  const std::vector<EditCase> cases = {
      {"format-bold", "a ◊word‸ b", "a **word** b"},
      {"format-italic", "a ◊word‸ b", "a *word* b"},
      {"format-strike", "a ◊word‸ b", "a ~~word~~ b"},
      {"format-code", "a ◊word‸ b", "a `word` b"},
      {"format-link", "a ◊word‸ b", "a [word]() b"},
      {"format-bullets", "item‸", "- item"},
      {"format-bullets", "- item‸", "item"},
      {"format-numbers", "item‸", "1. item"},
      {"format-tasks", "item‸", "- [ ] item"},
      {"format-table", "‸", "|     |     |     |\n| --- | --- | --- |\n|     |     |     |\n|     |     |     |\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.control) + " on " + c.before);
    open(c.before, {.format_bar = true});
    window->blur();
    const uint64_t revision = ed().doc.revision();
    click(c.control);
    EXPECT_EQ(text(), c.after);
    EXPECT_EQ(ed().seen_revision, ed().doc.revision()) << "after the after-edit step";
    EXPECT_GT(ed().doc.revision(), revision);
    EXPECT_TRUE(window->is_focused(ed().focus));
    window->close();
  }
  open("‸", {.format_bar = true});
  click("format-pin");
  EXPECT_EQ(fakes.calls("workspace.pin_format"), std::vector<std::string>{"workspace.pin_format"});
}

// The pin shows "pin-off" in color.text while pinned and "pin" in color.muted otherwise; pinned, the bar
// shows without format_bar.
TEST_F(HeaderTest, PinIconFollowsTheSession) {
  const Tokens& t = theme();
  open("‸", {.format_bar = true});
  const auto unpinned = at("format-pin").bounds;
  EXPECT_GT(pixels_near(unpinned, t.color.muted), 0);
  EXPECT_EQ(pixels_near(unpinned, t.color.text), 0);
  window->close();
  fakes.workspace->pinned = true;
  open("‸");
  const auto pinned = at("format-pin").bounds;
  EXPECT_GT(pixels_near(pinned, t.color.text), 0);
}

TEST(Icons, NineBuiltInTextsOthersFromTheKit) {
  for (const char* name : {"pin", "pin-off", "code", "link", "list", "list-ordered", "list-todo", "table", "folder"}) {
    const auto svg = builtin_icon(name);
    ASSERT_TRUE(svg) << name;
    EXPECT_TRUE(svg->starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\"")) << name;
    EXPECT_NE(svg->find("viewBox=\"0 0 24 24\""), std::string_view::npos);
    EXPECT_NE(svg->find("stroke=\"currentColor\""), std::string_view::npos);
  }
  for (const char* name : {"chevron-down", "ellipsis", "plus", "search", "Pin", "pin "})
    EXPECT_FALSE(builtin_icon(name)) << name;
}

// Every built-in icon draws strokes in the colour asked for.
TEST_F(HeaderTest, BuiltInIconsDraw) {
  for (const char* name : {"pin", "pin-off", "code", "link", "list", "list-ordered", "list-todo", "table", "folder"}) {
    SCOPED_TRACE(name);
    const ui::Image img = kit::render_icon(app, std::string(*builtin_icon(name)), 24, ui::rgb(0xff0000), 1);
    int red = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if (img.pixel(x, y).r > 200 && img.pixel(x, y).a > 200) ++red;
    EXPECT_GT(red, 20);
  }
}

// ---- Menus

TEST_F(HeaderTest, StyleMenuSelectsTheCurrentStyle) {
  struct Case {
    const char* text;
    std::optional<std::string> selected;
  };
  const std::vector<Case> cases = {
      {"## Two‸\n", "Heading 2"}, {"##### Five‸\n", std::nullopt},     {"#‸# Two\n", "Text"},
      {"> quote‸\n", "Quote"},    {"```\ncode‸\n```\n", "Code block"}, {"- item‸\n", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    open(c.text, {.format_bar = true});
    click("format-style");
    ASSERT_TRUE(ed().popup_menu.shown());
    EXPECT_EQ(menu_labels(),
              (std::vector<std::string>{"Text", "Heading 1", "Heading 2", "Heading 3", "Quote", "Code block"}));
    const auto selected = selected_entry();
    EXPECT_EQ(selected ? std::optional(menu_labels()[*selected]) : std::nullopt, c.selected);
    EXPECT_EQ(ed().popup_menu.shown()->width, 220);
    window->close();
  }
}

TEST_F(HeaderTest, ChoosingABlockStyle) {
  const std::vector<EditCase> cases = {
      {"Heading 3", "##### Five‸\n", "### Five\n"},
      {"Quote", "> quoted‸\n", "> quoted\n"},  // already a quote: nothing changes
      {"Heading 2", "## Two‸\n", "## Two\n"},  // already that heading
      {"Text", "text‸\n", "text\n"},
      {"Code block", "```\ncode‸\n```\n", "code\n"},  // a code block is always passed on
      {"Heading 1", "plain‸\n", "# plain\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.control) + " on " + c.before);
    open(c.before, {.format_bar = true});
    click("format-style");
    click(at(item(entry_index(c.control))).bounds.origin + ui::Point{20, 5});
    EXPECT_FALSE(ed().popup_menu.shown()) << "the menu closes";
    EXPECT_EQ(text(), c.after);
    window->close();
  }
}

// The insert menu: the 18 commands with their icons as hints; near the window's left edge the panel is
// kept 8 px inside.
TEST_F(HeaderTest, InsertMenuNearTheLeftEdge) {
  open("‸", {.format_bar = true});
  click("format-more");
  ASSERT_TRUE(ed().popup_menu.shown());
  EXPECT_EQ(ed().popup_menu.shown()->entries.size(), pennet_doc::slash::commands().size());
  EXPECT_EQ(ed().popup_menu.shown()->entries.front().label, std::string(pennet_doc::slash::commands().front().title));
  EXPECT_EQ(ed().popup_menu.shown()->entries.front().hint, std::string(pennet_doc::slash::commands().front().icon));
  const float pointer_x = centre(at("format-more").bounds).x;
  EXPECT_FLOAT_EQ(ed().popup_menu.shown()->origin.x, pointer_x - 180);
  EXPECT_FLOAT_EQ(ed().popup_menu.shown()->origin.y, theme().header.height - 4);
  EXPECT_FLOAT_EQ(at("menu").bounds.origin.x, pointer_x - 180);
  EXPECT_FLOAT_EQ(at("menu").bounds.size.width, 230);

  // Opened with the pointer 20 px from the left edge.
  window->dispatch_mouse_move(ui::Point{20, 200});
  editor.update([&](Editor& e, EditorContext& cx) { e.open_insert_menu(*window, cx); });
  settle();
  EXPECT_FLOAT_EQ(ed().popup_menu.shown()->origin.x, 20 - 180);
  EXPECT_FLOAT_EQ(at("menu").bounds.origin.x, 8);
}

TEST_F(HeaderTest, InsertingASheetTakesTheNextFreeId) {
  open("```sheet id=sheet1\na\n```\n\n‸", {.format_bar = true});
  click("format-more");
  click(centre(at(item(entry_index("Sheet"))).bounds));
  EXPECT_NE(text().find("```sheet id=sheet2\n"), std::string::npos) << text();
  EXPECT_TRUE(window->is_focused(ed().focus));
}

// A menu of two items that log what ran; the second has an alternate action.
class MenuChoiceTest : public HeaderTest {
 protected:
  void open_logged_menu() {
    editor.update([&](Editor& e, EditorContext& cx) {
      const auto logged = [log = ran](std::string what) {
        return menu::action([log, what](Editor&, ui::Window&, EditorContext&) { log->push_back(what); });
      };
      std::vector<menu::Entry> entries;
      entries.push_back(menu::Entry::title("Section"));
      entries.push_back(menu::Entry::item("Plain", logged("plain")));
      entries.push_back(menu::Entry::separator());
      menu::Entry alt = menu::Entry::item("With alternate", logged("action"));
      alt.alt_action = logged("alt");
      entries.push_back(std::move(alt));
      e.open_menu(std::move(entries), {300, 60}, 200, cx);
    });
    settle();
  }
  std::shared_ptr<std::vector<std::string>> ran = std::make_shared<std::vector<std::string>>();
};

TEST_F(MenuChoiceTest, AltChoosesTheAlternateOnlyForAMouseClickThatHasOne) {
  open("‸");
  const ui::Modifiers alt{.alt = true};
  struct Case {
    uint64_t entry;
    bool mouse;
    ui::Modifiers mods;
    const char* ran;
  };
  const std::vector<Case> cases = {
      {3, true, alt, "alt"},
      {3, true, {}, "action"},
      {1, true, alt, "plain"},
      {3, false, alt, "action"},
  };
  for (const auto& c : cases) {
    ran->clear();
    open_logged_menu();
    if (c.mouse) {
      click(centre(at(item(c.entry)).bounds), c.mods);
    } else {
      // Not from the mouse: no release modifiers to look at.
      editor.update([&](Editor& e, EditorContext& cx) { e.choose_menu_item(c.entry, std::nullopt, *window, cx); });
    }
    EXPECT_EQ(*ran, std::vector<std::string>{c.ran});
    EXPECT_FALSE(ed().popup_menu.shown());
  }
}

TEST_F(MenuChoiceTest, RowsOfEachKindAndTheSelectedOne) {
  const Tokens& t = theme();
  open("‸");
  open_logged_menu();
  editor.update([](Editor& e, EditorContext& cx) {
    menu::Menu m = *e.popup_menu.shown();
    m.entries[1].selected = true;
    e.open_menu(std::move(m.entries), m.origin, m.width, cx);
  });
  settle();
  const auto panel = at("menu").bounds;
  EXPECT_FLOAT_EQ(panel.origin.x, 300);
  EXPECT_FLOAT_EQ(panel.origin.y, 60);
  EXPECT_FLOAT_EQ(panel.size.width, 200);
  EXPECT_EQ(at("menu").text, "SectionPlainWith alternate");
  EXPECT_FALSE(shown(item(0)));  // the title and the separator are no items
  EXPECT_FALSE(shown(item(2)));
  EXPECT_GE(at(item(1)).bounds.size.height, t.menu.row);
  EXPECT_TRUE(shows(inner_edge(at(item(1)).bounds), t.color.hover));
  EXPECT_TRUE(shows(inner_edge(at(item(3)).bounds), t.color.background));
}

// An action may open another menu: the chosen menu is closed before the action runs.
TEST_F(MenuChoiceTest, AnActionThatOpensAnotherMenu) {
  open("‸");
  editor.update([&](Editor& e, EditorContext& cx) {
    std::vector<menu::Entry> entries;
    entries.push_back(menu::Entry::item("More…", menu::action([](Editor& ed, ui::Window&, EditorContext& c) {
                                          std::vector<menu::Entry> next;
                                          next.push_back(menu::Entry::item(
                                              "Second", menu::action([](Editor&, ui::Window&, EditorContext&) {})));
                                          ed.open_menu(std::move(next), {40, 40}, 150, c);
                                        })));
    e.open_menu(std::move(entries), {300, 60}, 200, cx);
  });
  settle();
  click(centre(at(item(0)).bounds));
  EXPECT_EQ(menu_labels(), std::vector<std::string>{"Second"});
  EXPECT_EQ(at(item(0)).text, "Second");
}

// A press outside the panel, with any button, closes the menu and goes on to what lies under it; closing
// with no menu open answers false and asks no frame.
TEST_F(MenuChoiceTest, PressOutsideClosesAndGoesOn) {
  open("one\n\ntwo‸\n");
  open_logged_menu();
  window->dispatch_mouse_event(ui::MouseDownEvent{ui::MouseButton::Right, {900, 300}, {}, 1});
  window->dispatch_mouse_event(ui::MouseUpEvent{ui::MouseButton::Right, {900, 300}, {}, 1});
  settle();
  EXPECT_FALSE(ed().popup_menu.shown());
  EXPECT_TRUE(ran->empty());
  const uint64_t frames = window->frame_count();
  editor.update([](Editor& e, EditorContext& cx) { EXPECT_FALSE(e.close_menu(cx)); });
  window->draw_if_needed();
  EXPECT_EQ(window->frame_count(), frames);

  // One press on format-more while the style menu is open: that menu closes, the insert menu opens.
  with(editor, [](Editor& e) { e.format_bar.set_shown(true); });
  editor.update([](Editor&, EditorContext& cx) { cx.notify(); });
  settle();
  click("format-style");
  ASSERT_EQ(menu_labels().front(), "Text");
  click("format-more");
  ASSERT_TRUE(ed().popup_menu.shown());
  EXPECT_EQ(ed().popup_menu.shown()->entries.size(), pennet_doc::slash::commands().size());
}

// Escape closes the popup menu first, then the slash menu (remembered as dismissed at its "/"), then the
// find bar (the page takes the keyboard back); with nothing open it does nothing.
TEST_F(MenuChoiceTest, DismissClosesTheMenuBeforeTheSlashMenuAndFind) {
  open("/h‸");
  with(editor, [](Editor& e) { e.find_bar.open({}, {}, 0); });
  editor.update([](Editor& e, EditorContext& cx) { e.after_edit(cx); });
  ASSERT_TRUE(ed().slash_menu.query());
  open_logged_menu();
  window->blur();
  const auto dismiss = [&] {
    editor.update([&](Editor& e, EditorContext& cx) { handle(e, Dismiss{}, *window, cx); });
    settle();
  };
  dismiss();
  EXPECT_FALSE(ed().popup_menu.shown());
  EXPECT_TRUE(ed().slash_menu.query());
  EXPECT_TRUE(ed().find_bar.is_open());
  EXPECT_FALSE(shown("menu"));
  dismiss();
  EXPECT_FALSE(ed().slash_menu.query());
  EXPECT_EQ(ed().slash_menu.dismissed(), 0u);
  EXPECT_TRUE(ed().find_bar.is_open());
  dismiss();
  EXPECT_FALSE(ed().find_bar.is_open());
  EXPECT_TRUE(window->is_focused(ed().focus));
  const uint64_t frames = window->frame_count();
  dismiss();
  EXPECT_EQ(window->frame_count(), frames);
  EXPECT_TRUE(ran->empty());
}

// In the editor's own window, with its key bindings: the header above the page, the keys that reach the
// menu and the bar.
class EditorWindowTest : public HeaderTest {
 protected:
  EditorWindowTest() {
    app.use_manual_executor(clock);
    kit::init(app);
    bind_keys(app);
  }
  void open_editor(std::string_view with_marks, bool format_bar) {
    const state::Document marked = state::testing::marked(with_marks);
    ui::WindowOptions options = window_options(std::nullopt);
    options.show = false;
    window = &ui::Window::open<Editor>(
        app, options, [&](ui::Window&, ui::Context<Editor>& cx) { return Editor(marked.text(), std::nullopt, cx); });
    editor = *window->root<Editor>();
    with(editor, [&](Editor& e) {
      e.doc.select(marked.selection());
      e.format_bar.set_shown(format_bar);
    });
    window->focus(ed().focus);
    settle();
  }
  void key(int key, const QString& text = {}) {
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(static_cast<QObject*>(window->qt_content()), &e);
    settle();
  }
};

// Escape closes the popup menu first, then the slash menu, then the find bar.
TEST_F(EditorWindowTest, EscapeClosesTheMenuFirst) {
  open_editor("‸", false);
  key(Qt::Key_Slash, "/");
  ASSERT_TRUE(ed().slash_menu.query());
  editor.update([&](Editor& e, EditorContext& cx) {
    e.find_bar.open({}, {}, 0);
    e.open_style_menu(*window, cx);
  });
  settle();
  ASSERT_TRUE(shown("menu"));
  ASSERT_TRUE(shown("header"));
  key(Qt::Key_Escape);
  EXPECT_FALSE(ed().popup_menu.shown());
  EXPECT_FALSE(shown("menu"));
  EXPECT_TRUE(ed().slash_menu.query());
  EXPECT_TRUE(ed().find_bar.is_open());
  key(Qt::Key_Escape);
  EXPECT_FALSE(ed().slash_menu.query());
  EXPECT_TRUE(ed().find_bar.is_open());
  key(Qt::Key_Escape);
  EXPECT_FALSE(ed().find_bar.is_open());
  EXPECT_EQ(text(), "/");
}

// The block-style menu's hints name the bindings of its actions in the platform's key names, as the menu
// bar does: "Ctrl+Alt+0" on Linux, not the Mac's "⌥⌘0".
TEST_F(EditorWindowTest, StyleMenuHintsNameTheBindings) {
  open_editor("‸", true);
  editor.update([&](Editor& e, EditorContext& cx) { e.open_style_menu(*window, cx); });
  settle();
  std::vector<std::string> hints;
  for (const menu::Entry& entry : ed().popup_menu.shown()->entries)
    hints.push_back(entry.label + "|" + entry.hint.value_or(""));
#ifdef __APPLE__
  const std::vector<std::string> want{"Text|⌥⌘0",      "Heading 1|⌥⌘1", "Heading 2|⌥⌘2",
                                      "Heading 3|⌥⌘3", "Quote|",        "Code block|"};
#else
  const std::vector<std::string> want{
      "Text|Ctrl+Alt+0", "Heading 1|Ctrl+Alt+1", "Heading 2|Ctrl+Alt+2", "Heading 3|Ctrl+Alt+3",
      "Quote|",          "Code block|"};
#endif
  EXPECT_EQ(hints, want);
}

// Typing hides a bar that is shown but not pinned, and "Aa" goes back to its inactive look; a pinned bar
// stays, and "Aa" with it.
TEST_F(EditorWindowTest, TypingHidesTheUnpinnedBar) {
  const Tokens& t = theme();
  for (const bool pinned : {false, true}) {
    SCOPED_TRACE(pinned ? "pinned" : "shown");
    fakes.workspace->pinned = pinned;
    open_editor("‸", true);
    ASSERT_TRUE(shown("format-bar"));
    key(Qt::Key_X, "x");
    EXPECT_EQ(text(), "x");
    EXPECT_EQ(shown("format-bar"), pinned);
    EXPECT_TRUE(shows(inner_edge(at("format-toggle").bounds), pinned ? t.color.accent : t.color.background));
    window->close();
  }
}

}  // namespace
}  // namespace pennet_editor::view
