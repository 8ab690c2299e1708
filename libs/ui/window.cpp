#include "ui/window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStyleHints>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "ui/ime_qt.h"
#include "ui/menu_qt.h"
#include "ui/qt_paint.h"
#include "ui/text.h"

namespace ui {

namespace {

std::atomic<uint64_t> g_window_ids{0};

Qt::CursorShape qt_cursor(CursorStyle s) {
  switch (s) {
    case CursorStyle::IBeam: return Qt::IBeamCursor;
    case CursorStyle::PointingHand: return Qt::PointingHandCursor;
    case CursorStyle::Arrow: break;
  }
  return Qt::ArrowCursor;
}

// A close asked of the window's top-level widget, whichever it is (with or without a menu bar): the App's
// close handler may take it over; otherwise the Window closes.
void close_window(Window& window, QCloseEvent* e) {
  if (window.app().close_requested(window)) {
    e->ignore();
    return;
  }
  e->accept();
  window.close();
}

}  // namespace

// The Qt widget of a window: it forwards events to the Window and replays the last scene when painted.
class WindowWidget final : public QWidget {
 public:
  explicit WindowWidget(Window& w)
      : window_(w),
        clicks_(uint64_t(std::max(0, QGuiApplication::styleHints()->mouseDoubleClickInterval())),
                float(QGuiApplication::styleHints()->mouseDoubleClickDistance())) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Keys reach the keymap; the framework keeps its own focus inside the window.
    setFocusPolicy(Qt::StrongFocus);
  }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override { window_.request_frame(); }
  void moveEvent(QMoveEvent*) override {
    if (isWindow()) window_.frame_moved();
  }
  void closeEvent(QCloseEvent* e) override { close_window(window_, e); }
  bool event(QEvent* e) override {
    if (e->type() == QEvent::ShortcutOverride) {
      // A keystroke the keymap resolves is ours: no Qt shortcut (a menu's) fires for it too.
      auto* k = static_cast<QKeyEvent*>(e);
      auto stroke = Keystroke::from_qt(k->key(), int(k->modifiers()), k->text().toStdString());
      if (stroke && window_.binds(*stroke)) {
        e->accept();
        return true;
      }
    }
    return QWidget::event(e);
  }
  // Tab and Backtab are keystrokes like any other, not focus moves between Qt widgets.
  bool focusNextPrevChild(bool) override { return false; }
  void keyPressEvent(QKeyEvent* e) override {
    auto stroke = Keystroke::from_qt(e->key(), int(e->modifiers()), e->text().toStdString());
    if (!stroke || !window_.dispatch_keystroke(*stroke, e->text().toStdString())) e->ignore();
  }
  void inputMethodEvent(QInputMethodEvent* e) override {
    InputHandler* h = window_.ime_target();
    if (!h) return;
    bool composing = window_.app().update([&](App&) { return ime::apply(*h, *e); });
    window_.set_composing(composing);
    e->accept();
  }
  QVariant inputMethodQuery(Qt::InputMethodQuery q) const override {
    InputHandler* h = window_.input_handler();
    if (!h) return QWidget::inputMethodQuery(q);
    return window_.app().update([&](App&) { return ime::query(*h, *window_.input_bounds(), q); });
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    MouseMoveEvent m{point(e), std::nullopt, Modifiers::from_qt(int(e->modifiers()))};
    if (e->buttons() & Qt::LeftButton) m.pressed_button = MouseButton::Left;
    else if (e->buttons() & Qt::RightButton) m.pressed_button = MouseButton::Right;
    else if (e->buttons() & Qt::MiddleButton) m.pressed_button = MouseButton::Middle;
    window_.dispatch_mouse_event(m);
  }
  void leaveEvent(QEvent*) override { window_.dispatch_mouse_move(std::nullopt); }
  void focusOutEvent(QFocusEvent* e) override {
    window_.cancel_drag();
    QWidget::focusOutEvent(e);
  }
  void mousePressEvent(QMouseEvent* e) override { press(e); }
  // Qt's double click is the second press; the count is ours.
  void mouseDoubleClickEvent(QMouseEvent* e) override { press(e); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    auto b = button(e->button());
    if (!b) return;
    window_.dispatch_mouse_event(MouseUpEvent{*b, point(e), Modifiers::from_qt(int(e->modifiers())), last_count_});
  }
  void wheelEvent(QWheelEvent* e) override {
    ScrollDelta d;
    if (!e->pixelDelta().isNull()) {
      d.delta = {float(e->pixelDelta().x()), float(e->pixelDelta().y())};
    } else {
      float lines = float(QApplication::wheelScrollLines());
      d.delta = {float(e->angleDelta().x()) / 120 * lines, float(e->angleDelta().y()) / 120 * lines};
      d.lines = true;
    }
    window_.dispatch_mouse_event(ScrollWheelEvent{Point{float(e->position().x()), float(e->position().y())}, d,
                                                  Modifiers::from_qt(int(e->modifiers()))});
    e->accept();
  }

