// Handles to objects and components that read as none once their target is destroyed.
#pragma once
#include <memory>

namespace mv {

// Every object and component owns one of these; handles keep a shared copy and look at it.
struct Life {
  bool alive = true;
};
using LifeToken = std::shared_ptr<Life>;

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* target) : ptr_(target), life_(target ? target->life() : LifeToken{}) {}
  template <class U>
  Ref(const Ref<U>& other) : ptr_(other.get()), life_(other.get() ? other.get()->life() : LifeToken{}) {}

  T* get() const { return life_ && life_->alive ? ptr_ : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
  void reset() { ptr_ = nullptr; life_.reset(); }

 private:
  T* ptr_ = nullptr;
  LifeToken life_;
};

}  // namespace mv
