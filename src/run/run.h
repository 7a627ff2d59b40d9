// run/run.h — the run's shared objects and their one owner.
//
// What lives for a whole run of the program (the log object, the connection, the trace
// recordset gDiags, the catalogue gUniqueTraces, the language state, the windows that are
// created at their first use, and the hooks through which the layers reach the windows)
// belongs to one Run object, created by the program's entry and alive until the process
// ends. Each module keeps its names for these objects (gLog(), gDiags(), ...) as accessors
// that find their object in the current Run through a Slot, creating it at its first use.
//
// A test that wants a run of its own creates a Run: it becomes the current one, every
// object starts afresh in it, and when it ends its objects go (the newest first) and the
// run before it is current again. Without any Run, a default one serves the process.
//
// Std C++ only; used on the user-interface thread, and by long work that runs as a job on a
// worker thread of its own (the opening's upgrade reaches the log and the connection, which
// the user-interface thread leaves alone until the job has ended); the engine's own worker
// threads never reach these objects.
#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace run {

class Run {
  public:
    Run();
    ~Run();
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // The current run: the newest Run alive, or the process's default one.
    static Run& current();

    // The object KEY names in this run, made with T's default constructor at its first use.
    template <class T>
    T& object(const void* key) {
        // Long work on a thread of its own (the format upgrade) reaches the log and the
        // connection while the user-interface thread may make an object of its first use.
        const std::lock_guard<std::recursive_mutex> one(mutex_);
        if (auto found = index_.find(key); found != index_.end())
            return *static_cast<T*>(objects_[found->second].object.get());
        objects_.push_back({key, Holder(new T(), [](void* p) { delete static_cast<T*>(p); })});
        index_[key] = objects_.size() - 1;
        return *static_cast<T*>(objects_.back().object.get());
    }

  private:
    using Holder = std::unique_ptr<void, void (*)(void*)>;
    struct Entry {
        const void* key;
        Holder object;
    };
    explicit Run(bool makeCurrent);

    std::vector<Entry> objects_;  // in the order of their creation
    std::unordered_map<const void*, size_t> index_;
    std::recursive_mutex mutex_;
    Run* previous_ = nullptr;
};

// One shared object of type T: a function-local `static const Slot<T> slot;` names it, and
// slot.get() is that object in the current run. The slot itself holds nothing.
template <class T>
class Slot {
  public:
    constexpr Slot() = default;
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    T& get() const { return Run::current().object<T>(this); }
};

// A window or other object made at its first use and deleted with the run, unless it was
// made elsewhere (a window a test creates itself) and only registered here.
template <class T>
struct Owned {
    T* object = nullptr;
    bool owned = false;
    Owned() = default;
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    // The object, made (and owned by the run) at its first use.
    T& made() {
        if (!object) {
            T* fresh = new T();  // its constructor may register it already
            object = fresh;
            owned = true;
        }
        return *object;
    }
    // Registers SELF, made elsewhere, when there is no object yet: it is not deleted with
    // the run.
    void registerMadeElsewhere(T* self) {
        if (object)
            return;
        object = self;
        owned = false;
    }
    ~Owned() {
        T* going = object;
        object = nullptr;
        if (owned)
            delete going;
    }
};

}  // namespace run
