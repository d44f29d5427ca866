#include "program_runner.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): kill() is POSIX's, not C++'s
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A variable that is set but empty counts as unset, so the built path is used.
std::string program_from(const char* variable, const char* built) {
    const char* chosen = std::getenv(variable);
    return chosen != nullptr && *chosen != '\0' ? chosen : built;
}

// A program built for Windows ends its lines with CR LF; with TILES_CRLF=1 they are read
// as LF, so that its output compares with the Linux build's.
void read_line_ends_as_lf(std::string& text) {
    const char* wanted = std::getenv("TILES_CRLF");
    if (wanted == nullptr || std::string_view(wanted) != "1") {
        return;
    }
    std::string lf;
    lf.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a CR directly before an LF is dropped: "a\r\r\n" becomes "a\r\n", and a lone CR or
        // one at the very end stays.
        if (text[i] != '\r' || i + 1 == text.size() || text[i + 1] != '\n') {
            lf.push_back(text[i]);
        }
    }
    text = std::move(lf);
}

void read_line_ends_as_lf(program_result& result) {
    read_line_ends_as_lf(result.out);
    read_line_ends_as_lf(result.err);
}

// Splits at white space only, with no quoting, so a path with a space in it becomes two words.
// Blank text gives no words.
std::vector<std::string> split_words(const std::string& text) {
    std::istringstream words(text);
    return {std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
}

// The tests' own environment with `added` in place of any variables of the same names,
// made before the fork, so that the child allocates nothing.
std::vector<std::string> environment_with(const std::vector<std::string>& added) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view name(*entry, std::strcspn(*entry, "="));
        const bool replaced = std::any_of(added.begin(), added.end(), [&](const std::string& a) {
            return a.starts_with(name) && a.size() > name.size() && a[name.size()] == '=';
        });
        if (!replaced) {
            entries.emplace_back(*entry);
        }
    }
    entries.insert(entries.end(), added.begin(), added.end());
    return entries;
}

std::vector<char*> pointers_to(const std::vector<std::string>& words) {
    std::vector<char*> pointers;
    pointers.reserve(words.size() + 1);
    for (const std::string& word : words) {
        pointers.push_back(const_cast<char*>(word.c_str()));
    }
    pointers.push_back(nullptr);
    return pointers;
}

[[noreturn]] void start_child(const std::vector<std::string>& command, const fs::path& directory,
                              const run_options& options, char* const* environment, int out_pipe,
                              int err_pipe) {
    dup2(out_pipe, STDOUT_FILENO);
    dup2(err_pipe, STDERR_FILENO);
    if (options.out_file) {
        const int out = open(options.out_file->c_str(), O_WRONLY);
        if (out < 0 || dup2(out, STDOUT_FILENO) < 0) {
            _exit(126);
        }
        close(out);
    }
    // As a user's shell starts it, whatever the tests ignore.
    signal(SIGPIPE, SIG_DFL);
    // The groups go first: once the user has changed, they can no longer be dropped.
    if (options.user && (setgroups(0, nullptr) != 0 || setgid(options.user->group) != 0 ||
                         setuid(options.user->user) != 0)) {
        _exit(126);
    }
    if (chdir(directory.c_str()) != 0) {
        _exit(126);
    }
    if (options.address_space_limit) {
        const rlimit limit{*options.address_space_limit, *options.address_space_limit};
        if (setrlimit(RLIMIT_AS, &limit) != 0) {
            _exit(126);
        }
    }
    std::vector<char*> argv = pointers_to(command);
    execvpe(argv[0], argv.data(), environment);
    _exit(127);
}

// Where and when a running child is to be killed.
struct kill_time {
    pid_t child;
    std::chrono::steady_clock::time_point deadline;
};

// Whether the output pipe is to be closed now, its `lines` read.
bool has_lines(const std::string& out, std::optional<std::size_t> lines) {
    return lines && static_cast<std::size_t>(std::count(out.begin(), out.end(), '\n')) >= *lines;
}