 private:
  static Point point(const QMouseEvent* e) { return Point{float(e->position().x()), float(e->position().y())}; }
  static std::optional<MouseButton> button(Qt::MouseButton b) {
    switch (b) {
      case Qt::LeftButton: return MouseButton::Left;
      case Qt::RightButton: return MouseButton::Right;
      case Qt::MiddleButton: return MouseButton::Middle;
      case Qt::BackButton: return MouseButton::Back;
      case Qt::ForwardButton: return MouseButton::Forward;
      default: return std::nullopt;
    }
  }
  void press(QMouseEvent* e) {
    auto b = button(e->button());
    if (!b) return;
    last_count_ = clicks_.press(*b, point(e), e->timestamp());
    window_.dispatch_mouse_event(MouseDownEvent{*b, point(e), Modifiers::from_qt(int(e->modifiers())), last_count_});
  }

  Window& window_;
  ClickCounter clicks_;
  int last_count_ = 1;
};

// The top-level window that hosts the content widget under a menu bar; closing it closes the Window.
class MenuFrame final : public QMainWindow {
 public:
  explicit MenuFrame(Window& w) : window_(w) {}

 protected:
  void closeEvent(QCloseEvent* e) override { close_window(window_, e); }
  void moveEvent(QMoveEvent*) override { window_.frame_moved(); }

 private:
  Window& window_;
};

struct Window::Impl {
  std::unique_ptr<WindowWidget> widget;
  // Present once the App has menus: the content widget is its central widget then.
  std::unique_ptr<MenuFrame> frame;
  Size drawn_size;  // the size of the last frame
  float drawn_scale = 0;
  Scene previous;  // the frame before the last, while the last one's damage is worked out
  Damage damage;   // what the last frame changed
  bool in_paint = false;
  bool keep_on_screen = false;
  bool fitted = false;  // fit_on_screen ran once the window manager's frame was known
  int fit_checks = 0;   // looks for that frame so far
};

namespace {

// What the window manager's frame adds to each side of a top-level widget (nothing before it is framed).
Edges decorations(const QWidget& top) {
  const QRect frame = top.frameGeometry(), inner = top.geometry();
  return Edges{float(inner.top() - frame.top()), float(frame.right() - inner.right()),
               float(frame.bottom() - inner.bottom()), float(inner.left() - frame.left())};
}

}  // namespace

Placement fit_window(Bounds area, Point at, Size content, Edges frame) {
  // Where it stays: the content shrinks to what is left right of and below the wanted place.
  const Point inside{std::max(area.left(), at.x), std::max(area.top(), at.y)};
  const float left_w = area.right() - inside.x - frame.left - frame.right;
  const float left_h = area.bottom() - inside.y - frame.top - frame.bottom;
  if (left_w >= content.width / 2 && left_h >= content.height / 2)
    return {inside, {std::min(content.width, left_w), std::min(content.height, left_h)}};
  // Too little left there: the window moves back inside, shrunk only to the whole area.
  const float room_w = area.size.width - frame.left - frame.right;
  const float room_h = area.size.height - frame.top - frame.bottom;
  Placement p{at, {std::max(1.f, std::min(content.width, room_w)), std::max(1.f, std::min(content.height, room_h))}};
  const float outer_w = p.content.width + frame.left + frame.right;
  const float outer_h = p.content.height + frame.top + frame.bottom;
  p.at.x = std::max(area.left(), std::min(at.x, area.right() - outer_w));
  p.at.y = std::max(area.top(), std::min(at.y, area.bottom() - outer_h));
  return p;
}

