#pragma once

#include "ui/Application.h"

namespace ui {

// Runs `fn` now; an exception it raises goes to the application's default error box. False when
// one did.
template <typename Fn> bool guarded(Fn&& fn)
{
    try {
        fn();
        return true;
    } catch (...) {
        Application::HandleException(std::current_exception());
        return false;
    }
}

// Wraps an event handler so that an exception ending it goes to the application's default error
// box instead of unwinding through the toolkit's own frames. Arguments of the signal are dropped:
// the handlers take none.
template <typename Object, typename Method> auto handler(Object* object, Method method)
{
    return [object, method](auto&&...) { guarded([&] { (object->*method)(); }); };
}

template <typename Fn> auto handler(Fn fn)
{
    return [fn = std::move(fn)](auto&&...) { guarded(fn); };
}

} // namespace ui
