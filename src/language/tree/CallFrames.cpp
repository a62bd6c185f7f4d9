// The run's frames and the native stack under them: where a user call is refused before the stack runs
// out, and (in AddressSanitizer builds) the segments deep calls are cut into.
#include "language/tree/CallFrames.h"

#include <algorithm>
#include <exception>
#include <pthread.h>
#include <string>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

namespace tolvarine {

namespace {

// Room kept below the last user call for what runs there (module functions, error unwinding, the
// deepest expressions); sanitizer builds take several times the stack for the same work.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::size_t kStackReserve = 4u * 1024u * 1024u;
#else
constexpr std::size_t kStackReserve = 1024u * 1024u;
#endif

// This thread's stack: its lowest address and the address just past its top (nullptr when unknown).
struct StackBounds {
    char* bottom = nullptr;
    char* top = nullptr;
};
// Out of line: its attributes take room on the stack of whatever calls it, and every call path asks.
[[gnu::noinline]] const StackBounds& threadStack() {
    thread_local StackBounds bounds = [] {
        StackBounds result;
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
            void* address = nullptr;
            std::size_t size = 0;
            if (pthread_attr_getstack(&attributes, &address, &size) == 0 && size > 0) {
                result.bottom = static_cast<char*>(address);
                result.top = result.bottom + size;
            }
            pthread_attr_destroy(&attributes);
        }
        return result;
    }();
    return bounds;
}

} // namespace

char* detail::findStackFloor() {
    const StackBounds& stack = threadStack();
    if (!stack.bottom) return nullptr;
    const std::size_t size = std::size_t(stack.top - stack.bottom);
    return stack.bottom + std::min<std::size_t>(kStackReserve, size / 4);
}

namespace {

#if defined(__SANITIZE_ADDRESS__)
// On every throw AddressSanitizer clears the marks of the whole stack above the throw, which costs time
// in proportion to the depth (an error re-thrown by a Catch at every level of a deep recursion took time
// growing with the square of the depth), and it leaves a throw more than 64 MiB below the top uncleared
// (and then reports errors that are not there). So deep calls are cut into segments of 256 KiB, each
// of which it takes for the whole stack while calls run in it: a throw clears up to its segment's top,
// and an exception leaving a segment clears the one it enters, up to that one's top.
//
// A throw clears at most kSegmentSize and the calls above it in its segment: marks of under 64 KiB, which
// the sanitizer clears in place rather than by mapping new pages (a hundred times slower).
constexpr std::ptrdiff_t kSegmentSize = 256 * 1024;
thread_local char* segmentTop = nullptr;
char* currentSegmentTop() { return segmentTop ? segmentTop : threadStack().top; }
#endif

} // namespace

void detail::refuseCall(const Interpreter& in, const UserRoutine& routine) {
    throw TolvarineError::runtimeError("Too many nested calls (more than " + std::to_string(callDepthNow(in)) +
                                           ") when calling '" + routine.name.str() +
                                           "'. Is there a recursion that never ends?",
                                       routine.line);
}

void detail::noteForeignFailure(Interpreter& in) {
    Internals::noteFailureOrigin(in, std::current_exception());
}

#if defined(__SANITIZE_ADDRESS__)
detail::StackSegment::StackSegment(char* here) {
    start(here, cut, outerBottom, outerSize, savedTop);
    exceptions = std::uncaught_exceptions();
}

detail::StackSegment::~StackSegment() {
    end(cut, outerBottom, outerSize, savedTop, std::uncaught_exceptions() > exceptions);
}

void detail::StackSegment::start(char* here, bool& cut, const void*& outerBottom, std::size_t& outerSize,
                                 char*& savedTop) {
    if (!threadStack().bottom || here >= currentSegmentTop() - kSegmentSize) [[likely]]
        return;
    char* const bottom = threadStack().bottom;
    void* fakeStack = nullptr;
    __sanitizer_start_switch_fiber(&fakeStack, bottom, std::size_t(here - bottom));
    __sanitizer_finish_switch_fiber(fakeStack, &outerBottom, &outerSize);
    cut = true;
    savedTop = std::exchange(segmentTop, here);
}

void detail::StackSegment::end(bool cut, const void* outerBottom, std::size_t outerSize, char* savedTop,
                               bool failing) {
    if (!cut) [[likely]]
        return;
    segmentTop = savedTop;
    void* fakeStack = nullptr;
    __sanitizer_start_switch_fiber(&fakeStack, outerBottom, outerSize);
    __sanitizer_finish_switch_fiber(fakeStack, nullptr, nullptr);
    // The frames an exception leaves between here and where it is caught keep their marks unless they
    // are cleared now, as a throw from here would clear them.
    if (failing) __asan_handle_no_return();
}
#endif

Environment* detail::newCallFrame(Interpreter& in, std::size_t used) {
    std::vector<EnvironmentRef>& frames = Internals::callFrames(in);
    if (used == frames.size()) frames.emplace_back();
    EnvironmentRef& slot = frames[used];
    if (!slot || slot->parent().get() != in.globals.get()) slot = EnvironmentRef::make(in.globals);
    // The frames below one in use are in use too, so the known ones now reach past this one.
    std::size_t& ready = Internals::callFramesReady(in);
    while (ready < frames.size() && frames[ready] && frames[ready]->parent().get() == in.globals.get())
        ++ready;
    return slot.get();
}

} // namespace tolvarine
