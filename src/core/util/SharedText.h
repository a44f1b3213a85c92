#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace vantor {

// Makes sure that `padding` readable bytes follow the characters of `text` in its buffer, so that
// a reader may parse it in place. A string that lacks them moves into a buffer of exactly the
// size needed: reserve() would give a full string twice its size, and keep it so.
inline void padForReading(std::string& text, std::size_t padding)
{
    if (text.capacity() - text.size() >= padding)
        return;
    std::string padded;
    padded.reserve(text.size() + padding);
    padded.append(text);
    text.swap(padded);
}

// An immutable text that may be unset, shared by reference count. The field trees of a large
// response hold millions of texts, most of them repeated (member names, mapping keys, type
// words); sharing them keeps a field small (8 bytes per text) and copies cheap.
class SharedText final {
public:
    SharedText() noexcept = default;
    SharedText(std::string_view text) : m_rep(new Rep(text)) {}
    SharedText(const std::string& text) : m_rep(new Rep(std::string_view(text))) {}
    SharedText(const char* text) : m_rep(new Rep(std::string_view(text))) {}
    // Takes the characters over without copying them.
    explicit SharedText(std::string&& text) : m_rep(new Rep(std::move(text))) {}
    // Takes the characters over, first making sure that `padding` readable bytes follow them
    // in the buffer (which may move them once): readers of large texts parse them in place.
    static SharedText withReadPadding(std::string&& text, std::size_t padding)
    {
        padForReading(text, padding);
        return SharedText(std::move(text));
    }
    // Readable bytes behind the text in its buffer.
    std::size_t readPadding() const noexcept { return m_rep ? m_rep->text.capacity() - m_rep->text.size() : 0; }
    SharedText(const SharedText& other) noexcept : m_rep(other.m_rep) { retain(); }
    SharedText(SharedText&& other) noexcept : m_rep(std::exchange(other.m_rep, nullptr)) {}
    SharedText& operator=(const SharedText& other) noexcept
    {
        if (m_rep != other.m_rep) {
            release();
            m_rep = other.m_rep;
            retain();
        }
        return *this;
    }
    SharedText& operator=(SharedText&& other) noexcept
    {
        if (this != &other) {
            release();
            m_rep = std::exchange(other.m_rep, nullptr);
        }
        return *this;
    }
    ~SharedText() { release(); }

    bool isSet() const noexcept { return m_rep != nullptr; }
    // The text; "" when unset.
    const std::string& str() const noexcept { return m_rep ? m_rep->text : emptyText(); }
    operator const std::string&() const noexcept { return str(); }
    std::string_view view() const noexcept { return str(); }
    bool empty() const noexcept { return str().empty(); }
    void reset() noexcept
    {
        release();
        m_rep = nullptr;
    }

    friend bool operator==(const SharedText& a, const SharedText& b) noexcept
    {
        return a.isSet() == b.isSet() && (a.m_rep == b.m_rep || a.str() == b.str());
    }
    friend bool operator==(const SharedText& a, std::string_view b) noexcept { return a.view() == b; }

private:
    struct Rep {
        explicit Rep(std::string_view t) : text(t) {}
        explicit Rep(std::string&& t) : text(std::move(t)) {}
        std::atomic<unsigned> refs{1};
        std::string text;
    };
    static const std::string& emptyText() noexcept
    {
        static const std::string e;
        return e;
    }
    void retain() noexcept
    {
        if (m_rep)
            m_rep->refs.fetch_add(1, std::memory_order_relaxed);
    }
    void release() noexcept
    {
        if (m_rep && m_rep->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete m_rep;
    }

    Rep* m_rep = nullptr;
};

}  // namespace vantor
