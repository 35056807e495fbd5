// Undoing what a test set up, on every path out of the scope: a failed ASSERT_* returns from
// the test at once, and whatever it leaves behind (a registry value, a file, a process, a
// window) would otherwise make a later test fail for a reason that is not its own.
#pragma once

#include <utility>

// Runs `undo` when the scope ends.
template <typename Undo>
class OnScopeExit {
public:
    explicit OnScopeExit(Undo undo) : undo_(std::move(undo)) {}
    ~OnScopeExit() { undo_(); }
    OnScopeExit(const OnScopeExit&) = delete;
    OnScopeExit& operator=(const OnScopeExit&) = delete;

private:
    Undo undo_;
};
