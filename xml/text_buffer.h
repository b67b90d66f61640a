// A growing text that is handed to the host as one block: the collection documents are
// written into it and released with FreeMonitorStringAllocation, without a final copy.
#pragma once

#include <cstddef>
#include <string_view>

class TextBuffer {
public:
    TextBuffer() = default;
    ~TextBuffer();
    TextBuffer(const TextBuffer &) = delete;
    TextBuffer &operator=(const TextBuffer &) = delete;

    // Appending throws std::bad_alloc when the memory runs out; the text written so far
    // stays as it was.
    void Append(std::string_view text);
    // Appends text with the five XML characters replaced by their entities (EscapeXml).
    void AppendEscaped(std::string_view text);
    // Makes room for at least capacity bytes of text.
    void Reserve(size_t capacity);

    size_t size() const { return size_; }
    std::string_view view() const { return {data_ != nullptr ? data_ : "", size_}; }

    // The text as one malloc block of size() + 1 bytes, terminated; the caller owns it and
    // the buffer is empty again. Null when not even the terminator can be allocated.
    char *Release();

private:
    // Grows the block (by half its size at least) so that extra more bytes fit.
    void MakeRoom(size_t extra);

    char *data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};
