#pragma once

#include "ui/Application.h"

namespace ui {

// Wraps an event handler so that an exception ending it goes to the application's default error
// box instead of unwinding through the toolkit's own frames. Arguments of the signal are dropped:
// the handlers take none.
template <typename Object, typename Method> auto handler(Object* object, Method method)
{
    return [object, method](auto&&...) {
        try {
            (object->*method)();
        } catch (...) {
            Application::HandleException(std::current_exception());
        }
    };
}

template <typename Fn> auto handler(Fn fn)
{
    return [fn = std::move(fn)](auto&&...) {
        try {
            fn();
        } catch (...) {
            Application::HandleException(std::current_exception());
        }
    };
}

} // namespace ui