Placement place_window(Bounds area, Size content, Edges frame, std::optional<Point> after) {
  const Placement fitted = fit_window(area, area.origin, content, frame);
  const float outer_w = fitted.content.width + frame.left + frame.right;
  const float outer_h = fitted.content.height + frame.top + frame.bottom;
  Point at{area.left() + std::floor((area.size.width - outer_w) / 2),
           area.top() + std::floor((area.size.height - outer_h) / 2)};
  if (after) {
    // Past the area's end the window gets smaller to stay offset from the last one (fit_window); once that
    // would leave less than half of it, the cascade starts again at the area's top-left corner.
    at = *after + Point{kCascade, kCascade};
    const float left_w = area.right() - at.x - frame.left - frame.right;
    const float left_h = area.bottom() - at.y - frame.top - frame.bottom;
    if (left_w < fitted.content.width / 2 || left_h < fitted.content.height / 2) at = area.origin;
  }
  return fit_window(area, at, fitted.content, frame);
}

void WindowWidget::paintEvent(QPaintEvent* e) {
  // Shown: the window manager frames it about now.
  if (window_.impl_->fit_checks == 0) window_.frame_moved();
  Size now{float(width()), float(height())};
  const uint64_t before = window_.frame_count();
  // A frame asked for otherwise is drawn by its own turn, which then asks for the paint of its damage.
  if (!window_.in_frame() && !(now == window_.impl_->drawn_size)) {
    window_.request_frame();
    window_.impl_->in_paint = true;
    window_.draw_if_needed();
    window_.impl_->in_paint = false;
  }
  // Only what Qt asks for is painted: the backing store keeps the rest of the last image. A frame drawn
  // here (a resize) may have changed more than that: the rest is painted next.
  const bool drew = window_.frame_count() != before;
  const bool partial = drew && e->region() != QRegion(rect());
  std::vector<Bounds> rects;
  for (const QRect& r : e->region()) rects.push_back(detail::to_bounds(r));
  QPainter painter(this);
  detail::repaint_region(window_.scene(), painter, float(devicePixelRatioF()), rects, white());
  if (partial) {
    QMetaObject::invokeMethod(
        this, [this] { update(); }, Qt::QueuedConnection);
    return;
  }
  window_.painted_ = window_.frame_count();
}

Window& Window::create(App& app, const WindowOptions& options) {
  std::unique_ptr<Window> w(new Window(app, options));
  Window& ref = *w;
  app.adopt_window(std::move(w));
  return ref;
}

