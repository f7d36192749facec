#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

// One rectangle of a ROI description line, in luma samples. It covers columns
// x .. x + width - 1 and rows y .. y + height - 1. Nothing is checked: sides
// may be zero or negative and the rectangle may lie outside the picture.
struct RoiRect {
    int32_t id = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// The per-rectangle action of roi_parse_line: a non-owning reference to any
// callable taking a RoiRect. It stores only a pointer to the callable and a
// function pointer, so binding a lambda with its context allocates nothing.
// The referenced callable must outlive the call it is passed to.
class RoiRectAction {
  public:
    template <typename Callable,
              typename = std::enable_if_t<!std::is_same_v<std::decay_t<Callable>, RoiRectAction>>>
    RoiRectAction(Callable&& callable) // NOLINT(google-explicit-constructor): used like a function
        : context_(const_cast<void*>(static_cast<const void*>(&callable))),
          invoke_(&invoke_callable<std::remove_reference_t<Callable>>) {}

    void operator()(const RoiRect& rect) const { invoke_(context_, rect); }

  private:
    template <typename Callable> static void invoke_callable(void* context, const RoiRect& rect) {
        (*static_cast<Callable*>(context))(rect);
    }

    void* context_;
    void (*invoke_)(void*, const RoiRect&);
};
