#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <utility>

namespace vantor {

// An immutable text that may be unset, shared by reference count. The field trees of a large
// response hold millions of texts, most of them repeated (member names, mapping keys, type
// words); sharing them keeps a field small (8 bytes per text) and copies cheap.
class SharedText final {
public:
    SharedText() noexcept = default;
    SharedText(std::string_view text) : m_rep(new Rep(text)) {}
    SharedText(const std::string& text) : m_rep(new Rep(text)) {}
    SharedText(const char* text) : m_rep(new Rep(text)) {}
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
