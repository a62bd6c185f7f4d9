/*
 * Holds the variables of one scope and resolves names outward through the parent scopes. Bindings
 * sit in a vector in order of definition, searched linearly while few and through an index of
 * positions once they pass kLinearLimit. Released scopes return to a per-thread pool, from which
 * make takes them before allocating new ones.
 */
#include "language/Environment.h"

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
    // Expects parent_ to be detached already, since it is not cleared here. Clearing the vector
    // keeps its capacity, which the next user of the scope inherits.
    void recycle(Environment* e) {
        e->bindings_.clear();
        if (!e->index_.empty()) e->index_.clear();
        if (!e->stdlibNames.empty()) e->stdlibNames.clear();
        // A scope that grew past 16 bindings is deleted, so the pool does not hold on to large
        // buffers.
        if (free.size() < kLimit && e->bindings_.capacity() <= 16)
            free.push_back(e);
        else
            delete e;
    }
};

namespace {
EnvironmentPool& pool() {
    thread_local EnvironmentPool p;
    return p;
}
} // namespace

EnvironmentRef Environment::make(EnvironmentRef parent) {
    EnvironmentPool& p = pool();
    if (p.free.empty()) return EnvironmentRef::make(std::move(parent));
    Environment* e = p.free.back();
    p.free.pop_back();
    e->parent_ = std::move(parent);
    return EnvironmentRef(e);
}

void destroyRefCounted(Environment* environment) {
    // Walks up the chain in a loop: if three nested scopes are each held only by their child,
    // releasing the innermost recycles all three without recursion. It stops at the first parent
    // that still has another holder.
    while (environment) {
        // Detach the parent first so that destroying this scope cannot recurse into it.
        Environment* parent = environment->parent_.detach();
        pool().recycle(environment);
        if (parent && parent->release())
            environment = parent;
        else
            environment = nullptr;
    }
}

std::int64_t Environment::indexOf(Symbol name) const {
    // An empty index means it has not been built yet, not that the scope is empty.
    if (index_.empty()) {
        for (std::size_t i = 0; i < bindings_.size(); ++i)
            if (bindings_[i].name == name) return std::int64_t(i);
        return -1;
    }
    auto it = index_.find(name);
    return it == index_.end() ? -1 : std::int64_t(it->second);
}

void Environment::define(Symbol name, TolvarineValue value) {
    std::int64_t i = indexOf(name);
    if (i >= 0) {
        // Redefinition keeps the binding's position, so the index stays valid.
        bindings_[std::size_t(i)].value = std::move(value);
        return;
    }
    // A pooled scope may already have this capacity, and then nothing is allocated.
    if (bindings_.empty()) bindings_.reserve(4);
    bindings_.push_back(Binding{name, std::move(value)});
    if (!index_.empty()) {
        // Once built, the index must cover every binding, because indexOf no longer scans the
        // vector.
        index_.emplace(name, std::uint32_t(bindings_.size() - 1));
    } else if (bindings_.size() > kLinearLimit) {
        index_.reserve(bindings_.size() * 2);
        for (std::size_t k = 0; k < bindings_.size(); ++k)
            index_.emplace(bindings_[k].name, std::uint32_t(k));
    }
}

// The pointer goes into the vector, so a later define that makes it grow invalidates it.
TolvarineValue* Environment::findLocal(Symbol name) {
    std::int64_t i = indexOf(name);
    return i < 0 ? nullptr : &bindings_[std::size_t(i)].value;
}

const TolvarineValue* Environment::findLocal(Symbol name) const {
    std::int64_t i = indexOf(name);
    return i < 0 ? nullptr : &bindings_[std::size_t(i)].value;
}

TolvarineValue* Environment::lookup(Symbol name) {
    for (Environment* scope = this; scope; scope = scope->parent_.get())
        if (TolvarineValue* v = scope->findLocal(name)) return v;
    return nullptr;
}

const TolvarineValue* Environment::lookup(Symbol name) const {
    for (const Environment* scope = this; scope; scope = scope->parent_.get())
        if (const TolvarineValue* v = scope->findLocal(name)) return v;
    return nullptr;
}

const TolvarineValue& Environment::get(Symbol name, std::int64_t line) const {
    if (const TolvarineValue* v = lookup(name)) return *v;
    throw TolvarineError::undefinedVariable(name.str(), line);
}

void Environment::assign(Symbol name, TolvarineValue value, std::int64_t line) {
    TolvarineValue* slot = lookup(name);
    // Assignment changes the nearest existing binding and never creates one; define does that.
    if (!slot) throw TolvarineError::undefinedVariable(name.str(), line);
    *slot = std::move(value);
}

std::vector<std::pair<std::string, TolvarineValue>> Environment::allUserVariables() const {
    std::vector<std::pair<std::string, TolvarineValue>> out;
    // Goes from the innermost scope outward without removing duplicates, so a shadowed name
    // appears again after the binding that hides it.
    for (const Environment* scope = this; scope; scope = scope->parent_.get())
        for (const Binding& b : scope->bindings_)
            if (!scope->stdlibNames.count(b.name)) out.emplace_back(b.name.str(), b.value);
    return out;
}

} // namespace tolvarine
