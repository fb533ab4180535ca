#pragma once

#include <new>
#include <utility>

namespace tevpng::ui {

// Static storage for a registry that static destruction never destroys. Objects owned by
// other statics (the plug-in's module state) leave the layer's registries during static
// destruction, in an order nobody controls; a registry that outlives them all keeps that
// safe. Library unload empties the registries and then destroys what holds memory or a
// system object (Destroy), so that nothing stays behind in a host that loads us again;
// a registry used after that is made anew.
template <typename T>
class Immortal {
public:
    T& Get() {
        if (!made_) {
            new (storage_) T();
            made_ = true;
        }
        return *std::launder(reinterpret_cast<T*>(storage_));
    }

    void Destroy() {
        if (!made_) return;
        std::launder(reinterpret_cast<T*>(storage_))->~T();
        made_ = false;
    }

private:
    alignas(T) unsigned char storage_[sizeof(T)];
    bool made_ = false;
};

}  // namespace tevpng::ui
