// A fixed number of default-made values, kept on the stack when they are few.
#pragma once

#include <cstddef>
#include <memory>

namespace platform::templates {

template <class T, size_t N>
class SmallArray {
 public:
  explicit SmallArray(size_t n) : n_(n) {
    if (n <= N) {
      p_ = std::launder(reinterpret_cast<T*>(buf_));
      std::uninitialized_default_construct_n(p_, n);
    } else {
      heap_ = std::make_unique<T[]>(n);
      p_ = heap_.get();
    }
  }
  ~SmallArray() {
    if (!heap_) std::destroy_n(p_, n_);
  }
  SmallArray(const SmallArray&) = delete;
  SmallArray& operator=(const SmallArray&) = delete;

  T* data() { return p_; }
  T& operator[](size_t i) { return p_[i]; }
  size_t size() const { return n_; }

 private:
  size_t n_;
  T* p_;
  std::unique_ptr<T[]> heap_;
  alignas(T) unsigned char buf_[N * sizeof(T)];
};

}  // namespace platform::templates
