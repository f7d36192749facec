#pragma once

#include <cstdio>

// An output file that appears complete or not at all. The data goes to a
// temporary file beside the target (".<name>.XXXXXX" in the same directory,
// so that the final rename is atomic), and only commit() renames it over the
// target; until then an existing target is untouched. The temporary file is
// removed when the object is destroyed without a commit, when commit fails,
// when the process exits (a fatal error, for instance) and when it is ended
// by SIGHUP, SIGINT, SIGTERM or SIGXFSZ (unless the signal was ignored).
//
// Targets that cannot be replaced this way are written in place, as
// std::fopen(path, "wb") writes them: a target that exists and is not a
// regular file (a pipe, a terminal, /dev/null), a dangling symbolic link, and
// an existing target in a directory where no temporary file can be made. A
// symbolic link to a regular file stays a link: the file it leads to is
// replaced. The replacement gets the permissions of the file it replaces, or
// for a new file those of std::fopen (0666 less the umask).
class OutputFile {
  public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Opens `path` for writing (once per object). Returns the stream to
    // write, or null with errno set as std::fopen(path, "wb") sets it when
    // the file cannot be opened (ENOMEM when memory runs out).
    std::FILE* open(const char* path);

    // Flushes and closes the stream and puts the file in place of the
    // target. Returns false when any of that fails (the temporary file is
    // then removed and the target left as it was). The stream is closed
    // either way and must not be used afterwards.
    bool commit();

    // The open stream, or null.
    std::FILE* stream() const { return stream_; }

    // The temporary file being written, or null when writing in place.
    const char* temporary_path() const { return temporary_; }

  private:
    void discard();

    std::FILE* stream_ = nullptr;
    char* temporary_ = nullptr; // owned (malloc); null when writing in place
    char* target_ = nullptr;    // owned (malloc): the file that commit() replaces
};
