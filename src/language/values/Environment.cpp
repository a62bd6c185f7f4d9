/*
 * Keeps the names of a scope in a vector, in the order they were bound, and finds them by scanning
 * it while they are few and through a hash table of vector positions once there are more than
 * eight. Scopes come from a per-thread pool and go back to it on release. A look-up climbs the
 * parent chain and, when no scope answers, lets the root's late bindings bind the name. The epoch
 * moves whenever a scope is made or emptied or gains a name, as pointers to values may then be
 * stale.
 */
#include "language/values/Environment.h"

#include <bit>

namespace tolvarine {

Environment::~Environment() = default;

// Scopes released on this thread, emptied and ready for reuse.
struct EnvironmentPool {
    static constexpr std::size_t kLimit = 256;
    std::vector<Environment*> free;
    ~EnvironmentPool() {
        for (Environment* e : free)
            delete e;
    }
    // The scope arrives with its parent already detached. Emptying keeps the vector's capacity, so
    // the test still sees how far it grew: past 16 bindings the scope is deleted, and the pool
    // holds only small ones.
    void recycle(Environment* e) {
        e->clearForReuse();
        if (free.size() < kLimit && e->bindings_.capacity() <= 16)
            free.push_back(e);
        else
            delete e;
    }
};

namespace {
EnvironmentPool& pool() {
    // A released scope joins the pool of the thread that releases it, whichever thread made it.
    thread_local EnvironmentPool p;
    return p;
}
} // namespace

EnvironmentRef Environment::make(EnvironmentRef parent) {
    ++epoch_;
    EnvironmentPool& p = pool();
    if (p.free.empty()) return EnvironmentRef::make(std::move(parent));
    Environment* e = p.free.back();
    p.free.pop_back();
    // A pooled scope is already empty and has no parent, so the parent is all there is to set.
    e->parent_ = std::move(parent);
    return EnvironmentRef(e);
}

void Environment::clearForReuse() {
    ++epoch_;
    bindings_.clear();
    // An empty table makes indexed() false, so the scope goes back to scanning; the stale shift is
    // set anew before slotOf is next used.
    if (index_) index_->table.clear();
    if (!stdlibNames.empty()) stdlibNames.clear();
}

void Environment::clearReleasingIndex() {
    clearForReuse();
    if (index_) {
        index_.reset();
        // Swapping with an empty vector frees the storage, which clear() alone would keep.
        std::vector<Binding>().swap(bindings_);
    }
}

void destroyRefCounted(Environment* environment) {
    while (environment) {
        // Detach the parent first so that destroying this scope cannot recurse into it.
        Environment* parent = environment->parent_.detach();
        pool().recycle(environment);
        // The reference taken over by detach() is given up here; when it was the last one, the
        // parent is the next scope to recycle.
        if (parent && parent->release())
            environment = parent;
        else
            environment = nullptr;
    }
}

std::int64_t Environment::indexOf(Symbol name) const {
    if (!indexed()) {
        for (std::size_t i = 0; i < bindings_.size(); ++i)
            if (bindings_[i].name == name) return std::int64_t(i);
        return -1;
    }
    const std::vector<IndexSlot>& table = index_->table;
    const std::size_t mask = table.size() - 1;
    for (std::size_t s = slotOf(name);; s = (s + 1) & mask) {
        const IndexSlot& slot = table[s];
        // Names are never removed from the table singly, so an empty slot proves the name is
        // absent.
        if (slot.position == kNoSlot) return -1;
        if (slot.name == name) return std::int64_t(slot.position);
    }
}

void Environment::indexInsert(Symbol name, std::uint32_t position) {
    // Kept at most half full, so probes stay short and always end at an empty slot.
    if (!index_) index_ = std::make_unique<NameIndex>();
    std::vector<IndexSlot>& table = index_->table;
    // The new binding is already in bindings_ and counts here. At the ninth, 18 exceeds the empty
    // table's 0 and the size doubles from 16 until it reaches 36, giving 64; the next rebuild
    // comes at the 33rd, where 66 exceeds 64.
    if (bindings_.size() * 2 > table.size()) {
        std::size_t size = 16;
        while (size < bindings_.size() * 4)
            size *= 2;
        table.assign(size, IndexSlot{});
        // Must be set before the loop, as slotOf reads it: 64 slots give a shift of 58, which
        // leaves the top six bits, 0 to 63.
        index_->shift = 64 - unsigned(std::countr_zero(size));
        for (std::size_t k = 0; k < bindings_.size(); ++k) {
            std::size_t s = slotOf(bindings_[k].name);
            while (table[s].position != kNoSlot)
                s = (s + 1) & (size - 1);
            table[s] = IndexSlot{bindings_[k].name, std::uint32_t(k)};
        }
        // The rebuild has entered every binding, the new one included.
        return;
    }
    std::size_t s = slotOf(name);
    while (table[s].position != kNoSlot && !(table[s].name == name))
        s = (s + 1) & (table.size() - 1);
    table[s] = IndexSlot{name, position};
}

void Environment::define(Symbol name, TolvarineValue value) {
    std::int64_t i = indexOf(name);
    if (i >= 0) {
        // Overwriting in place moves no storage, so the epoch stays and resolved variables remain
        // usable.
        bindings_[std::size_t(i)].value = std::move(value);
        return;
    }
    ++epoch_;
    if (bindings_.empty()) bindings_.reserve(4);
    bindings_.push_back(Binding{name, std::move(value)});
    if (indexed() || bindings_.size() > kLinearLimit)
        indexInsert(name, std::uint32_t(bindings_.size() - 1));
}

TolvarineValue* Environment::findLocal(Symbol name) {
    std::int64_t i = indexOf(name);
    return i < 0 ? nullptr : &bindings_[std::size_t(i)].value;
}

const TolvarineValue* Environment::findLocal(Symbol name) const {
    std::int64_t i = indexOf(name);
    return i < 0 ? nullptr : &bindings_[std::size_t(i)].value;
}

const TolvarineValue* Environment::lookup(Symbol name) const {
    // Every variable read walks this chain: the small scopes of loops and calls are scanned in place.
    for (const Environment* scope = this; scope; scope = scope->parent_.get()) {
        if (!scope->indexed()) {
            for (const Binding& b : scope->bindings_)
                if (b.name == name) return &b.value;
        } else if (std::int64_t i = scope->indexOf(name); i >= 0) {
            return &scope->bindings_[std::size_t(i)].value;
        }
    }
    return lookupMissed(name);
}

const TolvarineValue* Environment::lookupMissed(Symbol name) const {
    const Environment* root = this;
    while (root->parent_)
        root = root->parent_.get();
    LateBindings* late = root->stdlibNames.lateBindings();
    // The whole chain has just missed, so a false here means that no late binding supplies the
    // name.
    if (!late || !late->bind(name)) return nullptr;
    return root->findLocal(name);
}

const TolvarineValue& Environment::get(Symbol name, std::int64_t line) const {
    if (const TolvarineValue* v = lookup(name)) return *v;
    throw TolvarineError::undefinedVariable(name.str(), line);
}

void Environment::assign(Symbol name, TolvarineValue value, std::int64_t line) {
    // This look-up also reaches the late bindings, so assigning to such a name first binds it and
    // then replaces its value.
    TolvarineValue* slot = lookup(name);
    if (!slot) throw TolvarineError::undefinedVariable(name.str(), line);
    *slot = std::move(value);
}

// Nearest scope first, with copied values; a name shadowed by an inner scope is listed once for
// each scope that binds it.
std::vector<std::pair<std::string, TolvarineValue>> Environment::allUserVariables() const {
    std::vector<std::pair<std::string, TolvarineValue>> out;
    for (const Environment* scope = this; scope; scope = scope->parent_.get())
        for (const Binding& b : scope->bindings_)
            if (!scope->stdlibNames.count(b.name)) out.emplace_back(b.name.str(), b.value);
    return out;
}

} // namespace tolvarine