Window::Window(App& app, const WindowOptions& options)
    : app_(app), id_(++g_window_ids), impl_(std::make_unique<Impl>()) {
  impl_->widget = std::make_unique<WindowWidget>(*this);
  QWidget& widget = *impl_->widget;
  int w = std::max(1, int(std::lround(options.size.width))), h = std::max(1, int(std::lround(options.size.height)));
  widget.resize(w, h);
  // The last window opened before this one, whose frame a new window cascades from.
  const QWidget* last = app.windows().empty() ? nullptr : app.windows().back()->qt_window();
  title_ = options.title;
  widget.setWindowTitle(QString::fromStdString(title_));
  ime_ = std::make_unique<ime::QtBridge>();
  notify_sub_ = app.on_notify([this](EntityId id) {
    if (last_.rendered.count(id) || (in_frame_ && next_.rendered.count(id))) request_frame();
  });
  if (!app.menus().empty()) install_menus(app.menus());
  QWidget* top = qt_window();
  if (options.position) {
    top->move(int(options.position->x), int(options.position->y));
  } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // A window opened hidden is on no screen yet: it keeps the size asked for.
    if (options.keep_on_screen && options.show) {
      impl_->keep_on_screen = true;
      // The window manager's frame is known only once a window is shown: the last window's stands in.
      Edges frame;
      std::optional<Point> after;
      if (last && last->isVisible()) {
        frame = decorations(*last);
        after = Point{float(last->frameGeometry().x()), float(last->frameGeometry().y())};
      }
      if (impl_->frame) frame.top += float(impl_->frame->menuBar()->sizeHint().height());
      const Placement p = place_window(detail::to_bounds(area), {float(w), float(h)}, frame, after);
      resize_content(p.content);
      top->move(int(p.at.x), int(p.at.y));
    } else {
      top->move(area.x() + (area.width() - top->width()) / 2, area.y() + (area.height() - top->height()) / 2);
    }
  }
  if (options.show) top->show();
}

void Window::resize_content(Size size) {
  const int w = std::max(1, int(std::lround(size.width))), h = std::max(1, int(std::lround(size.height)));
  if (impl_->frame) impl_->frame->resize(w, h + impl_->frame->menuBar()->sizeHint().height());
  impl_->widget->resize(w, h);
}

void Window::frame_moved() {
  // Framing moves the window, and the frame's size is known from then on. Checked after the event, not
  // inside it, since fitting moves the window again.
  if (!impl_->keep_on_screen || impl_->fitted) return;
  QMetaObject::invokeMethod(
      qt_window(), [this] { fit_on_screen(); }, Qt::QueuedConnection);
}

void Window::fit_on_screen() {
  if (!impl_->keep_on_screen || impl_->fitted || closed_) return;
  QWidget* top = qt_window();
  QScreen* screen = top->screen();
  if (!screen || !top->isVisible()) return;
  Edges frame = decorations(*top);
  // Until a window manager's frame shows, the window is only kept inside the area (without a window
  // manager nobody moves it anyway); once it shows, the fit is final and the user moves the window freely.
  // Framing keeps the frame's place and sends the window no event, so it is looked for a few times.
  impl_->fitted = frame.any();
  constexpr int kFitChecks = 20;
  if (!impl_->fitted && ++impl_->fit_checks < kFitChecks) QTimer::singleShot(100, top, [this] { fit_on_screen(); });
  frame.top += float(impl_->widget->mapTo(top, QPoint(0, 0)).y());  // the menu bar
  const Placement p = fit_window(detail::to_bounds(screen->availableGeometry()),
                                 {float(top->frameGeometry().x()), float(top->frameGeometry().y())}, size(), frame);
  if (p.content != size()) resize_content(p.content);
  if (p.at != Point{float(top->frameGeometry().x()), float(top->frameGeometry().y())})
    top->move(int(p.at.x), int(p.at.y));
}

Window::~Window() {
  animation_.cancel();
  render_root_ = nullptr;
  root_holder_.reset();
  // The frame would delete its central widget: the content widget is taken back first.
  if (impl_->frame) {
    impl_->frame->takeCentralWidget();
    impl_->widget->setParent(nullptr);
  }
  impl_->widget.reset();
  impl_->frame.reset();
}

QWidget* Window::qt_window() const {
  if (impl_->frame) return impl_->frame.get();
  return impl_->widget.get();
}

void Window::install_menus(const std::vector<Menu>& menus) {
  QWidget* content = impl_->widget.get();
  if (!impl_->frame) {
    // The content keeps its size and place; the frame grows by the menu bar.
    QPoint at = content->pos();
    QSize size = content->size();
    bool shown = content->isVisible();
    impl_->frame = std::make_unique<MenuFrame>(*this);
    impl_->frame->setWindowTitle(content->windowTitle());
    impl_->frame->setCentralWidget(content);
    impl_->frame->move(at);
    impl_->frame->setMenuBar(detail::build_menu_bar(*this, menus));
    int bar = impl_->frame->menuBar()->sizeHint().height();
    impl_->frame->resize(size.width(), size.height() + bar);
    content->resize(size);
    if (shown && !closed_) impl_->frame->show();
    content->setFocus();
    return;
  }
  impl_->frame->setMenuBar(detail::build_menu_bar(*this, menus));  // the old bar is deleted
}

