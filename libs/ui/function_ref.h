// A callable passed for the length of one call, without copying it: what the frame's scoped helpers
// (with_element_offset, with_content_mask, ...) take, so that a lambda handed to them allocates nothing.
#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace ui {

template <class Signature>
class FunctionRef;

// Refers to a callable that must outlive the call that takes it: a lambda written among the call's
// arguments does. Not to be kept.
template <class R, class... Args>
class FunctionRef<R(Args...)> {
 public:
  template <class F, class = std::enable_if_t<!std::is_same_v<std::remove_cvref_t<F>, FunctionRef> &&
                                              std::is_invocable_r_v<R, F&, Args...>>>
  FunctionRef(F&& f) noexcept  // NOLINT: converts implicitly, like std::function
      : object_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
        call_([](void* object, Args... args) -> R {
          return std::invoke(*static_cast<std::remove_reference_t<F>*>(object), std::forward<Args>(args)...);
        }) {}

  R operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }

 private:
  void* object_;
  R (*call_)(void*, Args...);
};

}  // namespace ui
