#pragma once
// The listener list of an observable model object. Listeners are told about a field only when it took a
// different value; a copied object starts without listeners, as a new object would.

#include <algorithm>
#include <vector>

namespace tolvarine {

template <typename Listener> class ModelListeners {
public:
    ModelListeners() = default;
    ModelListeners(const ModelListeners&) {}
    ModelListeners& operator=(const ModelListeners&) { return *this; }

    void add(Listener* listener) {
        if (std::find(list.begin(), list.end(), listener) == list.end()) list.push_back(listener);
    }
    void remove(Listener* listener) { std::erase(list, listener); }

    // Calls `tell` for each listener; one that removes itself (or another) while being told is safe.
    template <typename F> void notify(F&& tell) const {
        const std::vector<Listener*> snapshot = list;
        for (Listener* listener : snapshot)
            if (std::find(list.begin(), list.end(), listener) != list.end()) tell(*listener);
    }

private:
    std::vector<Listener*> list;
};

} // namespace tolvarine
