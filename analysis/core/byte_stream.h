#pragma once
// An input file held in memory with a read position. The readers seek back
// and read a sentence again, and the analyses pass over a log several times,
// so byte offsets must be cheap to go back to.
//
// A regular file is mapped rather than copied: a log of days or weeks would
// otherwise sit whole in the process. A reader that walks it forward tells
// the stream what lies behind it (Forget), and those pages leave the
// process; read again, they come back from the file. A file cut short
// while it is mapped reads as empty bytes past its new end.
#include <cstdint>
#include <string>

namespace navsift {

class ByteStream {
public:
    ByteStream() = default;
    ~ByteStream();
    ByteStream(const ByteStream&) = delete;
    ByteStream& operator=(const ByteStream&) = delete;
    ByteStream(ByteStream&& other) noexcept;
    ByteStream& operator=(ByteStream&& other) noexcept;

    // Loads a whole file; false (and an empty stream) when it cannot be read
    // or is not a regular file.
    bool Open(const std::string& path);
    static ByteStream FromText(std::string text);

    bool AtEnd() const { return pos_ >= size_; }
    int64_t Tell() const { return static_cast<int64_t>(pos_); }
    void Seek(int64_t pos);
    // Next byte as 0..255, or -1 at the end.
    int Get() { return pos_ < size_ ? static_cast<unsigned char>(data_[pos_++]) : -1; }

    const char* Data() const { return data_; }
    std::size_t Size() const { return size_; }
    std::size_t Pos() const { return pos_; }
    void Advance(std::size_t n) { pos_ += n; }

    // The bytes well before the read position are not needed soon: their
    // pages are given back. Nothing changes for the readers (the bytes stay
    // where they were); only reading them again costs a little. Every
    // reader that walks a stream forward calls it as it goes; it does
    // anything only once a step of bytes lies behind what it kept.
    void Forget()
    {
        if (map_ != nullptr && pos_ >= forgotten_ + kKeptBehind + kForgetStep) {
            GiveBack();
        }
    }

    // How much is kept behind the read position (a sentence read again, an
    // epoch gathered again) and how much is given back at once.
    static constexpr std::size_t kKeptBehind = 256u << 10;
    static constexpr std::size_t kForgetStep = 1u << 20;

private:
    void Clear();
    void GiveBack();

    const char* data_ = "";
    std::size_t size_ = 0;
    std::size_t pos_ = 0;
    std::string text_;          // what FromText and an unmappable file hold
    void* map_ = nullptr;       // the file's mapping, when it is mapped
    std::size_t map_size_ = 0;
    int guard_ = -1;             // its slot among the guarded mappings
    std::size_t forgotten_ = 0;  // bytes from the start already given back
};

}  // namespace navsift
