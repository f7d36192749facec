// cpu_time: runs one program and reports the CPU time and the peak memory of
// that process alone, as the kernel accounts them for the finished child:
//
//   cpu_time <program> [<argument> ...]
//
// prints "<user seconds> <system seconds> <max RSS in KiB> <exit status>" on
// its standard output stream; the child's standard output goes to /dev/null,
// its standard error stream is kept. The times have microsecond resolution,
// finer than the 10 ms of the shell's time reports, which matters for runs of
// a tenth of a second.

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: cpu_time <program> [<argument> ...]\n");
        return 2;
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
        execvp(argv[1], argv + 1);
        std::perror("cpu_time: exec");
        _exit(127);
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
    const int exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::printf("%.6f %.6f %ld %d\n", user, system, usage.ru_maxrss, exit_status);
    return exit_status == 0 ? 0 : 1;
}