// The poll timeout until the kill time, in milliseconds; -1 without one. At the kill time
// it kills the child and forgets the time.
int until_kill(std::optional<kill_time>& kill_at) {
    if (!kill_at) {
        return -1;
    }
    const auto left = kill_at->deadline - std::chrono::steady_clock::now();
    if (left >= std::chrono::milliseconds(1)) {
        return static_cast<int>(std::chrono::floor<std::chrono::milliseconds>(left).count());
    }
    // poll counts in milliseconds; the last of the delay is slept exactly.
    std::this_thread::sleep_until(kill_at->deadline);
    kill(kill_at->child, SIGKILL);
    kill_at.reset();
    return -1;
}

// Reads what one ready pipe holds into `sink`, a byte at a time when its lines are
// counted; whether the pipe is to be closed now: its writer gone, or its lines read.
bool drain(int fd, std::string& sink, std::optional<std::size_t> lines) {
    std::array<char, 65536> chunk{};
    const ssize_t got = read(fd, chunk.data(), lines ? 1 : chunk.size());
    if (got < 0) {
        return errno != EINTR;
    }
    sink.append(chunk.data(), static_cast<std::size_t>(got));
    return got == 0 || has_lines(sink, lines);
}

// Drains both pipes until the child has closed them, or the output pipe once `lines` of
// it are read; with a kill time, kills the child then if it still runs.
void collect(int out_fd, int err_fd, program_result& result,
             std::optional<kill_time> kill_at = std::nullopt,
             std::optional<std::size_t> lines = std::nullopt) {
    std::array<pollfd, 2> fds{{{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}}};
    const std::array<std::string*, 2> sinks{&result.out, &result.err};
    const std::array<std::optional<std::size_t>, 2> counted{lines, std::nullopt};
    int open_pipes = 2;
    while (open_pipes > 0) {
        if (poll(fds.data(), fds.size(), until_kill(kill_at)) < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::runtime_error("poll failed");
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd >= 0 && fds[i].revents != 0 && drain(fds[i].fd, *sinks[i], counted[i])) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_pipes;
            }
        }
    }
}

struct started_child {
    pid_t pid;
    int out_fd;
    int err_fd;
};