void Window::set_root(EntityId id, std::function<AnyElement(Window&)> render, std::shared_ptr<void> holder,
                      std::type_index type) {
  root_id_ = id;
  render_root_ = std::move(render);
  root_holder_ = std::move(holder);
  root_type_ = type;
  request_frame();
}

void Window::close() {
  if (closed_) return;
  if (in_frame_) {
    // The frame still paints the root view's elements: the close waits until the frame is done.
    close_pending_ = true;
    return;
  }
  closed_ = true;
  animation_.cancel();
  notify_sub_.reset();
  // Dropping the root view runs its release observers.
  auto holder = std::move(root_holder_);
  render_root_ = nullptr;
  holder.reset();
  if (QWidget* top = qt_window()) top->hide();
  if (auto* text = app_.try_global<TextSystem>()) text->forget(id_);
  app_.remove_window(this);
}

QWidget* Window::qt_content() const { return impl_->widget.get(); }

Size Window::size() const {
  const QWidget& w = *impl_->widget;
  return {float(w.width()), float(w.height())};
}

float Window::scale_factor() const { return float(impl_->widget->devicePixelRatioF()); }

void Window::set_title(std::string_view title) {
  if (title == title_) return;
  title_ = std::string(title);
  QString t = QString::fromUtf8(title.data(), qsizetype(title.size()));
  impl_->widget->setWindowTitle(t);
  if (impl_->frame) impl_->frame->setWindowTitle(t);
}

void Window::request_frame() {
  if (closed_) return;
  dirty_ = true;
  if (in_frame_) return;  // the frame in progress schedules one more when it ends
  schedule();
}

void Window::schedule() {
  if (scheduled_ || closed_) return;
  scheduled_ = true;
  QMetaObject::invokeMethod(
      impl_->widget.get(),
      [this] {
        scheduled_ = false;
        const QWindow* shown = qt_window()->windowHandle();
        const uint64_t drawn = frames_;
        draw_if_needed();
        if (back_to_back_ && frames_ != drawn && shown != nullptr && shown->handle() != nullptr && shown->isExposed() &&
            !impl_->damage.empty()) {
          // Each frame reaches the screen before the next one is drawn: Qt posts paint events at a low
          // priority, so frames queued one after another would never let one through.
          QRegion region;
          for (const Bounds& b : impl_->damage.repaint()) region += detail::outward_rect(b);
          impl_->widget->repaint(region);
        }
      },
      Qt::QueuedConnection);
}

void Window::request_animation_frame() {
  if (back_to_back_) {
    request_frame();
    return;
  }
  if (!animation_.finished()) return;
  QScreen* screen = impl_->widget->screen();
  double hz = screen && screen->refreshRate() > 1 ? screen->refreshRate() : 60;
  animation_ = app_.after(1000.0 / hz, [this] { request_frame(); });
}

bool Window::settled() const {
  if (closed_) return true;  // it draws nothing more
  if (dirty_ || scheduled_) return false;
  // A hidden window is never painted: its frames are all it shows.
  return painted_ == frames_ || !impl_->widget->isVisible();
}

void Window::draw_if_needed() {
  if (dirty_ && !in_frame_ && !closed_) draw();
}

Image Window::grab_screen() const {
  QScreen* screen = impl_->widget->screen();
  if (!screen) return {};
  // The content's rectangle inside its top-level window (below the menu bar, when there is one).
  QWidget* top = qt_window();
  QPoint at = impl_->widget->mapTo(top, QPoint(0, 0));
  QPixmap shot = screen->grabWindow(top->winId(), at.x(), at.y(), impl_->widget->width(), impl_->widget->height());
  if (shot.isNull()) return {};
  return Image::from_qimage(shot.toImage());
}

