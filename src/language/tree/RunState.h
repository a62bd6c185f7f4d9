#pragma once
// The state modules keep for one run: open windows and timers, registries of native objects handed to the
// program (XML elements, pictures), open databases and files. Each kind lives in one typed slot, made on
// first use and torn down when the run ends, whatever way it ends (finished, error, stop, System.Exit),
// in the fixed order of the list below: windows close before the timers and tasks that feed them stop,
// and those before the resources they use are let go. Slots are used on the run thread only.

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <type_traits>

namespace tolvarine {

// Every slot kind, in tear-down order. A module adds its kind here, where it belongs in that order.
#define TOLVARINE_RUN_SLOTS(X)                                                                               \
    X(formWindows)                                                                                           \
    X(timers)                                                                                                \
    X(backgroundTasks)                                                                                       \
    X(audio)                                                                                                 \
    X(synth)                                                                                                 \
    X(network)                                                                                               \
    X(bluetooth)                                                                                             \
    X(databases)                                                                                             \
    X(files)                                                                                                 \
    X(xmlElements)                                                                                           \
    X(pictures)                                                                                              \
    X(lazyModules) /* the headless host's stand-ins for the module plugin's modules */

enum class RunSlotKind : std::size_t {
#define TOLVARINE_RUN_SLOT_ENUM(name) name,
    TOLVARINE_RUN_SLOTS(TOLVARINE_RUN_SLOT_ENUM)
#undef TOLVARINE_RUN_SLOT_ENUM
        count
};

// A slot's state. `tearDown` ends what must end while the run's interpreter still exists (close windows,
// stop timers, let go of program values); the destructor frees the rest.
class RunSlot {
public:
    virtual ~RunSlot() = default;
    virtual void tearDown() {}
};

class RunState {
public:
    RunState() = default;
    ~RunState();
    RunState(const RunState&) = delete;
    RunState& operator=(const RunState&) = delete;

    // The slot of type T (a RunSlot with `static constexpr RunSlotKind kKind`), made on first use.
    template <class T> T& slot() {
        static_assert(std::is_base_of_v<RunSlot, T>);
        std::unique_ptr<RunSlot>& held = kindSlots[static_cast<std::size_t>(T::kKind)];
        if (!held) held = std::make_unique<T>();
        return static_cast<T&>(*held);
    }
    // The slot of type T when it was made, else nullptr.
    template <class T> T* existingSlot() const {
        static_assert(std::is_base_of_v<RunSlot, T>);
        return static_cast<T*>(kindSlots[static_cast<std::size_t>(T::kKind)].get());
    }

    // Tears every slot down and frees it, in the list's order. Runs once; later calls do nothing, and a
    // slot a tear-down makes anew is torn down too.
    void tearDown();

    // The status the program passed to System.Exit, when it ended that way.
    std::optional<int> exitStatus;

private:
    // Not named "slots": Qt defines that word as a macro, and Qt code includes this header.
    std::array<std::unique_ptr<RunSlot>, static_cast<std::size_t>(RunSlotKind::count)> kindSlots;
};

} // namespace tolvarine
