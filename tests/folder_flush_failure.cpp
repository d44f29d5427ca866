// A library that the tests preload into a program: the program's Nth flush of a directory
// (N from TILES_FAILING_FOLDER_FLUSH, 1 when unset) fails with the errno value of
// TILES_FOLDER_FLUSH_ERROR (EIO when unset), as on a disk that fails or a file system that
// cannot flush a directory; every other flush is the system's own.
#include <cerrno>
#include <cstdlib>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using fsync_call = int (*)(int);

long directory_flushes = 0;

long number_in(const char* variable, long otherwise) {
    const char* chosen = std::getenv(variable);
    return chosen != nullptr ? std::strtol(chosen, nullptr, 10) : otherwise;
}

}  // namespace

// The system's header names the parameter with a name reserved to it.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int fsync(int descriptor) {
    static const auto system_fsync = reinterpret_cast<fsync_call>(dlsym(RTLD_NEXT, "fsync"));
    struct stat info {};
    if (fstat(descriptor, &info) == 0 && S_ISDIR(info.st_mode) &&
        ++directory_flushes == number_in("TILES_FAILING_FOLDER_FLUSH", 1)) {
        errno = static_cast<int>(number_in("TILES_FOLDER_FLUSH_ERROR", EIO));
        return -1;
    }
    return system_fsync(descriptor);
}
