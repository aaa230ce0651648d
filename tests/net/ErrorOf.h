#pragma once

#include <QString>

// The message of the error of type E that `f` raises; empty when it raises
// none. Errors of other types pass on to the test.
template <class E, class F> QString errorOf(F f)
{
    try {
        f();
    } catch (const E &e) {
        return e.message();
    }
    return {};
}
