#pragma once
// One scope of a running program: names bound here (matched exactly, by interned Symbol), the names the
// standard library bound, and the enclosing scope.

#include "language/values/RefCounted.h"
#include "language/values/Symbol.h"
#include "language/values/Value.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tolvarine {

class Environment;
using EnvironmentRef = Ref<Environment>;

// Names a global scope binds when a program first looks one up rather than when the run starts (the
// standard library's modules: a program uses few of them, and making all of them costs a start dearly).
class LateBindings {
public:
    virtual ~LateBindings() = default;
    // Binds `name` in the scope, with whatever else comes with it, when it is one of these names and not
    // bound yet; true when it did.
    virtual bool bind(Symbol name) = 0;
    // Whether `name` is one of these names, bound or not.
    virtual bool owns(Symbol name) const = 0;
};

class Environment : public RefCounted {
public:
    struct Binding {
        Symbol name;
        TolvarineValue value;
    };

    explicit Environment(EnvironmentRef parent = nullptr) : parent_(std::move(parent)) {}
    ~Environment();
    // A new scope. Released scopes are kept per thread and reused, so a call costs no allocation.
    static EnvironmentRef make(EnvironmentRef parent = nullptr);

    // Empties the scope for its next use as a call frame (see Interpreter::callFrames): its bindings go,
    // their storage stays.
    void clearForReuse();
    // Empties the scope and gives back the name index and the storage of bindings that needed one, for a
    // frame seldom reused (deep in a recursion).
    void clearReleasingIndex();

    // Binds the name in this scope itself, replacing an earlier binding here.
    void define(Symbol name, TolvarineValue value);
    // Binds a name that this scope does not bind yet (a fresh call scope's Me and Self).
    void defineNew(Symbol name, TolvarineValue value) {
        if (!indexed() && bindings_.size() < kLinearLimit) {
            ++epoch_;
            bindings_.push_back(Binding{name, std::move(value)});
        } else
            define(name, std::move(value));
    }
    // The value bound to the name in the nearest scope of the chain; undefinedVariable when none has it.
    const TolvarineValue& get(Symbol name, std::int64_t line) const;
    // Replaces the value in the nearest scope that binds the name; never creates a binding.
    void assign(Symbol name, TolvarineValue value, std::int64_t line);
    // The storage of the nearest binding, or nullptr. Valid until the next define in that scope.
    TolvarineValue* lookup(Symbol name) {
        return const_cast<TolvarineValue*>(std::as_const(*this).lookup(name));
    }
    const TolvarineValue* lookup(Symbol name) const;
    // The storage of a binding in this scope only, or nullptr.
    TolvarineValue* findLocal(Symbol name);
    const TolvarineValue* findLocal(Symbol name) const;

    // Changes on this thread whenever a scope is made or released or a scope gains a name. While it stays
    // the same, every binding's storage stays where it is, so a resolved variable may be reused.
    static std::uint64_t shapeEpoch() { return epoch_; }
    // Counts as a change of shape where bindings may be found elsewhere than they were resolved to
    // without a scope changing (names leaking into scopes: Interpreter::namesLeaked).
    static void changeShape() { ++epoch_; }

    // Bindings of this scope, in the order they were first made.
    const std::vector<Binding>& values() const { return bindings_; }
    // The position in values() of this scope's own binding of the name, or -1.
    std::int64_t positionOf(Symbol name) const { return indexOf(name); }
    // The value of this scope's binding at a position of values().
    TolvarineValue& valueAt(std::size_t position) { return bindings_[position].value; }
    const EnvironmentRef& parent() const { return parent_; }
    // Names the standard library bound in this scope, or will bind on their first look-up (its
    // LateBindings); never listed as program variables. Only the global scope has any, so the set is made
    // when the first is added: every call frame carries the field.
    class NameSet {
    public:
        void insert(Symbol name) { made().names.insert(name); }
        std::size_t count(Symbol name) const {
            return block && (block->names.count(name) || (block->late && block->late->owns(name))) ? 1 : 0;
        }
        bool empty() const { return !block || (block->names.empty() && !block->late); }
        void clear() { block.reset(); }
        void setLateBindings(std::unique_ptr<LateBindings> late) { made().late = std::move(late); }
        LateBindings* lateBindings() const { return block ? block->late.get() : nullptr; }

    private:
        struct Block {
            std::unordered_set<Symbol> names;
            std::unique_ptr<LateBindings> late;
        };
        Block& made() {
            if (!block) block = std::make_unique<Block>();
            return *block;
        }
        std::unique_ptr<Block> block;
    };
    NameSet stdlibNames;

    // This scope's program variables in storage order, then the parent's, up to the global scope.
    std::vector<std::pair<std::string, TolvarineValue>> allUserVariables() const;

private:
    friend void destroyRefCounted(Environment* environment);
    friend struct EnvironmentPool;

    static constexpr std::size_t kLinearLimit = 8;
    std::int64_t indexOf(Symbol name) const;
    // A look-up that no scope of the chain answered: the global scope's late bindings may bind the name.
    const TolvarineValue* lookupMissed(Symbol name) const;

    // Open addressing over the Symbol's pointer with a power-of-two table: a look-up in the global
    // scope (which holds every standard module's name) costs a multiply and a probe or two, not a
    // division and a bucket chain.
    struct IndexSlot {
        Symbol name;
        std::uint32_t position = kNoSlot;
    };
    static constexpr std::uint32_t kNoSlot = 0xFFFFFFFFu;
    // The table and its shift, apart from the scope: most scopes never have one, and every call frame
    // carries the field.
    struct NameIndex {
        std::vector<IndexSlot> table;
        unsigned shift = 64;
    };
    void indexInsert(Symbol name, std::uint32_t position);
    bool indexed() const { return index_ && !index_->table.empty(); }
    std::size_t slotOf(Symbol name) const {
        return std::size_t((std::uint64_t(name.hash()) * 0x9E3779B97F4A7C15ull) >> index_->shift);
    }

    static inline thread_local std::uint64_t epoch_ = 1;

    std::vector<Binding> bindings_;
    std::unique_ptr<NameIndex> index_; // filled once the scope grows past kLinearLimit
    EnvironmentRef parent_;
};

// Releases a scope and walks up its parents while nothing else holds them, so a chain of any length
// ends without nested destruction.
void destroyRefCounted(Environment* environment);

} // namespace tolvarine