Image Window::snapshot() const { return scene_.render(size(), scale_factor(), white()); }

void Window::draw() {
  in_frame_ = true;
  dirty_ = false;
  const bool resized = !(impl_->drawn_size == size()) || impl_->drawn_scale != scale_factor();
  impl_->drawn_size = size();
  impl_->drawn_scale = scale_factor();
  // The last frame is kept until this one's damage is known.
  std::swap(impl_->previous, scene_);
  app_.default_global<TextSystem>().begin_frame(id_);
  app_.update([&](App&) {
    scene_.clear();
    scene_.set_viewport(Bounds{{0, 0}, size()});
    layout_.clear();
    next_ = FrameData{};
    deferred_.clear();
    element_offset_ = {};
    text_styles_.assign(1, TextStyle{});
    masks_.assign(1, scene_.clip());
    hitbox_parents_.clear();
    id_stack_.clear();
    node_stack_.assign(1, 0);
    next_.rendered.insert(root_id_);

    AnyElement root = render_root_ ? render_root_(*this) : nullptr;
    if (root) {
      phase_ = Phase::Layout;
      LayoutId id = root->request_layout(*this);
      layout_.compute_frame(id, size());
      Bounds b = layout_.bounds(id);
      phase_ = Phase::Prepaint;
      root->prepaint(b, *this);
      // Deferred elements are prepainted after the tree (their hitboxes on top), by priority, then in the
      // order they were deferred; they may defer more.
      for (size_t done = 0; done < deferred_.size();) {
        std::stable_sort(deferred_.begin() + long(done), deferred_.end(),
                         [](const Deferred& a, const Deferred& b) { return a.priority < b.priority; });
        size_t end = deferred_.size();
        for (; done < end; ++done) {
          // Prepaint may defer more elements and move the list: take what is needed first.
          Element* el = deferred_[done].element.get();
          LayoutId node = deferred_[done].layout;
          with_element_offset(deferred_[done].offset - element_offset_,
                              [&] { el->prepaint(layout_bounds(node), *this); });
        }
      }
      phase_ = Phase::Paint;
      root->paint(b, *this);
      for (size_t i = 0; i < deferred_.size(); ++i) {
        Deferred& d = deferred_[i];
        with_element_offset(d.offset - element_offset_, [&] { d.element->paint(layout_bounds(d.layout), *this); });
      }
    }
    draw_drag_preview();
    deferred_.clear();
    phase_ = Phase::Idle;
  });
  last_ = std::move(next_);
  next_ = FrameData{};
  if (auto* text = app_.try_global<TextSystem>()) text->finish_frame();
  in_frame_ = false;
  ++frames_;
  if (close_pending_) {
    close();
    return;
  }
  present(resized);
  impl_->widget->setAttribute(Qt::WA_InputMethodEnabled, live_input() != nullptr);
  check_composition();
  update_cursor();
  if (dirty_) schedule();
}

const Damage& Window::damage() const { return impl_->damage; }

void Window::present(bool whole) {
  Damage& d = impl_->damage;
  if (whole) d = Damage{std::nullopt, {Bounds{{0, 0}, size()}}};
  else d = diff_scenes(impl_->previous, scene_, scale_factor());
  impl_->previous.clear();
  // A frame that changes nothing shows what the screen already shows.
  if (d.empty() && painted_ + 1 == frames_) painted_ = frames_;
  QWidget& widget = *impl_->widget;
  // A hidden widget is painted whole when shown; a frame drawn inside a paint event is painted by it.
  if (!widget.isVisible() || impl_->in_paint || d.empty()) return;
  if (d.scroll) widget.scroll(0, int(d.scroll->dy), detail::outward_rect(d.scroll->area));
  QRegion region;
  for (const Bounds& b : d.rects) region += detail::outward_rect(b);
  widget.update(region);
}

void Window::with_element_offset(Point delta, FunctionRef<void()> fn) {
  Point saved = element_offset_;
  element_offset_ = element_offset_ + delta;
  fn();
  element_offset_ = saved;
}

