#pragma once

#include <cstdio>
#include <string>

// A temporary stream that a unit under test writes to, and what it received.
class StreamCapture {
  public:
    StreamCapture() : stream_(std::tmpfile()) {}
    ~StreamCapture() {
        if (stream_ != nullptr) {
            std::fclose(stream_);
        }
    }
    StreamCapture(const StreamCapture&) = delete;
    StreamCapture& operator=(const StreamCapture&) = delete;

    std::FILE* stream() const { return stream_; }

    // Everything written so far.
    std::string text() const {
        std::string out;
        if (stream_ == nullptr) {
            return out;
        }
        std::fflush(stream_);
        const long end = std::ftell(stream_);
        std::rewind(stream_);
        for (int c = std::fgetc(stream_); c != EOF; c = std::fgetc(stream_)) {
            out.push_back(static_cast<char>(c));
        }
        std::fseek(stream_, end, SEEK_SET);
        return out;
    }

  private:
    std::FILE* stream_;
};
