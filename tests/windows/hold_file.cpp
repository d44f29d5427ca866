// Holds a file open the way another Windows program (an emulator) would, for the tests
// of replacing a file that is in use: hold_file NAME SHARING, where SHARING is r, rw or
// rwd (the others' reading, writing, deleting allowed). Prints "held" once the file is
// open and keeps it open while a file named HOLD exists in the current directory.

#include <windows.h>

#include <cstdio>
#include <string_view>

namespace {

constexpr DWORD poll_milliseconds = 20;
constexpr ULONGLONG longest_hold_milliseconds = 60'000;
constexpr int status_usage = 2;
constexpr int status_not_opened = 3;

DWORD sharing_from(std::string_view letters) {
    DWORD sharing = 0;
    for (const char letter : letters) {
        if (letter == 'r') {
            sharing |= FILE_SHARE_READ;
        } else if (letter == 'w') {
            sharing |= FILE_SHARE_WRITE;
        } else if (letter == 'd') {
            sharing |= FILE_SHARE_DELETE;
        }
    }
    return sharing;
}

bool hold_requested() {
    return GetFileAttributesA("HOLD") != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::printf("usage: hold_file NAME r|rw|rwd\n");
        return status_usage;
    }
    const HANDLE file = CreateFileA(argv[1], GENERIC_READ, sharing_from(argv[2]), nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::printf("not opened: %lu\n", GetLastError());
        return status_not_opened;
    }
    std::printf("held\n");
    std::fflush(stdout);
    const ULONGLONG give_up = GetTickCount64() + longest_hold_milliseconds;
    while (hold_requested() && GetTickCount64() < give_up) {
        Sleep(poll_milliseconds);
    }
    CloseHandle(file);
    return 0;
}
