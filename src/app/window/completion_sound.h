#pragma once
// The desktop's "complete" sound; silent where the system has no sound library. The library is
// loaded on the first Play. UI thread.

namespace zx::platform {

class CompletionSound {
  public:
    CompletionSound() = default;
    ~CompletionSound();
    CompletionSound(const CompletionSound&) = delete;
    CompletionSound& operator=(const CompletionSound&) = delete;
    void Play();

  private:
    bool tried_ = false;
    void* library_ = nullptr;
    void* context_ = nullptr;
    void* play_ = nullptr;
    void* destroy_ = nullptr;
};

}  // namespace zx::platform
