// LocalRef: the holder of one JNI local reference. It deletes the reference
// when it goes, on every path out of the scope that made it, so that an
// early return cannot leave one behind: a thread without a Java frame (one
// that created the VM from Rexx, or one attached to it) keeps a local
// reference until it is deleted.
//
// It costs what the hand-written deletion did: a null check and, for a
// reference it holds, DeleteLocalRef. It may be moved, never copied; a null
// holder holds nothing. The reference must be deleted while its thread is
// still attached, so a holder never outlives the attachment it was made on.
#ifndef KELVANE_TEXT_LOCAL_REF_H
#define KELVANE_TEXT_LOCAL_REF_H

#include <jni.h>

#include <cstddef>

template <typename T>
class LocalRef {
 public:
  LocalRef() noexcept : env_(nullptr), ref_(nullptr) {}
  // Takes over `ref` (may be null), a local reference of `env`.
  LocalRef(JNIEnv *env, T ref) noexcept : env_(env), ref_(ref) {}
  LocalRef(LocalRef &&other) noexcept
      : env_(other.env_), ref_(other.release()) {}
  LocalRef &operator=(LocalRef &&other) noexcept {
    if (this != &other) {
      reset();
      env_ = other.env_;
      ref_ = other.release();
    }
    return *this;
  }
  LocalRef(const LocalRef &) = delete;
  LocalRef &operator=(const LocalRef &) = delete;
  ~LocalRef() { reset(); }

  T get() const noexcept { return ref_; }
  explicit operator bool() const noexcept { return ref_ != nullptr; }

  // Hands the reference to the caller, who then deletes it.
  T release() noexcept {
    T ref = ref_;
    ref_ = nullptr;
    return ref;
  }

  // Deletes the reference held, if any.
  void reset() noexcept {
    if (ref_ != nullptr) env_->DeleteLocalRef(ref_);
    ref_ = nullptr;
  }

 private:
  JNIEnv *env_;
  T ref_;
};

// LocalRefs: the holder of up to N local references of one thread, taken
// over one by one (the strings of one call's arguments) and deleted
// together when it goes, the newest first. An empty holder costs one
// compare when it goes, so a path that made none pays nothing for it.
template <size_t N>
class LocalRefs {
 public:
  explicit LocalRefs(JNIEnv *env) noexcept : env_(env), count_(0) {}
  LocalRefs(const LocalRefs &) = delete;
  LocalRefs &operator=(const LocalRefs &) = delete;
  ~LocalRefs() {
    while (count_ > 0) env_->DeleteLocalRef(refs_[--count_]);
  }

  // Takes over `ref`, a local reference of the holder's env; null is none.
  // The caller hands over no more than N.
  void Hold(jobject ref) noexcept {
    if (ref != nullptr) refs_[count_++] = ref;
  }

  size_t size() const noexcept { return count_; }

 private:
  JNIEnv *env_;
  size_t count_;
  jobject refs_[N];
};

#endif