void Window::with_text_style(const TextStyleRefinement& r, FunctionRef<void()> fn) {
  TextStyle s = text_styles_.back();
  if (r.size) s.size = *r.size;
  if (r.weight) s.weight = *r.weight;
  if (r.italic) s.italic = *r.italic;
  if (r.color) s.color = *r.color;
  if (r.family) s.family = *r.family;
  if (r.line_height) s.line_height = *r.line_height;
  if (r.strikethrough) s.strikethrough = *r.strikethrough;
  if (r.single_line) s.single_line = *r.single_line;
  text_styles_.push_back(std::move(s));
  fn();
  text_styles_.pop_back();
}

void Window::with_content_mask(Bounds b, FunctionRef<void()> fn) {
  masks_.push_back(masks_.back().intersect(b));
  const bool painting = phase_ == Phase::Paint;
  if (painting) scene_.push_clip(b);
  fn();
  if (painting) scene_.pop_clip();
  masks_.pop_back();
}

void Window::paint_shadows(Bounds b, Corners radii, const std::vector<BoxShadow>& shadows) {
  for (const BoxShadow& s : shadows) scene_.shadow(b, radii, s);
}

// The preview of a drag lies over everything at the pointer + (8, 8), as wide as its content; it takes no
// pointer events, so the targets under it stay hovered.
void Window::draw_drag_preview() {
  if (!drag_ || !drag_->preview || !mouse_) return;
  AnyElement preview = drag_->preview(*this);
  if (!preview) return;
  phase_ = Phase::Layout;
  LayoutId child = preview->request_layout(*this);
  // In a row that starts at the top, the preview is as wide and as high as its content.
  Style holder;
  holder.direction = FlexDirection::Row;
  holder.align_items = Align::Start;
  LayoutId root = layout_.add(holder, {child});
  layout_.compute(root, size(), *mouse_ + Point{8, 8});
  no_hitboxes_ = true;
  with_element_offset(Point{} - element_offset_, [&] {
    phase_ = Phase::Prepaint;
    preview->prepaint(layout_bounds(child), *this);
    phase_ = Phase::Paint;
    preview->paint(layout_bounds(child), *this);
  });
  no_hitboxes_ = false;
}

HitboxId Window::insert_hitbox(Bounds b, bool occlude) {
  if (no_hitboxes_) b = {}, occlude = false;
  std::optional<HitboxId> parent;
  if (!hitbox_parents_.empty()) parent = hitbox_parents_.back();
  next_.hitboxes.push_back(Hitbox{b.intersect(masks_.back()), occlude, parent});
  return next_.hitboxes.size() - 1;
}

void Window::with_hitbox_parent(HitboxId id, FunctionRef<void()> fn) {
  hitbox_parents_.push_back(id);
  fn();
  hitbox_parents_.pop_back();
}

bool Window::hovered_in(const FrameData& f, HitboxId id) const {
  if (!mouse_ || id >= f.hitboxes.size() || !f.hitboxes[id].bounds.contains(*mouse_)) return false;
  for (HitboxId j = id + 1; j < f.hitboxes.size(); ++j) {
    const Hitbox& h = f.hitboxes[j];
    if (!h.occlude || !h.bounds.contains(*mouse_)) continue;
    bool inside = false;  // an occluding box inside this one does not hide it
    for (auto p = h.parent; p; p = f.hitboxes[*p].parent) {
      if (*p == id) {
        inside = true;
        break;
      }
    }
    if (!inside) return false;
  }
  return true;
}

bool Window::is_hovered(HitboxId id) const { return hovered_in(in_frame_ ? next_ : last_, id); }

void Window::track_hover(HitboxId id) { next_.hover_tracks.emplace_back(id, is_hovered(id)); }

void Window::set_cursor_style(CursorStyle style, HitboxId id) { next_.cursors.push_back({style, id}); }