// Starts the program, behind the runner of TILES_RUNNER if one is set, with its output
// and error output in pipes of their own.
started_child start(const std::string& program, const std::vector<std::string>& arguments,
                    const fs::path& directory, const run_options& options) {
    std::vector<std::string> command;
    if (const char* runner = std::getenv("TILES_RUNNER"); runner != nullptr) {
        command = split_words(runner);
    }
    command.push_back(program);
    command.insert(command.end(), arguments.begin(), arguments.end());

    const std::vector<std::string> environment = environment_with(options.environment);
    const std::vector<char*> environment_pointers = pointers_to(environment);

    std::array<int, 2> out_pipe{};
    std::array<int, 2> err_pipe{};
    if (pipe(out_pipe.data()) != 0 || pipe(err_pipe.data()) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // The least a pipe holds: a page, which the system rounds up to.
    if (options.lines_read && fcntl(out_pipe[0], F_SETPIPE_SZ, 1) < 0) {
        throw std::runtime_error("cannot shrink the pipe");
    }
    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        start_child(command, directory, options, environment_pointers.data(), out_pipe[1],
                    err_pipe[1]);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    return {child, out_pipe[0], err_pipe[0]};
}

// Waits for the child that has closed its pipes and notes how it ended.
void finish(pid_t child, program_result& result) {
    int wait_status = 0;
    while (waitpid(child, &wait_status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal, such as the SIGKILL from collect, gets -1, which no normal exit
    // yields.
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    // Done on the whole text, as a CR and its LF may arrive in separate chunks.
    read_line_ends_as_lf(result);
}

}  // namespace

std::string tilegrab_program() {
    return program_from("TILEGRAB", TILEGRAB_BUILT);
}
std::string tileput_program() {
    return program_from("TILEPUT", TILEPUT_BUILT);
}
std::string tilecheck_program() {
    return program_from("TILECHECK", TILECHECK_BUILT);
}
std::string tilepatch_program() {
    return program_from("TILEPATCH", TILEPATCH_BUILT);
}

std::string tilefind_program() {
    return program_from("TILEFIND", TILEFIND_BUILT);
}

std::vector<lost_report_way> lost_report_ways() {
    run_options closed_pipe;
    closed_pipe.lines_read = 1;
    // Windows' C runtime has no errno for a write to a pipe whose reader has gone
    // (ERROR_NO_DATA): it gives EINVAL.
    std::vector<lost_report_way> ways{
        {"a pipe closed after one line", closed_pipe,
         under_windows_runner() ? "Invalid argument" : "Broken pipe"}};
    if (fs::exists("/dev/full")) {
        run_options full_device;
        full_device.out_file = "/dev/full";
        ways.push_back({"a full device", full_device, "No space left on device"});
    }
    return ways;
}

bool under_emulator() {
    const char* runner = std::getenv("TILES_RUNNER");
    return runner != nullptr && *runner != '\0';
}

bool under_windows_runner() {
    const char* runner = std::getenv("TILES_RUNNER");
    if (runner == nullptr) {
        return false;
    }
    const std::vector<std::string> words = split_words(runner);
    return !words.empty() && fs::path(words.front()).filename().string().starts_with("wine");
}

namespace {

// An emulator now and then ends at once with status 1 before the program has started:
// nothing printed, not even the banner that both programs print first. Such a start is
// tried again.
constexpr int emulator_start_attempts = 3;

// All three signs are needed: a program that exits with 1 after printing anything has started, and
// its result stands.
bool emulator_did_not_start(const program_result& result) {
    return result.status == 1 && result.out.empty() && result.err.empty();
}

program_result run_once(const std::string& program, const std::vector<std::string>& arguments,
                        const fs::path& directory, const run_options& options) {
    const auto started = std::chrono::steady_clock::now();
    const started_child child = start(program, arguments, directory, options);
    program_result result;
    std::optional<kill_time> kill_at;
    if (options.time_limit) {
        kill_at = kill_time{child.pid, started + *options.time_limit};
    }
    collect(child.out_fd, child.err_fd, result, kill_at, options.lines_read);
    finish(child.pid, result);
    return result;
}

}  // namespace

std::optional<user_ids> ordinary_user() {
    if (geteuid() != 0) {
        return std::nullopt;
    }
    const passwd* const nobody = getpwnam("nobody");
    if (nobody == nullptr) {
        return std::nullopt;
    }
    return user_ids{nobody->pw_uid, nobody->pw_gid};
}

program_result run_program(const std::string& program, const std::vector<std::string>& arguments,
                           const fs::path& directory, const run_options& options) {
    program_result result = run_once(program, arguments, directory, options);
    // The first run counts as attempt one, so at most two more follow. If the last also fails to
    // start, its result is returned as it is.
    for (int attempt = 1;
         attempt < emulator_start_attempts && under_emulator() && emulator_did_not_start(result);
         ++attempt) {
        result = run_once(program, arguments, directory, options);
    }
    return result;
}

scratch_directory::scratch_directory() {
    // mkdtemp replaces the six X in place, so path_ is taken from pattern only after the call.
    std::string pattern = (fs::temp_directory_path() / "tiles-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a scratch directory");
    }
    path_ = pattern;
}

scratch_directory::~scratch_directory() {
    std::error_code ignored;
    // Gives the owner full access again in case a test took it from the directory, which would
    // block the removal. Errors go to ignored, so the destructor does not throw on them.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

std::vector<std::uint8_t> read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // A failed open also leaves the stream in a failed state, so this check covers both opening
    // and writing.
    if (!file) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

program_result run_program_killed_after(const std::string& program,
                                        const std::vector<std::string>& arguments,
                                        const fs::path& directory,
                                        std::chrono::microseconds delay) {
    // Taken before the fork, so the delay includes the time needed to start the child. A program
    // that ends sooner keeps its own exit status.
    const auto started = std::chrono::steady_clock::now();
    const started_child child = start(program, arguments, directory, {});
    program_result result;
    collect(child.out_fd, child.err_fd, result, kill_time{child.pid, started + delay});
    finish(child.pid, result);
    return result;
}
