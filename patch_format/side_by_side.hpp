// Work done side by side where the system can run threads, one after the other where it
// cannot (the Windows build's runtime has none): the caller's results are the same.
#pragma once

#include <functional>
#include <span>

// Runs every task, and returns once all have run.
void run_side_by_side(std::span<const std::function<void()>> tasks);
