#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

namespace vantor {

// The allocator of a snapshot's large arrays. Above a few MiB it maps memory of its own and asks
// for huge pages, where the system grants them on request: a tree of millions of rows then costs
// a page fault per 2 MiB instead of per 4 KiB, which otherwise is a good part of a rebuild.
// Sanitizer builds keep to the heap, where the sanitizer watches every byte.
template <class T>
struct BigArrayAllocator {
    using value_type = T;

    BigArrayAllocator() noexcept = default;
    template <class U>
    BigArrayAllocator(const BigArrayAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t n)
    {
        const std::size_t bytes = n * sizeof(T);
        if (n > SIZE_MAX / sizeof(T))
            throw std::bad_alloc();
        if (!mapped(bytes)) {
            void* p = std::malloc(bytes ? bytes : 1);
            if (!p)
                throw std::bad_alloc();
            return static_cast<T*>(p);
        }
        const std::size_t length = roundUp(bytes);
        // Map one huge page more than needed and trim, so the block starts on a huge page.
        void* raw = ::mmap(nullptr, length + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED)
            throw std::bad_alloc();
        const auto begin = reinterpret_cast<std::uintptr_t>(raw);
        const std::uintptr_t aligned = (begin + kHuge - 1) & ~(kHuge - 1);
        if (aligned > begin)
            ::munmap(raw, aligned - begin);
        if (const std::size_t tail = kHuge - (aligned - begin); tail > 0)
            ::munmap(reinterpret_cast<void*>(aligned + length), tail);
        ::madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
        return reinterpret_cast<T*>(aligned);
    }

    void deallocate(T* p, std::size_t n) noexcept
    {
        const std::size_t bytes = n * sizeof(T);
        if (mapped(bytes))
            ::munmap(p, roundUp(bytes));
        else
            std::free(p);
    }

    template <class U>
    friend bool operator==(const BigArrayAllocator&, const BigArrayAllocator<U>&) noexcept
    {
        return true;
    }

private:
    static constexpr std::size_t kHuge = std::size_t{2} << 20;
    static constexpr std::size_t roundUp(std::size_t bytes) { return (bytes + kHuge - 1) & ~(kHuge - 1); }
    static constexpr bool mapped(std::size_t bytes)
    {
#if defined(__SANITIZE_ADDRESS__)
        (void)bytes;
        return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
        (void)bytes;
        return false;
#else
        return bytes >= (std::size_t{4} << 20);
#endif
#else
        return bytes >= (std::size_t{4} << 20);
#endif
    }
};

template <class T>
using BigArray = std::vector<T, BigArrayAllocator<T>>;

}  // namespace vantor