void Window::update_cursor() {
  CursorStyle c = CursorStyle::Arrow;
  for (auto it = last_.cursors.rbegin(); it != last_.cursors.rend(); ++it) {
    if (hovered_in(last_, it->hitbox)) {
      c = it->style;
      break;
    }
  }
  if (c != cursor_ || frames_ == 1) impl_->widget->setCursor(qt_cursor(c));
  cursor_ = c;
}

void Window::defer_draw(AnyElement element, LayoutId layout, int priority) {
  deferred_.push_back(Deferred{std::move(element), layout, element_offset_, priority, deferred_.size()});
}

float Window::scroll_offset(const std::string& path) const {
  if (in_frame_)
    if (auto it = next_.scroll_offsets.find(path); it != next_.scroll_offsets.end()) return it->second;
  auto it = last_.scroll_offsets.find(path);
  return it == last_.scroll_offsets.end() ? 0 : it->second;
}

void Window::set_scroll_offset(const std::string& path, float offset) {
  (in_frame_ ? next_ : last_).scroll_offsets[path] = offset;
}

std::vector<InspectedElement> Window::inspector() const {
  std::vector<InspectedElement> out = last_.inspected;
  for (auto& e : out) {
    e.hovered = e.hitbox && hovered_in(last_, *e.hitbox);
    e.pressed = is_pressed(e.path);
  }
  return out;
}

std::optional<InspectedElement> Window::inspect_id(std::string_view id) const {
  const InspectedElement* found = nullptr;
  for (const auto& e : last_.inspected) {
    if (e.path == id) {
      found = &e;
      break;
    }
    if (!found && e.id == id) found = &e;
  }
  if (!found) return std::nullopt;
  InspectedElement out = *found;
  out.hovered = out.hitbox && hovered_in(last_, *out.hitbox);
  out.pressed = is_pressed(out.path);
  return out;
}

// ---- Shell

void Window::minimize() {
  if (!closed_) qt_window()->showMinimized();
}

void Window::activate() {
  if (closed_) return;
  QWidget* top = qt_window();
  if (top->isMinimized()) top->showNormal();
  else top->show();
  top->raise();
  top->activateWindow();
}

bool Window::is_active() const { return !closed_ && qt_window()->isActiveWindow(); }

void Window::prompt(PromptLevel level, std::string title, std::string message, std::string detail,
                    std::vector<std::string> buttons, PromptAnswer on_answer) {
  if (closed_) return;
  QMessageBox::Icon icon = level == PromptLevel::Critical  ? QMessageBox::Critical
                           : level == PromptLevel::Warning ? QMessageBox::Warning
                                                           : QMessageBox::Information;
  auto* box = new QMessageBox(icon, QString::fromStdString(title), QString::fromStdString(message),
                              QMessageBox::NoButton, qt_window());
  if (!detail.empty()) box->setInformativeText(QString::fromStdString(detail));
  // The box is as wide as its first line asks; a short message would wrap the detail word by word.
  box->setStyleSheet("QLabel#qt_msgbox_label, QLabel#qt_msgbox_informativelabel { min-width: 18em; }");
  if (buttons.empty()) buttons.push_back("OK");
  std::vector<QAbstractButton*> made;
  for (const auto& label : buttons)
    made.push_back(box->addButton(QString::fromStdString(label), QMessageBox::ActionRole));
  box->setDefaultButton(static_cast<QPushButton*>(made.front()));
  box->setEscapeButton(made.back());
  uint64_t id = id_;
  App* app = &app_;
  QObject::connect(box, &QMessageBox::finished, box, [box, made, id, app, on_answer = std::move(on_answer)](int) {
    box->deleteLater();
    auto it = std::find(made.begin(), made.end(), box->clickedButton());
    Window* w = app->window(id);
    // The answer of a window that closed meanwhile is dropped; so is a box closed without a button.
    if (!w || it == made.end() || !on_answer) return;
    size_t index = size_t(it - made.begin());
    app->update([&](App&) { on_answer(index, *w); });
  });
  // Not awaited: the box is window-modal and answers through the callback.
  box->open();
}

}  // namespace ui
