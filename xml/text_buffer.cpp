#include "xml/text_buffer.h"

#include "xml/escape.h"

#include <cstdlib>
#include <cstring>
#include <new>

TextBuffer::~TextBuffer() { std::free(data_); }

void TextBuffer::Reserve(size_t capacity) {
    if (capacity <= capacity_)
        return;
    // realloc: a large block is moved by remapping its pages, so growing never holds the
    // old and the new block at once.
    char *grown = static_cast<char *>(std::realloc(data_, capacity));
    if (grown == nullptr)
        throw std::bad_alloc();
    data_ = grown;
    capacity_ = capacity;
}

void TextBuffer::MakeRoom(size_t extra) {
    if (extra > capacity_ - size_) {
        const size_t needed = size_ + extra;
        const size_t grown = capacity_ + capacity_ / 2;
        Reserve(needed > grown ? needed : (grown < 4096 ? 4096 : grown));
    }
}

void TextBuffer::Append(std::string_view text) {
    if (text.empty())
        return;
    MakeRoom(text.size());
    std::memcpy(data_ + size_, text.data(), text.size());
    size_ += text.size();
}

void TextBuffer::AppendEscaped(std::string_view text) {
    // Room for the longest result (every byte an entity of up to six bytes), then one pass
    // that copies the runs between the characters to replace.
    MakeRoom(text.size() * 6);
    char *out = data_ + size_;
    const char *next = text.data();
    const char *const end = next + text.size();
    while (next < end) {
        const char *run = next;
        while (next < end && EntityOf(*next) == nullptr)
            ++next;
        std::memcpy(out, run, static_cast<size_t>(next - run));
        out += next - run;
        if (next < end) {
            const char *entity = EntityOf(*next++);
            const size_t length = std::strlen(entity);
            std::memcpy(out, entity, length);
            out += length;
        }
    }
    size_ = static_cast<size_t>(out - data_);
}

char *TextBuffer::Release() {
    char *text = static_cast<char *>(std::realloc(data_, size_ + 1));
    if (text == nullptr)
        return nullptr;
    text[size_] = '\0';
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
    return text;
}
