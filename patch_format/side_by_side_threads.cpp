#include <thread>
#include <vector>

#include "patch_format/side_by_side.hpp"

void run_side_by_side(std::span<const std::function<void()>> tasks) {
    if (tasks.empty()) {
        return;
    }
    std::vector<std::jthread> others;
    others.reserve(tasks.size() - 1);
    for (const std::function<void()>& task : tasks.subspan(1)) {
        others.emplace_back(task);
    }
    tasks.front()();
}
