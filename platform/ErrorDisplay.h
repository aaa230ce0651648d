#pragma once

#include "core/Errors.h"

#include <functional>
#include <type_traits>
#include <utility>

// Installs the top-level error display: an error message box with the
// error's text. Handlers throw; the boundary below catches.
void installErrorDisplay();

// The text shown for an error.
QString errorText(const std::exception &error);

// Wraps an event handler so that an error raised inside it is shown by the
// top-level display and abandons only the action in progress. Signal
// arguments the handler does not take are dropped.
template <typename F> auto guarded(F handler)
{
    return [handler = std::move(handler)](auto &&...args) {
        try {
            if constexpr (std::is_invocable_v<F &, decltype(args)...>)
                std::invoke(handler, std::forward<decltype(args)>(args)...);
            else
                std::invoke(handler);
        } catch (const std::exception &error) {
            reportError(error);
        }
    };
}
