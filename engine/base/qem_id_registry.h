#pragma once
// A map from object id to object kept by each engine class: a new object
// takes the next id (used in default titles such as "%s-%u"). Engine
// objects live on the user-interface thread, but the registry is also read
// by worker threads, so it carries its own lock.

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

template <class T>
class QemIdRegistry {
public:
    // Registers the object under the next id and returns that id.
    int32_t Add(T* object)
    {
        std::lock_guard<std::mutex> guard(lock_);
        const int32_t id = ++counter_;
        objects_[id] = object;
        return id;
    }
    // Registers under a given id (an object whose id was read from a file);
    // later ids continue above it.
    void AddAs(int32_t id, T* object)
    {
        std::lock_guard<std::mutex> guard(lock_);
        objects_[id] = object;
        if (id > counter_) counter_ = id;
    }
    void Remove(int32_t id)
    {
        std::lock_guard<std::mutex> guard(lock_);
        objects_.erase(id);
    }
    T* Find(int32_t id) const
    {
        std::lock_guard<std::mutex> guard(lock_);
        auto it = objects_.find(id);
        return it == objects_.end() ? nullptr : it->second;
    }
    // Removes the id only while it still maps this object.
    void RemoveObject(int32_t id, const T* object)
    {
        std::lock_guard<std::mutex> guard(lock_);
        auto it = objects_.find(id);
        if (it != objects_.end() && it->second == object) objects_.erase(it);
    }
    // Appends every registered object in ascending id order; answers the
    // number appended.
    int32_t GetAll(std::vector<T*>& out) const
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (const auto& [id, object] : objects_) out.push_back(object);
        return static_cast<int32_t>(objects_.size());
    }
    size_t Count() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return objects_.size();
    }
    int32_t LastId() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return counter_;
    }

private:
    mutable std::mutex lock_;
    std::map<int32_t, T*> objects_;
    int32_t counter_ = 0;
};
