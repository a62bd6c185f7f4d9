#pragma once
// Intrusive reference counting for the language's shared objects (texts, arrays, dictionaries,
// instances, callables, scopes). One pointer per reference keeps `TolvarineValue` at 16 bytes, and a
// count of 1 tells copy-on-write containers that a change can be made in place.

#include <atomic>
#include <cstdint>
#include <utility>

namespace tolvarine {

// Counts belong to the thread that runs the program. Another thread (the GUI thread showing variables,
// a host after the run) may take or drop references only while that thread waits for it or has ended:
// the semaphore, queue or join between them orders the counts. A count is therefore changed with a plain
// load and store, which costs what an ordinary integer does, where a locked read-modify-write would cost
// an order of magnitude more on every copy of a value. The counter stays a std::atomic so that the one
// object shared by every thread (the empty text) is never a data race; it is immortal, so a lost update
// there is harmless.
class RefCounted {
public:
    RefCounted() = default;
    // A copied object starts with its own count: references belong to objects, not to their contents.
    RefCounted(const RefCounted&) {}
    RefCounted& operator=(const RefCounted&) { return *this; }

    void retain() const { refs.store(refs.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed); }
    // True when this was the last reference; the caller then destroys the object.
    bool release() const {
        const std::int32_t left = refs.load(std::memory_order_relaxed) - 1;
        refs.store(left, std::memory_order_relaxed);
        return left == 0;
    }
    std::int32_t useCount() const { return refs.load(std::memory_order_relaxed); }
    // A release where useCount() just read `count`, more than one: the count written without being read
    // again (a plain load and store would be, as the counter is atomic).
    void releaseCounted(std::int32_t count) const { refs.store(count - 1, std::memory_order_relaxed); }
    // For objects shared by every thread for the life of the process: a count so large that no
    // sequence of releases can end it.
    void makeImmortal() const { refs.store(kImmortal, std::memory_order_relaxed); }

protected:
    ~RefCounted() = default;

private:
    static constexpr std::int32_t kImmortal = 1 << 30;
    mutable std::atomic<std::int32_t> refs{0};
};

// Destroys an object whose last reference went away. Types with their own rule (scopes release their
// parent chain without recursion; some instances must end on the main thread) overload it.
template <class T> void destroyRefCounted(T* object) {
    delete object;
}

// A counted reference to T (T derives from RefCounted).
template <class T> class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    // Takes a new reference to an existing object.
    explicit Ref(T* object) : ptr(object) {
        if (ptr) ptr->retain();
    }
    Ref(const Ref& other) : ptr(other.ptr) {
        if (ptr) ptr->retain();
    }
    Ref(Ref&& other) noexcept : ptr(std::exchange(other.ptr, nullptr)) {}
    template <class U> Ref(const Ref<U>& other) : Ref(static_cast<T*>(other.get())) {}
    ~Ref() { reset(); }

    Ref& operator=(const Ref& other) {
        Ref copy(other);
        swap(copy);
        return *this;
    }
    Ref& operator=(Ref&& other) noexcept {
        Ref moved(std::move(other));
        swap(moved);
        return *this;
    }

    template <class... Args> static Ref make(Args&&... args) {
        return Ref(new T(std::forward<Args>(args)...));
    }

    void reset() {
        if (T* old = std::exchange(ptr, nullptr); old && old->release()) destroyRefCounted(old);
    }
    // Gives up the reference without releasing it; the caller owns one count of the result.
    T* detach() { return std::exchange(ptr, nullptr); }
    // Takes over one count that the caller owns.
    static Ref adopt(T* object) {
        Ref r;
        r.ptr = object;
        return r;
    }

    void swap(Ref& other) noexcept { std::swap(ptr, other.ptr); }
    T* get() const { return ptr; }
    T* operator->() const { return ptr; }
    T& operator*() const { return *ptr; }
    explicit operator bool() const { return ptr != nullptr; }
    bool operator==(const Ref& other) const { return ptr == other.ptr; }

private:
    T* ptr = nullptr;
};

} // namespace tolvarine
