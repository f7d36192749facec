// cpu_time: runs one program and reports the CPU time and the peak memory of
// that process alone, as the kernel accounts them for the finished child:
//
//   cpu_time [--stdin-pipe <file>] <program> [<argument> ...]
//
// With --stdin-pipe the program reads <file> from a pipe on its standard
// input, fed by a separate process as `cat <file> |` would feed it; only the
// program's own time is reported, not the feeder's.
//
// prints "<user seconds> <system seconds> <max RSS in KiB> <exit status>" on
// its standard output stream; the child's standard output goes to /dev/null,
// its standard error stream is kept. The times have microsecond resolution,
// finer than the 10 ms of the shell's time reports, which matters for runs of
// a tenth of a second.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Copies `path` into the pipe's write end and ends the process.
[[noreturn]] void feed(const char* path, int pipe_out) {
    const int in = open(path, O_RDONLY);
    if (in < 0) {
        std::perror("cpu_time: --stdin-pipe");
        _exit(127);
    }
    static char block[1 << 16];
    for (;;) {
        const ssize_t got = read(in, block, sizeof block);
        if (got <= 0) {
            _exit(got == 0 ? 0 : 1);
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = write(pipe_out, block + done, static_cast<size_t>(got - done));
            if (put <= 0) {
                _exit(0); // the reader has gone
            }
            done += put;
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    int first = 1;
    const char* pipe_file = nullptr;
    if (argc > 2 && std::strcmp(argv[1], "--stdin-pipe") == 0) {
        pipe_file = argv[2];
        first = 3;
    }
    if (argc <= first) {
        std::fprintf(stderr, "usage: cpu_time [--stdin-pipe <file>] <program> [<argument> ...]\n");
        return 2;
    }
    int pipe_fds[2] = {-1, -1};
    pid_t feeder = -1;
    if (pipe_file != nullptr) {
        if (pipe(pipe_fds) != 0) {
            std::perror("cpu_time: pipe");
            return 2;
        }
        feeder = fork();
        if (feeder < 0) {
            std::perror("cpu_time: fork");
            return 2;
        }
        if (feeder == 0) {
            close(pipe_fds[0]);
            feed(pipe_file, pipe_fds[1]);
        }
        close(pipe_fds[1]);
    }
    const pid_t child = fork();
    if (child < 0) {
        std::perror("cpu_time: fork");
        return 2;
    }
    if (child == 0) {
        const int null_fd = open("/dev/null", O_WRONLY);
        if (null_fd < 0 || dup2(null_fd, STDOUT_FILENO) < 0) {
            std::perror("cpu_time: /dev/null");
            _exit(127);
        }
        close(null_fd);
        if (pipe_file != nullptr &&
            (dup2(pipe_fds[0], STDIN_FILENO) < 0 || close(pipe_fds[0]) != 0)) {
            std::perror("cpu_time: stdin");
            _exit(127);
        }
        execvp(argv[first], argv + first);
        std::perror("cpu_time: exec");
        _exit(127);
    }
    if (pipe_file != nullptr) {
        close(pipe_fds[0]);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) {
        std::perror("cpu_time: wait4");
        return 2;
    }
    const double user = static_cast<double>(usage.ru_utime.tv_sec) +
                        static_cast<double>(usage.ru_utime.tv_usec) * 1e-6;
    const double system = static_cast<double>(usage.ru_stime.tv_sec) +
                          static_cast<double>(usage.ru_stime.tv_usec) * 1e-6;
    if (feeder > 0) {
        waitpid(feeder, nullptr, 0);
    }
    const int exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::printf("%.6f %.6f %ld %d\n", user, system, usage.ru_maxrss, exit_status);
    return exit_status == 0 ? 0 : 1;
}
