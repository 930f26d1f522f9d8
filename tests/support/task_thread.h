// A thread that runs one task after another until it is told to end, for
// tests where one thread must act before and after things happen on others.
#ifndef KELVANE_TESTS_SUPPORT_TASK_THREAD_H
#define KELVANE_TESTS_SUPPORT_TASK_THREAD_H

#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

class TaskThread {
 public:
  TaskThread() : thread_([this] { Loop(); }) {}
  ~TaskThread() { End(); }
  TaskThread(const TaskThread &) = delete;
  TaskThread &operator=(const TaskThread &) = delete;

  // Runs `task` on the thread and waits for it.
  void Run(const std::function<void()> &task) {
    std::packaged_task<void()> job(task);
    std::future<void> done = job.get_future();
    {
      std::lock_guard<std::mutex> hold(mutex_);
      jobs_.push_back(std::move(job));
    }
    changed_.notify_all();
    done.wait();
  }

  // Lets the thread end and waits for it.
  void End() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      ending_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  void Loop() {
    for (;;) {
      std::unique_lock<std::mutex> hold(mutex_);
      changed_.wait(hold, [this] { return ending_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      std::packaged_task<void()> job = std::move(jobs_.front());
      jobs_.erase(jobs_.begin());
      hold.unlock();
      job();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::packaged_task<void()>> jobs_;
  bool ending_ = false;
  std::thread thread_;  // last, so that it starts once the rest exists
};

#endif
