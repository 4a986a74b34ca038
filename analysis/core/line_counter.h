#pragma once
// The line a byte of a log stands on, for messages that name it. The log is
// read again from its file, a block at a time, so that counting keeps none
// of it in memory; asked in the order the log is read, each byte is counted
// once.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

namespace navsift {

class LineCounter {
public:
    explicit LineCounter(std::string path) : path_(std::move(path)) {}
    ~LineCounter()
    {
        if (file_ != nullptr) {
            std::fclose(file_);
        }
    }
    LineCounter(const LineCounter&) = delete;
    LineCounter& operator=(const LineCounter&) = delete;

    // The 1-based line on which the byte at `at` stands: a line ends at its
    // LF, or at a CR that no LF follows. 0 when the file cannot be read.
    int64_t LineAt(int64_t at)
    {
        if (file_ == nullptr || at < upto_) {
            if (file_ != nullptr) {
                std::fclose(file_);
            }
            file_ = std::fopen(path_.c_str(), "rb");
            upto_ = 0;
            line_ = 1;
            after_cr_ = false;
        }
        if (file_ == nullptr) {
            return 0;
        }
        char block[1 << 16];
        while (upto_ < at) {
            const int64_t want = std::min<int64_t>(static_cast<int64_t>(sizeof block), at - upto_);
            const std::size_t got = std::fread(block, 1, static_cast<std::size_t>(want), file_);
            for (std::size_t k = 0; k < got; ++k) {
                // A CR ends its line; the LF right after it is part of it.
                line_ += block[k] == '\r' || (block[k] == '\n' && !after_cr_) ? 1 : 0;
                after_cr_ = block[k] == '\r';
            }
            upto_ += static_cast<int64_t>(got);
            if (got == 0) {
                break;
            }
        }
        return line_;
    }

private:
    std::string path_;
    std::FILE* file_ = nullptr;
    int64_t upto_ = 0;
    int64_t line_ = 1;
    bool after_cr_ = false;
};

}  // namespace navsift
