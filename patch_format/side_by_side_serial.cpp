#include "patch_format/side_by_side.hpp"

void run_side_by_side(std::span<const std::function<void()>> tasks) {
    for (const std::function<void()>& task : tasks) {
        task();
    }
}
